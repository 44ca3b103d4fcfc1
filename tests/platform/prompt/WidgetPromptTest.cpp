#include <gtest/gtest.h>

#include "support/QtPrint.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/prompt/ui/WidgetPrompt.h"

using namespace klv;

namespace {
// Runs action on the modal dialog as soon as it is up.
template <class Dialog>
void whenShown(std::function<void(Dialog*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(d);
        }
    });
    timer->start();
}
}  // namespace

TEST(WidgetPrompt, MessageBoxShowsTextCaptionIconAndReturnsTheClickedButton) {
    WidgetPrompt prompt;
    QString seenTitle, seenText;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    whenShown<QMessageBox>([&](QMessageBox* box) {
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        box->button(QMessageBox::No)->click();
    });
    MessageRequest r;
    r.text = QStringLiteral("Could not find a default database to open.");
    r.buttons = MsgButtons::YesNo;
    r.icon = MsgIcon::Information;
    EXPECT_EQ(prompt.message(r), MsgResult::No);
    EXPECT_EQ(seenTitle, QStringLiteral("Klv"));
    EXPECT_EQ(seenText, r.text);
    EXPECT_EQ(seenIcon, QMessageBox::Information);
}

TEST(WidgetPrompt, MessageBoxClosedWithEscapeGivesTheEscapeAnswer) {
    WidgetPrompt prompt;
    whenShown<QMessageBox>([](QMessageBox* box) { box->reject(); });
    MessageRequest r;
    r.text = QStringLiteral("Drive is not ready.");
    r.buttons = MsgButtons::RetryCancel;
    EXPECT_EQ(prompt.message(r), MsgResult::Cancel);
}

TEST(WidgetPrompt, InputBoxReturnsTypedTextOrNothing) {
    WidgetPrompt prompt;
    InputRequest r;
    r.prompt = QStringLiteral("Search string:");
    r.title = QStringLiteral("Find word");
    r.defaultText = QStringLiteral("old");
    whenShown<QInputDialog>([](QInputDialog* d) {
        d->setTextValue(QStringLiteral("new words"));
        d->accept();
    });
    EXPECT_EQ(prompt.input(r), QStringLiteral("new words"));
    whenShown<QInputDialog>([](QInputDialog* d) { d->reject(); });
    EXPECT_FALSE(prompt.input(r).has_value());
}

TEST(WidgetPrompt, SaveDialogGetsTitleFiltersAndStartFolder) {
    QTemporaryDir dir;
    WidgetPrompt prompt;
    FileDialogRequest r;
    r.kind = FileDialogKind::Save;
    r.title = QStringLiteral("Backup Database");
    r.filter = QStringLiteral("Ledgerly Database (*.KLV)|*.klv|All Files|*.*");
    r.startFolder = dir.path();
    r.defaultSuffix = QStringLiteral("klv");
    QString title, folder;
    QStringList filters;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    whenShown<QFileDialog>([&](QFileDialog* d) {
        title = d->windowTitle();
        filters = d->nameFilters();
        mode = d->acceptMode();
        folder = d->directory().absolutePath();
        d->selectFile(dir.filePath(QStringLiteral("backup")));
        static_cast<QDialog*>(d)->accept();  // QFileDialog's own accept() checks the name
    });
    const auto chosen = prompt.files(r);
    EXPECT_EQ(title, r.title);
    EXPECT_EQ(filters, QtNameFilters(r.filter));
    EXPECT_EQ(mode, QFileDialog::AcceptSave);
    EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, QStringList{dir.filePath(QStringLiteral("backup.klv"))});

    whenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_FALSE(prompt.files(r).has_value());
}

TEST(WidgetPrompt, KeyPromptAcceptsOnlyTwoEqualEntriesOfTheRightLength) {
    WidgetPrompt prompt;
    SecretRequest r;
    r.title = QStringLiteral("Encryption Key");
    r.confirm = true;
    r.minLength = 8;
    r.maxLength = 10;
    std::vector<bool> okStates;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    whenShown<QDialog>([&](QDialog* d) {
        const auto edits = d->findChildren<QLineEdit*>();
        QPushButton* ok = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        echo = edits.at(0)->echoMode();
        okStates.push_back(ok->isEnabled());
        edits.at(0)->setText(QStringLiteral("short"));
        edits.at(1)->setText(QStringLiteral("short"));
        okStates.push_back(ok->isEnabled());
        edits.at(0)->setText(QStringLiteral("longenough"));
        edits.at(1)->setText(QStringLiteral("longenougX"));
        okStates.push_back(ok->isEnabled());
        edits.at(1)->setText(QStringLiteral("longenough"));
        okStates.push_back(ok->isEnabled());
        edits.at(0)->setText(QStringLiteral("longenough-and-more"));  // cut at the maximum
        okStates.push_back(ok->isEnabled());
        ok->click();
    });
    EXPECT_EQ(prompt.secret(r), QStringLiteral("longenough"));
    EXPECT_EQ(okStates, (std::vector<bool>{false, false, false, true, true}));
    EXPECT_EQ(echo, QLineEdit::Password);
}

TEST(WidgetPrompt, KeyPromptNamingARegisteredFormIsServedByThatForm) {
    WidgetPrompt prompt;
    SecretRequest r;
    r.title = QStringLiteral("Encryption Key");
    r.form = QStringLiteral("ProbeKeyForm");
    QString seenTitle;
    RegisterSecretForm(r.form, [&](const SecretRequest& request, QWidget*) -> std::optional<QString> {
        seenTitle = request.title;
        return QStringLiteral("fromform");
    });
    EXPECT_EQ(prompt.secret(r), QStringLiteral("fromform"));
    EXPECT_EQ(seenTitle, QStringLiteral("Encryption Key"));

    // Without the form, the generic box asks.
    RegisterSecretForm(r.form, nullptr);
    whenShown<QDialog>([](QDialog* d) { d->reject(); });
    EXPECT_FALSE(prompt.secret(r).has_value());
}
