#include <gtest/gtest.h>

#include <thread>

#include "support/QtPrint.h"

#include "platform/prompt/ErrorBox.h"
#include "platform/prompt/Prompt.h"
#include "platform/prompt/ScriptedPrompt.h"

using namespace klv;

TEST(ScriptedPrompt, AnswersInOrderAndRecordsEveryQuestion) {
    ScriptedPrompt p;
    ScopedPrompt use(p);
    p.answer(MsgResult::No).answerText(QStringLiteral("typed")).answerFile(QStringLiteral("/x/a.klv"));

    EXPECT_EQ(MsgBox(QStringLiteral("Replace?"), MsgButtons::YesNo, MsgIcon::Question), MsgResult::No);
    EXPECT_EQ(InputBox(QStringLiteral("Search string:"), QStringLiteral("Find word")),
              QStringLiteral("typed"));
    FileDialogRequest open;
    open.title = QStringLiteral("Open Database");
    open.filter = QStringLiteral("Ledgerly Database (*.KLV)|*.klv");
    open.startFolder = QStringLiteral("/home/u/Documents/");
    EXPECT_EQ(OpenFileDialog(open), QStringLiteral("/x/a.klv"));

    ASSERT_EQ(p.questions().size(), 3);
    const auto& q0 = p.question(0);
    EXPECT_EQ(q0.kind, PromptKind::Message);
    EXPECT_EQ(q0.text, QStringLiteral("Replace?"));
    EXPECT_EQ(q0.buttons, MsgButtons::YesNo);
    EXPECT_EQ(q0.icon, MsgIcon::Question);
    EXPECT_TRUE(q0.caption.isEmpty());
    EXPECT_EQ(q0.shownCaption(), QStringLiteral("Klv"));
    const auto& q1 = p.question(1);
    EXPECT_EQ(q1.kind, PromptKind::Input);
    EXPECT_EQ(q1.text, QStringLiteral("Search string:"));
    EXPECT_EQ(q1.caption, QStringLiteral("Find word"));
    const auto& q2 = p.question(2);
    EXPECT_EQ(q2.kind, PromptKind::Files);
    EXPECT_EQ(q2.file.kind, FileDialogKind::Open);
    EXPECT_EQ(q2.file.filter, open.filter);
    EXPECT_EQ(q2.file.startFolder, open.startFolder);
    EXPECT_EQ(q2.caption, QStringLiteral("Open Database"));
    EXPECT_TRUE(p.verify().isEmpty()) << p.verify().toStdString();
}

// A test that looks past the questions asked fails itself with what was asked, instead of
// taking the whole test binary down.
TEST(ScriptedPrompt, QuestionNeverAskedFailsReadably) {
    ScriptedPrompt p;
    ScopedPrompt use(p);
    EXPECT_THROW(p.lastQuestion(), UnaskedQuestion);
    p.answer(MsgResult::OK);
    MsgBox(QStringLiteral("Saved."));
    EXPECT_EQ(p.question(0).text, QStringLiteral("Saved."));
    EXPECT_EQ(p.lastQuestion().text, QStringLiteral("Saved."));
    for (qsizetype n : {qsizetype(1), qsizetype(-1)}) {
        try {
            p.question(n);
            ADD_FAILURE() << "question " << n << " was handed out";
        } catch (const UnaskedQuestion& e) {
            const QString why = QString::fromUtf8(e.what());
            EXPECT_TRUE(why.contains(QStringLiteral("ScriptedPromptTest.cpp:"))) << e.what();
            EXPECT_TRUE(why.contains(QStringLiteral("message box \"Saved.\""))) << e.what();
        }
    }
}

TEST(ScriptedPrompt, UnscriptedQuestionFailsLoudlyEvenWhenCaught) {
    ScriptedPrompt p;
    ScopedPrompt use(p);
    EXPECT_THROW(MsgBox(QStringLiteral("Unexpected")), UnscriptedPrompt);
    // Code under test that swallows every exception still leaves the trace.
    try {
        InputBox(QStringLiteral("Name?"));
    } catch (...) {
    }
    ASSERT_EQ(p.errors().size(), 2);
    EXPECT_TRUE(p.errors().at(0).contains(QStringLiteral("Unexpected")));
    EXPECT_TRUE(p.errors().at(1).contains(QStringLiteral("Name?")));
    EXPECT_FALSE(p.verify().isEmpty());
}

TEST(ScriptedPrompt, AnswerOfTheWrongKindOrButtonIsAnError) {
    struct Case {
        const char* what;
        std::function<void(ScriptedPrompt&)> script;
        std::function<void()> ask;
    };
    const std::vector<Case> cases = {
        {"text for a message box", [](ScriptedPrompt& p) { p.answerText(QStringLiteral("x")); },
         [] { MsgBox(QStringLiteral("m")); }},
        {"button not in the set", [](ScriptedPrompt& p) { p.answer(MsgResult::Yes); },
         [] { MsgBox(QStringLiteral("m"), MsgButtons::OKCancel); }},
        {"button for an input box", [](ScriptedPrompt& p) { p.answer(MsgResult::OK); },
         [] { InputBox(QStringLiteral("p")); }},
        {"two paths for a single open",
         [](ScriptedPrompt& p) {
             p.answerFiles({"/a", "/b"});
         },
         [] { OpenFileDialog(FileDialogRequest{}); }},
        {"folder for a file dialog", [](ScriptedPrompt& p) { p.answerFolder(QStringLiteral("/a")); },
         [] { SaveFileDialog(FileDialogRequest{}); }},
    };
    for (const Case& c : cases) {
        ScriptedPrompt p;
        ScopedPrompt use(p);
        c.script(p);
        EXPECT_THROW(c.ask(), UnscriptedPrompt) << c.what;
        EXPECT_EQ(p.errors().size(), 1) << c.what;
    }
}

TEST(ScriptedPrompt, CancelGivesTheEscapeAnswerOrNothing) {
    const std::vector<std::pair<MsgButtons, MsgResult>> escape = {
        {MsgButtons::OK, MsgResult::OK},
        {MsgButtons::OKCancel, MsgResult::Cancel},
        {MsgButtons::YesNo, MsgResult::No},
        {MsgButtons::YesNoCancel, MsgResult::Cancel},
        {MsgButtons::RetryCancel, MsgResult::Cancel},
        {MsgButtons::AbortRetryIgnore, MsgResult::Abort},
    };
    ScriptedPrompt p;
    ScopedPrompt use(p);
    for (const auto& [buttons, expected] : escape) {
        p.cancel();
        EXPECT_EQ(MsgBox(QStringLiteral("q"), buttons), expected) << ToString(buttons).toStdString();
    }
    p.cancel().cancel().cancel().cancel().cancel();
    EXPECT_FALSE(InputBox(QStringLiteral("p")).has_value());
    EXPECT_FALSE(OpenFilesDialog(FileDialogRequest{}).has_value());
    EXPECT_FALSE(BrowseFolder(QStringLiteral("Pick")).has_value());
    EXPECT_FALSE(AskSecret(SecretRequest{}).has_value());
    EXPECT_FALSE(ShowPrinterDialog(PrinterRequest{}).has_value());
    EXPECT_TRUE(p.verify().isEmpty()) << p.verify().toStdString();
}

TEST(ScriptedPrompt, PrinterDialogGivesTheScriptedChoiceAndRecordsTheCopiesAsked) {
    ScriptedPrompt p;
    ScopedPrompt use(p);
    p.answerPrinter({QStringLiteral("Office"), QString(), 3});
    PrinterRequest r;
    r.copies = 2;
    const std::optional<PrinterChoice> choice = ShowPrinterDialog(r);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->printerName, "Office");
    EXPECT_EQ(choice->copies, 3);
    ASSERT_EQ(p.questions().size(), 1);
    EXPECT_EQ(p.question(0).kind, PromptKind::Printer);
    EXPECT_EQ(p.question(0).printer.copies, 2);
    // A printer dialog is not answered by a text.
    p.answerText(QStringLiteral("Office"));
    EXPECT_THROW(ShowPrinterDialog(r), UnscriptedPrompt);
}

TEST(ScriptedPrompt, UnusedAnswersAreReported) {
    ScriptedPrompt p;
    p.answer(MsgResult::OK);
    EXPECT_EQ(p.pendingAnswers(), 1);
    EXPECT_FALSE(p.verify().isEmpty());
}

// A wait is recorded, cancelled only when a cancel was queued for it; a queued cancel no wait
// took is reported.
TEST(ScriptedPrompt, AWaitIsCancelledOnlyWhenScriptedSo) {
    ScriptedPrompt p;
    EXPECT_FALSE(p.wait({QStringLiteral("first"), nullptr})->cancelled());
    p.cancelWait();
    EXPECT_TRUE(p.wait({QStringLiteral("second"), nullptr})->cancelled());
    EXPECT_EQ(p.waits(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(p.verify(), QString());
    p.cancelWait();
    EXPECT_FALSE(p.verify().isEmpty());
}

// A cancel on a condition goes to the wait that sees it hold: a wait that ended before it did
// leaves the cancel to the next, and the cancel is taken once.
TEST(ScriptedPrompt, AWaitIsCancelledOnceTheScriptedConditionHoldsAtOneOfItsTurns) {
    ScriptedPrompt p;
    bool stuck = false;
    p.cancelWaitWhen([&] { return stuck; });
    const auto slow = p.wait({QStringLiteral("slow"), nullptr});
    EXPECT_FALSE(slow->cancelled());
    const auto held = p.wait({QStringLiteral("held"), nullptr});
    EXPECT_FALSE(held->cancelled());
    EXPECT_FALSE(p.verify().isEmpty()) << "the cancel is still pending";
    stuck = true;
    EXPECT_TRUE(held->cancelled());
    EXPECT_TRUE(held->cancelled());
    EXPECT_FALSE(slow->cancelled()) << "one cancel, taken by one wait";
    EXPECT_EQ(p.verify(), QString());
    p.cancelWaitWhen([] { return false; });
    p.clear();
    EXPECT_EQ(p.verify(), QString());
}

// A thread's own prompt comes before the process's, on that thread alone.
TEST(Prompt, AThreadsOwnPromptAsksOnThatThreadAlone) {
    ScriptedPrompt process;
    ScriptedPrompt own;
    ScopedPrompt useProcess(process);
    Prompt* previous = Prompt::installForThisThread(&own);
    EXPECT_EQ(&Prompt::instance(), &own);
    Prompt* elsewhere = nullptr;
    std::thread([&] { elsewhere = &Prompt::instance(); }).join();
    EXPECT_EQ(elsewhere, &process);
    EXPECT_EQ(Prompt::installForThisThread(previous), &own);
    EXPECT_EQ(&Prompt::instance(), &process);
}

TEST(Prompt, ScopedInstallRestoresThePreviousPromptAndHeadlessAnswersAsClosed) {
    ScriptedPrompt outer;
    {
        ScopedPrompt useOuter(outer);
        {
            ScriptedPrompt inner;
            ScopedPrompt useInner(inner);
            EXPECT_EQ(&Prompt::instance(), &inner);
        }
        EXPECT_EQ(&Prompt::instance(), &outer);
    }
    // Nothing installed: no window, no block, the answer of a closed box.
    EXPECT_EQ(MsgBox(QStringLiteral("headless"), MsgButtons::YesNo), MsgResult::No);
    EXPECT_FALSE(InputBox(QStringLiteral("headless")).has_value());
}

TEST(Prompt, FilterPairsBecomeQtNameFilters) {
    const std::vector<std::pair<QString, QStringList>> table = {
        {QStringLiteral("Ledgerly Database (*.KLV)|*.klv"),
         {QStringLiteral("Ledgerly Database (*.KLV) (*.klv)")}},
        {QStringLiteral("All Files|*.*"), {QStringLiteral("All Files (*)")}},
        {QStringLiteral("Documents|*.doc;*.rtf|Text|*.txt"),
         {QStringLiteral("Documents (*.doc *.rtf)"), QStringLiteral("Text (*.txt)")}},
        {QStringLiteral("|*.a"), {QStringLiteral("*.a (*.a)")}},
        // Not in pairs: taken as Qt's own form.
        {QStringLiteral(" *.txt "), {QStringLiteral("*.txt")}},
        {QString(), {}},
    };
    for (const auto& [filter, expected] : table)
        EXPECT_EQ(QtNameFilters(filter), expected) << filter.toStdString();
}

TEST(ErrorBox, TextsOfTheThreeForms) {
    struct Row {
        QString got, expected;
    };
    const std::vector<Row> rows = {
        {StandardErrorText(3022, QStringLiteral("12"), QStringLiteral("Duplicate key"),
                           QStringLiteral("dbclass")),
         QStringLiteral("Error #3022 at line 12 . Duplicate key . reported by dbclass")},
        {StandardErrorText(91, QString(), QStringLiteral("Object not set"), QStringLiteral("Form1")),
         QStringLiteral("Error #91: Object not set . reported by Form1")},
        {NumberedErrorText(3343, QStringLiteral("Unrecognized database format")),
         QStringLiteral("Error # 3343:Unrecognized database format")},
        {NumberedErrorText(-5, QStringLiteral("x")), QStringLiteral("Error #-5:x")},
        {ShortErrorText(3061, QStringLiteral("Too few parameters")),
         QStringLiteral("3061:Too few parameters")},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.expected);
}

// A line is named only when there is one, and a description's own full stop is not doubled.
TEST(ErrorBox, TheStandardTextNamesNoEmptyLineAndDoublesNoFullStop) {
    struct Row {
        long long number;
        const char* line;
        const char* description;
        const char* source;
        const char* expected;
    };
    const Row rows[] = {
        {604, "", "The key does not match the file.", "VeDes",
         "Error #604: The key does not match the file. reported by VeDes"},
        {61, "", "Disk full", "ZlibTool", "Error #61: Disk full . reported by ZlibTool"},
        {57, "  ", "Device I/O error", "Scripting.FileSystemObject",
         "Error #57: Device I/O error . reported by Scripting.FileSystemObject"},
        {3026, "", "Disk full.  ", "dbclass", "Error #3026: Disk full. reported by dbclass"},
        {3022, "12", "Duplicate key.", "dbclass",
         "Error #3022 at line 12 . Duplicate key. reported by dbclass"},
        {5, "3", "Invalid call", "Src", "Error #5 at line 3 . Invalid call . reported by Src"},
        {-1, "", "", "Form1", "Error #-1:  . reported by Form1"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(StandardErrorText(r.number, QString::fromLatin1(r.line), QString::fromLatin1(r.description),
                                    QString::fromLatin1(r.source)),
                  QString::fromLatin1(r.expected));
}

TEST(ErrorBox, ShownThroughThePromptWithOkAndNoIcon) {
    ScriptedPrompt p;
    ScopedPrompt use(p);
    p.answer(MsgResult::OK).answer(MsgResult::OK);
    ShowStandardError(5, QStringLiteral("3"), QStringLiteral("Invalid call"), QStringLiteral("Src"));
    ShowNumberedError(3031, QStringLiteral("Not a valid password."));
    ASSERT_EQ(p.questions().size(), 2);
    for (const auto& q : p.questions()) {
        EXPECT_EQ(q.buttons, MsgButtons::OK);
        EXPECT_EQ(q.icon, MsgIcon::None);
        EXPECT_EQ(q.shownCaption(), QStringLiteral("Klv"));
    }
    EXPECT_EQ(p.messageTexts(),
              (QStringList{QStringLiteral("Error #5 at line 3 . Invalid call . reported by Src"),
                           QStringLiteral("Error # 3031:Not a valid password.")}));
}
