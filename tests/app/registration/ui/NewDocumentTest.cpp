// New documents from prototypes: the dialog that chooses the prototype and the new path, and the
// electronic-file page that copies it. Only electronic files marked as prototypes are offered,
// the chosen type is a value and never part of a query, a missing prototype is offered for
// restore without changing anything, and a new document the page made and did not register
// goes again without touching any other file.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <chrono>
#include <optional>

#include "DialogFixture.h"
#include "app/registration/clsRegister.h"
#include "app/registration/ui/Register.h"
#include "app/registration/ui/frmNewDocument.h"
#include "app/storage/opening/OpenObject.h"
#include "platform/fso/FileActs.h"
#include "support/SmallDisk.h"
#include "tests/app/storage/ScriptedRestore.h"

using namespace klv;

namespace {

const QString kQuotedType = "Sheet \"Q\" 'x'";

class NewDocument : public registrationtest::DialogFixture {
protected:
    // Prototypes of three document types, one whose file is gone, and rows that look like
    // prototypes but are none: a reference, a reminder shown as a sticky note (the same column
    // marks it) and an ordinary file.
    void addPrototypes() {
        prototype(41, "Memo form", "Text", put("b/memo.txt", "memo form"));
        prototype(40, "Letter form", "Text", put("b/letter.txt", "letter form"),
                  {{"Description", "for letters"}, {"Keywords", "form,letter"}});
        prototype(42, "Sheet", kQuotedType, put("b/sheet.csv", "a;b"));
        prototype(43, "Gone form", "Zgone", path("b/gone.odt"));
        addObject(db, 44, "Letter form", "Home\\bills\\", "Electronic Files",
                  {{"MasterID", 40},
                   {"FilePath", storedOf(path("b/letter.txt"))},
                   {"Type", "Reference type"},
                   {"Arguments", "Yes"}});
        addStickyReminder();
        addObject(db, 46, "Plain", "Home\\", "Electronic Files",
                  {{"FilePath", storedOf(put("b/plain.txt"))}, {"Type", "Plain"}, {"Arguments", "No"}});
    }
    void addStickyReminder() {
        addObject(db, 45, "Dentist", "Home\\", "Memo",
                  {{"Type", "Reminder"}, {"Arguments", "Yes"}, {"FilePath", "Active"}});
    }
    void prototype(int id, const QString& name, const QString& type, const QString& file,
                   const QVariantMap& more = {}) {
        QVariantMap values = more;
        values.insert("FilePath", storedOf(file));
        values.insert("Type", type);
        values.insert("Arguments", "Yes");
        addObject(db, id, name, "Home\\", "Electronic Files", values);
    }
    static QStringList items(QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
    static QStringList names(QTreeWidget* list) {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(0);
        return out;
    }
    static void chooseType(frmNewDocument& d, const QString& type) {
        auto* types = find<QComboBox>(&d, "cmbNewDocType");
        types->setCurrentIndex(types->findText(type));
    }
    // "New document as" answered with the path.
    void chooseNewPath(frmNewDocument& d, const QString& newPath) {
        prompt.answerFile(newPath);
        find<QPushButton>(&d, "cmdSelDocDir")->click();
    }
    QStringList snapshot() { return rows("1 = 1", "ObjectID") + rows("1 = 1", "Arguments"); }
};

}  // namespace

TEST_F(NewDocument, OnlyElectronicFilePrototypesAreOfferedEachTypeOnceAndSorted) {
    addPrototypes();
    frmNewDocument d;
    d.show();
    auto* types = find<QComboBox>(&d, "cmbNewDocType");
    auto* list = find<QTreeWidget>(&d, "lstTemplates");
    EXPECT_EQ(items(types), (QStringList{kQuotedType, "Text", "Zgone"}));
    // The first type and its first prototype are chosen at once; a quote in a type is a character.
    EXPECT_EQ(types->currentText(), kQuotedType);
    EXPECT_EQ(names(list), QStringList{"Sheet"});
    EXPECT_EQ(d.objID, 42);
    EXPECT_EQ(d.prototypeFilePath, path("b/sheet.csv"));

    chooseType(d, "Text");
    ASSERT_EQ(names(list), (QStringList{"Letter form", "Memo form"})) << "the reference is no prototype";
    EXPECT_EQ(list->topLevelItem(0)->text(1), "for letters");
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    EXPECT_EQ(d.objID, 40);

    // Typed text that would widen a joined query to every row lists nothing: the list stays.
    QLineEdit* typed = types->lineEdit();
    typed->selectAll();
    QTest::keyClicks(typed, "Text\" OR \"1\"=\"1");
    EXPECT_EQ(types->currentText(), "Text\" OR \"1\"=\"1");
    EXPECT_EQ(names(list), (QStringList{"Letter form", "Memo form"}));
    d.reject();
}

TEST_F(NewDocument, OkNeedsANewPathWithThePrototypesExtensionInAnyCase) {
    addPrototypes();
    frmNewDocument d;
    d.show();
    chooseType(d, "Text");
    auto* ok = find<QPushButton>(&d, "cmdOK");
    auto* newPath = find<QLineEdit>(&d, "txtDocDir");
    EXPECT_FALSE(ok->isEnabled());

    chooseNewPath(d, path("b/new.TXT"));
    const FileDialogRequest& asked = prompt.lastQuestion().file;
    EXPECT_EQ(asked.title, "New document as");
    EXPECT_EQ(asked.kind, FileDialogKind::Save);
    EXPECT_EQ(asked.filter, "Text(*.TXT) | *.txt");
    EXPECT_EQ(asked.defaultSuffix, "txt");
    EXPECT_TRUE(ok->isEnabled()) << "capitals match";

    chooseNewPath(d, path("b/new.doc"));
    EXPECT_FALSE(ok->isEnabled());

    // A prototype of another extension empties the path chosen for the last one.
    chooseNewPath(d, path("b/new.txt"));
    ASSERT_TRUE(ok->isEnabled());
    chooseType(d, kQuotedType);
    EXPECT_EQ(newPath->text(), "");
    EXPECT_FALSE(ok->isEnabled());

    chooseType(d, "Text");
    auto* list = find<QTreeWidget>(&d, "lstTemplates");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->topLevelItem(1)).center());
    EXPECT_EQ(d.objID, 41);
    chooseNewPath(d, path("b/new.txt"));
    find<QCheckBox>(&d, "chkDefKeywordsDescription")->setChecked(true);
    ok->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.NewFilePath, path("b/new.txt"));
    EXPECT_EQ(d.prototypeFilePath, path("b/memo.txt"));
    EXPECT_TRUE(d.SetDefaultKeywordsAndDescription);

    // Opened again: Cancel returns no paths.
    d.show();
    find<QPushButton>(&d, "cmdCancel")->click();
    EXPECT_EQ(d.NewFilePath, "");
    EXPECT_EQ(d.prototypeFilePath, "");
    // ... and the close box no new path, even after an OK before.
    d.show();
    chooseType(d, "Text");
    chooseNewPath(d, path("b/new.txt"));
    find<QPushButton>(&d, "cmdOK")->click();
    ASSERT_EQ(d.NewFilePath, path("b/new.txt"));
    d.show();
    d.close();
    EXPECT_EQ(d.NewFilePath, "");
}

// A missing prototype is offered for restore. Declined, nothing else is said; a restore that
// leaves the file missing says so with the stop icon; either way OK stays off, so no copy of a
// file that is not there is attempted. A restore that brings the file back makes it usable.
TEST_F(NewDocument, AMissingPrototypeIsOfferedForRestore) {
    addPrototypes();
    ScriptedRestore restore;
    OpenServices services;
    services.restore = &restore;
    InstallOpenServices(services);
    const struct {
        const char* name;
        MsgResult answer;
        bool restoreBringsItBack;
        QStringList messages;
    } cases[] = {
        {"declined", MsgResult::Cancel, false, {"Restore the template document?"}},
        {"restore leaves it missing",
         MsgResult::OK,
         false,
         {"Restore the template document?", "Error restoring template document"}},
        {"restore brings it back", MsgResult::OK, true, {"Restore the template document?"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("b/gone.odt"));
        prompt.clear();
        restore.shown.clear();
        restore.onShow = [&](QList<qint32>&) {
            if (c.restoreBringsItBack) put("b/gone.odt", "restored");
        };
        const QStringList before = snapshot();
        frmNewDocument d;
        d.show();
        prompt.answer(c.answer);
        if (c.messages.size() > 1) prompt.answer(MsgResult::OK);
        chooseType(d, "Zgone");
        const QStringList texts = prompt.messageTexts();
        EXPECT_EQ(texts, c.messages);
        EXPECT_EQ(prompt.question(0).buttons, MsgButtons::OKCancel);
        if (texts.size() > 1) {
            EXPECT_EQ(prompt.question(1).icon, MsgIcon::Critical);
            EXPECT_EQ(prompt.question(1).buttons, MsgButtons::OK);
        }
        // OK offers the template's versions in the restore dialog.
        EXPECT_EQ(restore.shown,
                  c.answer == MsgResult::OK ? QList<QList<qint32>>{{43}} : QList<QList<qint32>>{});
        EXPECT_EQ(d.objID, 43);
        chooseNewPath(d, path("b/new.odt"));
        EXPECT_EQ(find<QPushButton>(&d, "cmdOK")->isEnabled(), c.restoreBringsItBack);
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(QFileInfo::exists(path("b/new.odt")));
        d.reject();
    }
}

// A reminder shown as a sticky note carries "Yes" in the column that marks prototypes: it makes
// no prototype, so with it alone there is nothing to make a new document from.
TEST_F(NewDocument, AStickyReminderIsNoPrototype) {
    addStickyReminder();
    for (const char* asType : {"", "Electronic Files"}) {
        SCOPED_TRACE(asType);
        Register dialog(&state);
        dialog.AsType = asType;
        dialog.show();
        if (QString(asType).isEmpty()) chooseTab(find<QTabBar>(&dialog, "TabStrip1"), "&Electronic Files");
        EXPECT_FALSE(find<QPushButton>(&dialog, "cmdENewDocument")->isEnabled());
        dialog.done(0);
    }
    frmNewDocument d;
    prompt.answer(MsgResult::OK);
    d.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 3000));
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.question(0).text,
              "There are no registered document templates.  You must first\r\nregister documents to be used "
              "as templates for new documents.");
    EXPECT_EQ(prompt.question(0).caption, "No document templates.");
    EXPECT_EQ(d.NewFilePath, "");

    // A real prototype offers it.
    prototype(40, "Letter form", "Text", put("b/letter.txt"));
    Register dialog(&state);
    dialog.AsType = "Electronic Files";
    dialog.show();
    EXPECT_TRUE(find<QPushButton>(&dialog, "cmdENewDocument")->isEnabled());
    dialog.done(0);
}

namespace {

// The page's "Create New Doc." with the chooser answered: the "Text" prototype of row 40 to
// newPath, the prototype's keywords and description taken over.
class MadeDocuments : public NewDocument {
protected:
    void SetUp() override {
        NewDocument::SetUp();
        addPrototypes();
        dialog = std::make_unique<Register>(&state);
        dialog->AsType = "Electronic Files";
        dialog->show();
    }
    void TearDown() override {
        if (dialog->isVisible()) dialog->done(0);
        dialog.reset();
        NewDocument::TearDown();
    }
    // messages: the message boxes the page shows after the chooser, answered OK.
    void makeNew(const QString& newPath, int messages = 0) {
        klvtest::WhenShown<frmNewDocument>([this, newPath, messages](frmNewDocument* chooser) {
            chooseType(*chooser, "Text");
            chooseNewPath(*chooser, newPath);
            find<QCheckBox>(chooser, "chkDefKeywordsDescription")->setChecked(true);
            for (int i = 0; i < messages; ++i) prompt.answer(MsgResult::OK);
            find<QPushButton>(chooser, "cmdOK")->click();
        });
        find<QPushButton>(dialog.get(), "cmdENewDocument")->click();
    }
    QString pageName() { return find<QLineEdit>(dialog.get(), "txtEName")->text(); }
    static void write(const QString& p, const QByteArray& data) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    std::unique_ptr<Register> dialog;
};

}  // namespace

TEST_F(MadeDocuments, TheNewDocumentIsACopyOfThePrototypeWithItsKeywordsAndDescription) {
    makeNew(path("b/new.txt"));
    EXPECT_EQ(readAll(path("b/new.txt")), "letter form");
    EXPECT_EQ(pageName(), "new.txt");
    EXPECT_EQ(find<QLineEdit>(dialog.get(), "txtEKeyword")->text(), "form,letter");
    EXPECT_EQ(find<QPlainTextEdit>(dialog.get(), "txtEComment")->toPlainText(), "for letters");
    find<QPushButton>(dialog.get(), "cmdEAdd")->click();
    EXPECT_EQ(rows("ObjectName = 'new.txt'", "Keywords"), QStringList{"form,letter"});
    EXPECT_EQ(rows("ObjectName = 'new.txt'", "ObjectContainer"), QStringList{"Home\\"});
    EXPECT_TRUE(listed().contains("new.txt"));
    EXPECT_TRUE(QFileInfo::exists(path("b/new.txt"))) << "registered, it stays";
}

// Cancel, another new document or other documents take away only the file the page made: a
// layered file of the same name is another document, also when the made file is gone.
TEST_F(MadeDocuments, ANewDocumentNotRegisteredGoesAloneAndNothingElseWithIt) {
    struct Case {
        const char* label;
        std::function<void()> leave;
        bool madeGone;  // the made file vanished before
    };
    const auto cancel = [this] { find<QPushButton>(dialog.get(), "cmdECancel")->click(); };
    const Case cases[] = {
        {"another new document", [this] { makeNew(path("b/second.txt")); }, false},
        {"other documents",
         [this] {
             prompt.answerFile(path("b/plain2.txt"));
             find<QPushButton>(dialog.get(), "cmdESelectDocuments")->click();
         },
         false},
        {"Cancel, the made file vanished", cancel, true},
        {"Cancel", cancel, false},
    };
    put("b/plain2.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString made = path("b/new.txt");
        const QString layered = made + ".klc";
        write(layered, "someone's compressed document");
        makeNew(made);
        ASSERT_TRUE(QFileInfo::exists(made));
        if (c.madeGone) QFile::remove(made);
        c.leave();
        EXPECT_FALSE(QFileInfo::exists(made));
        EXPECT_EQ(readAll(layered), "someone's compressed document");
        EXPECT_EQ(count("ObjectName = 'new.txt'"), 0);
        QFile::remove(layered);
        QFile::remove(path("b/second.txt"));
    }
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(MadeDocuments, ACopyThatFailsLeavesTheFileItWasToReplaceAndNothingBesideIt) {
    klvtest::SmallDisk disk(32 * 1024);
    write(path("b/letter.txt"), klvtest::IncompressibleBytes(56 * 1024));
    const QString target = disk.path("new.txt");
    write(target, "the user's old file");
    write(target + ".klc", "another document");
    const QStringList before = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);

    disk.beginFull();
    makeNew(target, 1);
    disk.endLimit();
    ASSERT_EQ(prompt.messageTexts().size(), 1);
    EXPECT_TRUE(prompt.messageTexts().at(0).startsWith("The new document " + target + " could not be made"))
        << prompt.messageTexts().at(0).toStdString();
    EXPECT_EQ(readAll(target), "the user's old file");
    EXPECT_EQ(readAll(target + ".klc"), "another document");
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
    EXPECT_EQ(pageName(), "");
    EXPECT_TRUE(FilesToRegister().isEmpty());
    EXPECT_FALSE(find<QPushButton>(dialog.get(), "cmdEAdd")->isEnabled());

    // Cancel afterwards takes nothing away either: the page made no file.
    find<QPushButton>(dialog.get(), "cmdECancel")->click();
    EXPECT_EQ(readAll(target), "the user's old file");
    EXPECT_EQ(readAll(target + ".klc"), "another document");
}

// The made file goes only while it is still the one made and no row names it: work saved into it,
// another file saved in its place, or a row that registered it meanwhile keeps it.
TEST_F(MadeDocuments, ANewDocumentChangedOrRegisteredSinceItWasMadeStays) {
    const QString made = path("b/new.txt");
    struct Case {
        const char* label;
        std::function<void()> meanwhile;
        QByteArray left;
    };
    const Case cases[] = {
        {"saved into", [&] { write(made, "the user's own work"); }, "the user's own work"},
        {"another file in its place",
         [&] {
             write(made + ".new", "another file");
             ASSERT_EQ(::rename(QFile::encodeName(made + ".new"), QFile::encodeName(made)), 0);
         },
         "another file"},
        {"registered by another window",
         [&] {
             addObject(db, 60, "new.txt", "Home\\", "Electronic Files", {{"FilePath", storedOf(made)}});
         },
         "letter form"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        makeNew(made);
        ASSERT_EQ(readAll(made), "letter form");
        c.meanwhile();
        find<QPushButton>(dialog.get(), "cmdECancel")->click();
        EXPECT_EQ(readAll(made), c.left);
        QFile::remove(made);
        dialog->show();
    }
}

// Cancel takes the made file away in one step with its judgement: work saved into it at that very
// moment (as it goes out of its name, or, where the file system refuses the rename's flags, as it
// is given a second name) keeps it as saved, and nothing else is left beside it. With times of
// whole steps a save of the same size keeps its times: it is kept too, as its bytes are not known.
TEST_F(MadeDocuments, WorkSavedIntoTheNewDocumentAsCancelTakesItAwayStays) {
    const QString made = path("b/new.txt");
    struct Case {
        const char* label;
        bool refused;
        bool saved;
        bool coarse;
    };
    const Case cases[] = {
        {"saved as it goes", false, true, false},
        {"saved as it goes, flags refused", true, true, false},
        {"not saved, flags refused", true, false, false},
        {"saved in place before, the same size, in the same step", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::optional<fso::ScopedCoarseFileTimes> coarse;
        if (c.coarse) coarse.emplace(std::chrono::hours(24));
        makeNew(made);
        ASSERT_EQ(readAll(made), "letter form");
        if (c.coarse) write(made, "letter FORM");
        fso::ScopedActHooks hooks({c.refused, [&](const QString& movedOut) {
                                       if (!c.saved) return;
                                       QFile f(movedOut);
                                       ASSERT_TRUE(f.open(QIODevice::Append));
                                       f.write(" and the user's work");
                                   }});
        find<QPushButton>(dialog.get(), "cmdECancel")->click();
        if (c.saved || c.coarse) {
            EXPECT_EQ(readAll(made), c.coarse ? "letter FORM" : "letter form and the user's work");
            EXPECT_EQ(QDir(path("b")).entryList({"*new*"}, QDir::Files | QDir::Hidden),
                      QStringList{"new.txt"});
        } else {
            EXPECT_FALSE(QFileInfo::exists(made));
            EXPECT_EQ(QDir(path("b")).entryList({"*new*"}, QDir::Files | QDir::Hidden), QStringList{});
        }
        QFile::remove(made);
        dialog->show();
    }
}
