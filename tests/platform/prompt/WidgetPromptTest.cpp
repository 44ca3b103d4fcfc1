#include <gtest/gtest.h>

#include "support/QtPrint.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <optional>

#include "platform/prompt/ui/WidgetPrompt.h"
#include "support/Modal.h"

using namespace klv;

namespace {
using klvtest::WhenShown;

// Types a file name into the dialog's name box, as the user does; selecting a file in the
// list instead depends on when the dialog's folder view has loaded.
void typeFileName(QFileDialog* d, const QString& name) {
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
}

void writeFile(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
}  // namespace

TEST(WidgetPrompt, MessageBoxShowsTextCaptionIconAndReturnsTheClickedButton) {
    WidgetPrompt prompt;
    QString seenTitle, seenText;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    bool noIsDefault = false;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
        box->button(QMessageBox::No)->click();
    });
    MessageRequest r;
    r.text = QStringLiteral("Could not find a default database to open.");
    r.buttons = MsgButtons::YesNo;
    r.icon = MsgIcon::Information;
    r.defaultButton = 1;  // the second of Yes, No
    EXPECT_EQ(prompt.message(r), MsgResult::No);
    EXPECT_EQ(seenTitle, QStringLiteral("Klv"));
    EXPECT_EQ(seenText, r.text);
    EXPECT_EQ(seenIcon, QMessageBox::Information);
    EXPECT_TRUE(noIsDefault);
}

TEST(WidgetPrompt, MessageBoxClosedWithEscapeGivesTheEscapeAnswer) {
    WidgetPrompt prompt;
    WhenShown<QMessageBox>([](QMessageBox* box) { box->reject(); });
    MessageRequest r;
    r.text = QStringLiteral("Drive is not ready.");
    r.buttons = MsgButtons::RetryCancel;
    EXPECT_EQ(prompt.message(r), MsgResult::Cancel);
}

TEST(WidgetPrompt, TextsCarryingANameShowItAsItIsNeverAsMarkup) {
    // Read as markup, this name would load the file it names as a picture (a name holding
    // /dev/zero would never come back, so the test names a small file and fails instead of hanging).
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath("picture.png"));
    const QString name = QStringLiteral("report<img src=%1>.doc").arg(dir.filePath("picture.png"));
    const QString text = QStringLiteral("Cannot open ") + name;
    WidgetPrompt prompt;
    struct Case {
        const char* what;
        std::function<void()> ask;
    };
    const Case cases[] = {
        {"message", [&] { prompt.message(MessageRequest{text}); }},
        {"message with a list",
         [&] {
             MessageRequest r{text};
             r.list = QStringList{name};
             prompt.message(r);
         }},
        {"input",
         [&] {
             InputRequest r;
             r.prompt = text;
             prompt.input(r);
         }},
        {"secret",
         [&] {
             SecretRequest r;
             r.prompt = text;
             prompt.secret(r);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList shown;
        WhenShown<QDialog>([&](QDialog* d) {
            for (const QLabel* label : d->findChildren<QLabel*>()) {
                if (label->text() == text)
                    shown << (label->textFormat() == Qt::PlainText ? "plain" : "markup");
            }
            d->reject();
        });
        c.ask();
        EXPECT_EQ(shown, QStringList{"plain"});
    }
}

// An entry wider than the list wraps, a long name with it, so that its end is read without
// scrolling sideways.
TEST(WidgetPrompt, ALongEntryOfAListedMessageWrapsWithinTheList) {
    WidgetPrompt prompt;
    const QString reason = QStringLiteral(": its stored path is longer than 255 characters");
    MessageRequest r{QStringLiteral("These documents were not registered; they stay chosen:")};
    r.list = QStringList{QString(230, QLatin1Char('x')) + QStringLiteral(".txt") + reason,
                         QStringLiteral("short.txt: the file could not be read")};
    QStringList entries;
    bool scrolls = true;
    qreal width = 0, room = 0;
    int lines = 0;
    WhenShown<QDialog>([&](QDialog* d) {
        if (auto* list = d->findChild<QTextEdit*>(QStringLiteral("list"))) {
            QApplication::processEvents();
            for (QTextBlock b = list->document()->begin(); b.isValid(); b = b.next()) entries << b.text();
            scrolls = list->horizontalScrollBar()->maximum() > 0;
            width = list->document()->size().width();
            room = list->viewport()->width();
            lines = list->document()->begin().layout()->lineCount();
        }
        d->reject();
    });
    prompt.message(r);
    EXPECT_EQ(entries, r.list);
    EXPECT_FALSE(scrolls);
    EXPECT_LE(width, room);
    EXPECT_GE(lines, 3);  // the name alone takes more than one line of a list 420 wide
}

TEST(WidgetPrompt, InputBoxReturnsTypedTextOrNothing) {
    WidgetPrompt prompt;
    InputRequest r;
    r.prompt = QStringLiteral("Search string:");
    r.title = QStringLiteral("Find word");
    r.defaultText = QStringLiteral("old");
    WhenShown<QInputDialog>([](QInputDialog* d) {
        d->setTextValue(QStringLiteral("new words"));
        d->accept();
    });
    EXPECT_EQ(prompt.input(r), QStringLiteral("new words"));
    WhenShown<QInputDialog>([](QInputDialog* d) { d->reject(); });
    EXPECT_FALSE(prompt.input(r).has_value());
}

TEST(WidgetPrompt, SaveDialogGetsTitleFiltersAndStartFolder) {
    QTemporaryDir dir;
    WidgetPrompt prompt;
    FileDialogRequest r;
    r.kind = FileDialogKind::Save;
    r.title = QStringLiteral("Backup Database");
    r.filter = QStringLiteral("Ledgerly Database (*.KLV)|*.klv|All Files|*.*");
    r.filterIndex = 2;
    r.startFolder = dir.path();
    r.defaultSuffix = QStringLiteral("klv");
    r.defaultName = QStringLiteral("Cabinet backup");
    QString title, folder, selectedFilter, offeredName;
    QStringList filters;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
        title = d->windowTitle();
        filters = d->nameFilters();
        selectedFilter = d->selectedNameFilter();
        mode = d->acceptMode();
        folder = d->directory().absolutePath();
        offeredName = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        typeFileName(d, QStringLiteral("backup"));
        static_cast<QDialog*>(d)->accept();  // QFileDialog's own accept() checks the name
    });
    const auto chosen = prompt.files(r);
    EXPECT_EQ(title, r.title);
    EXPECT_EQ(filters, (QStringList{QStringLiteral("Ledgerly Database (*.KLV) (*.klv)"),
                                    QStringLiteral("All Files (*)")}));
    EXPECT_EQ(selectedFilter, QStringLiteral("All Files (*)"));
    EXPECT_EQ(mode, QFileDialog::AcceptSave);
    EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(offeredName, r.defaultName);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, QStringList{dir.filePath(QStringLiteral("backup.klv"))});

    WhenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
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
    WhenShown<QDialog>([&](QDialog* d) {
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
    WhenShown<QDialog>([](QDialog* d) { d->reject(); });
    EXPECT_FALSE(prompt.secret(r).has_value());
}

TEST(WidgetPrompt, SavingOverAnExistingFileAsksFirstWhenTheRequestSaysSo) {
    struct Row {
        const char* label;
        bool overwritePrompt;
        std::optional<QMessageBox::StandardButton> answer;  // none: no question expected
        bool chosen;
    };
    const Row rows[] = {
        {"asked, replace", true, QMessageBox::Yes, true},
        {"asked, keep", true, QMessageBox::No, false},
        {"not asked", false, std::nullopt, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("backup.klv"));
        writeFile(existing);
        WidgetPrompt prompt;
        FileDialogRequest r;
        r.kind = FileDialogKind::Save;
        r.title = QStringLiteral("Backup Database");
        r.startFolder = dir.path();
        r.overwritePrompt = row.overwritePrompt;
        QStringList asked;
        QPointer<QTimer> question = WhenShown<QMessageBox>([&](QMessageBox* box) {
            asked << box->text();
            box->button(row.answer.value_or(QMessageBox::Yes))->click();
        });
        WhenShown<QFileDialog>([&](QFileDialog* d) {
            typeFileName(d, QStringLiteral("backup.klv"));
            static_cast<QDialog*>(d)->accept();  // the file dialog's own accept, which checks the name
            if (d->isVisible()) d->reject();
        });
        const auto chosen = prompt.files(r);
        delete question.data();
        EXPECT_EQ(asked.size(), row.answer ? 1 : 0);
        if (!asked.isEmpty()) {
            EXPECT_TRUE(asked.first().contains(QStringLiteral("backup.klv")));
        }
        EXPECT_EQ(chosen, row.chosen ? std::optional<QStringList>(QStringList{existing}) : std::nullopt);
    }
}

TEST(WidgetPrompt, OpenDialogsTakeOnlyExistingFilesWhenTheRequestSaysSo) {
    const std::tuple<FileDialogKind, bool, QFileDialog::FileMode> rows[] = {
        {FileDialogKind::Open, false, QFileDialog::AnyFile},
        {FileDialogKind::Open, true, QFileDialog::ExistingFile},
        {FileDialogKind::OpenMany, false, QFileDialog::ExistingFiles},
    };
    for (const auto& [kind, mustExist, mode] : rows) {
        WidgetPrompt prompt;
        FileDialogRequest r;
        r.kind = kind;
        r.fileMustExist = mustExist;
        QFileDialog::FileMode shown = QFileDialog::Directory;
        QFileDialog::AcceptMode accept = QFileDialog::AcceptSave;
        WhenShown<QFileDialog>([&](QFileDialog* d) {
            shown = d->fileMode();
            accept = d->acceptMode();
            d->reject();
        });
        EXPECT_EQ(prompt.files(r), std::nullopt);
        EXPECT_EQ(shown, mode) << int(kind) << mustExist;
        EXPECT_EQ(accept, QFileDialog::AcceptOpen);
    }
}

TEST(WidgetPrompt, KeyPromptLengthLimits) {
    struct Row {
        const char* label;
        int minLength, maxLength;
        bool confirm;
        QString typed;
        bool okEnabled;
        QString result;  // what OK gives back when it is enabled
    };
    const QString longKey(300, QLatin1Char('k'));
    const Row rows[] = {
        {"one short of the minimum", 8, 0, false, "1234567", false, ""},
        {"exactly the minimum", 8, 0, false, "12345678", true, "12345678"},
        {"no maximum", 0, 0, false, longKey, true, longKey},
        {"cut at the maximum", 0, 10, false, "1234567890123", true, "1234567890"},
        {"both boxes cut at the maximum", 0, 10, true, "1234567890123", true, "1234567890"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        WidgetPrompt prompt;
        SecretRequest r;
        r.title = QStringLiteral("Encryption Key");
        r.confirm = row.confirm;
        r.minLength = row.minLength;
        r.maxLength = row.maxLength;
        bool okEnabled = false;
        int boxes = 0;
        WhenShown<QDialog>([&](QDialog* d) {
            const auto edits = d->findChildren<QLineEdit*>();
            boxes = int(edits.size());
            for (QLineEdit* edit : edits) edit->setText(row.typed);
            QPushButton* ok = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            okEnabled = ok->isEnabled();
            if (okEnabled)
                ok->click();
            else
                d->reject();
        });
        const std::optional<QString> key = prompt.secret(r);
        EXPECT_EQ(boxes, row.confirm ? 2 : 1);
        EXPECT_EQ(okEnabled, row.okEnabled);
        EXPECT_EQ(key, row.okEnabled ? std::optional<QString>(row.result) : std::nullopt);
    }
}

TEST(WidgetPrompt, FolderBrowserGivesTheChosenFolderOrNothing) {
    QTemporaryDir dir;
    const QString inner = dir.filePath(QStringLiteral("Scans"));
    ASSERT_TRUE(QDir().mkpath(inner));
    WidgetPrompt prompt;
    FolderRequest r;
    r.title = QStringLiteral("Select folder");
    r.startFolder = dir.path();
    QString title;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
        title = d->windowTitle();
        d->setDirectory(inner);
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(prompt.folder(r), std::optional<QString>(inner));
    EXPECT_EQ(title, r.title);
    WhenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(prompt.folder(r), std::nullopt);
}

TEST(WidgetPrompt, PrinterDialogGivesThePrinterOrFileAndTheCopiesOrNothing) {
    WidgetPrompt prompt;
    PrinterRequest r;
    r.copies = 3;
    r.layout = QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10));
    int shownCopies = 0;
    bool pageRangeOffered = true;
    QPageLayout::Orientation shownOrientation = QPageLayout::Portrait;
    WhenShown<QPrintDialog>([&](QPrintDialog* d) {
        shownCopies = d->printer()->copyCount();
        shownOrientation = d->printer()->pageLayout().orientation();
        pageRangeOffered = d->testOption(QAbstractPrintDialog::PrintPageRange);
        d->accept();
    });
    const std::optional<PrinterChoice> choice = prompt.printer(r);
    ASSERT_TRUE(choice);
    EXPECT_EQ(shownCopies, 3);
    EXPECT_EQ(shownOrientation, QPageLayout::Landscape);
    EXPECT_EQ(choice->layout.orientation(), QPageLayout::Landscape);
    EXPECT_FALSE(pageRangeOffered);
    EXPECT_GE(choice->copies, 1);
    // Without a printer the dialog prints into a file; with one it names it.
    EXPECT_NE(choice->printerName.isEmpty(), choice->outputFile.isEmpty());
    WhenShown<QPrintDialog>([](QPrintDialog* d) { d->reject(); });
    EXPECT_EQ(prompt.printer(r), std::nullopt);
}

TEST(WidgetPrompt, TheFileDialogsColumnsFitTheirTexts) {
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("Household receipts and statements 2024.klv")));
    writeFile(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Scans"))));
    WidgetPrompt prompt;
    FileDialogRequest r;
    r.kind = FileDialogKind::Open;
    r.title = QStringLiteral("Open Database");
    r.startFolder = dir.path();
    int rows = 0;
    QStringList cut;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
        auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!view) {
            ADD_FAILURE() << "no detail view";
            d->reject();
            return;
        }
        // Until the folder is read and laid out.
        auto* check = new QTimer(d);
        QObject::connect(check, &QTimer::timeout, d, [&, d, view, check] {
            const QModelIndex root = view->rootIndex();
            rows = view->model()->rowCount(root);
            if (rows < 3) return;
            check->stop();
            QApplication::processEvents();
            QHeaderView* header = view->header();
            const QFontMetrics metrics = view->fontMetrics();
            for (int c = 0; c < header->count(); ++c) {
                int widest =
                    metrics.horizontalAdvance(view->model()->headerData(c, Qt::Horizontal).toString());
                for (int row = 0; row < rows; ++row)
                    widest =
                        qMax(widest,
                             metrics.horizontalAdvance(view->model()->index(row, c, root).data().toString()));
                if (c == 0) widest += view->iconSize().width();
                if (header->sectionSize(c) <= widest)
                    cut << QStringLiteral("%1: %2 <= %3")
                               .arg(view->model()->headerData(c, Qt::Horizontal).toString())
                               .arg(header->sectionSize(c))
                               .arg(widest);
            }
            d->reject();
        });
        check->start(20);
    });
    EXPECT_EQ(prompt.files(r), std::nullopt);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(cut, QStringList());
}

// The wait: a small window with its text as text and Cancel, modal to the program while shown;
// Cancel (or Escape) says so without closing the caller's wait, and the window goes with its notice.
TEST(WidgetPrompt, TheWaitShowsItsTextWithCancelUntilItsNoticeGoes) {
    WidgetPrompt prompt;
    WaitRequest request;
    request.text = QStringLiteral("Waiting for the disk: /share/<b>plan</b>.doc");
    std::unique_ptr<WaitNotice> notice = prompt.wait(request);
    QPointer<QDialog> window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    auto* text = window->findChild<QLabel*>(QStringLiteral("text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), request.text);
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_FALSE(notice->cancelled());
    auto* buttons = window->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_TRUE(notice->cancelled());
    notice.reset();
    EXPECT_TRUE(window.isNull());
}
