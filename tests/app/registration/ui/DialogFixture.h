// The registration dialogs' fixture: the registration catalogue shown in a loaded explorer, and
// helpers that drive the dialogs' widgets as a user does.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeView>

#include "../RegistrationFixture.h"
#include "app/explorer/ExplorerState.h"
#include "app/explorer/itemops/ui/SelectFolder.h"
#include "support/Modal.h"

namespace registrationtest {

class DialogFixture : public RegistrationFixture {
protected:
    void SetUp() override {
        RegistrationFixture::SetUp();
        klv::dbstate().OpenWindowFlags = klv::openwindow::Explorer;
        state.InitDisplay();
        state.NodeClick("Home\\");
    }
    template <typename W>
    static W* find(QWidget* dialog, const char* name) {
        W* w = dialog->findChild<W*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    static void type(QLineEdit* box, const QString& text) {
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, text);
    }
    static void chooseTab(QTabBar* tabs, const QString& caption) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == caption) {
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
                return;
            }
        }
        ADD_FAILURE() << "no tab " << caption.toStdString();
    }
    // Answers the folder picker once it is up: picks the node of that text (empty: none) and
    // presses OK, or presses Escape, or closes it with the close box.
    enum class Answer { Pick, Escape, CloseBox };
    static void answerPicker(Answer answer, const QString& node = QString(), QString* startedOn = nullptr) {
        klvtest::WhenShown<klv::SelectFolder>([=](klv::SelectFolder* picker) {
            if (startedOn) *startedOn = picker->findChild<QLabel*>("Location")->text();
            if (answer == Answer::Escape) return QTest::keyClick(picker, Qt::Key_Escape);
            if (answer == Answer::CloseBox) return static_cast<void>(picker->close());
            auto* folders = picker->findChild<QTreeView*>("Folders");
            const QModelIndexList found =
                folders->model()->match(folders->model()->index(0, 0), Qt::DisplayRole, node, 1,
                                        Qt::MatchExactly | Qt::MatchRecursive);
            EXPECT_EQ(found.size(), 1) << node.toStdString();
            if (!found.isEmpty()) folders->setCurrentIndex(found.first());
            picker->findChild<QPushButton*>("OK")->click();
        });
    }
    QStringList listed() {
        QStringList names;
        for (int r = 0; r < state.list().rowCount(); ++r) names << state.list().row(r).name;
        return names;
    }

    // Makes the catalogue read-only for the program, as a write-protected file is, and shows it
    // in the explorer again.
    void makeReadOnly() {
        db.reset();
        db = reopenReadOnly(file);
        ASSERT_TRUE(db && klv::dbstate().DbReadOnly);
        klv::dbstate().OpenWindowFlags = klv::openwindow::Explorer;
        state.InitDisplay();
        state.NodeClick("Home\\");
    }

    klv::ExplorerState state;
};

}  // namespace registrationtest
