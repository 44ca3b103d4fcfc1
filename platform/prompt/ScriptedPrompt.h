#pragma once

// A prompt for tests: it records every question and gives the answers queued
// with answer()/answerText()/answerFiles()/cancel() in order. A question for
// which no answer is queued, or whose queued answer is of another kind, is
// recorded in errors() and thrown as UnscriptedPrompt, so a test fails loudly
// even when the code under test catches the exception.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <source_location>
#include <stdexcept>
#include <variant>

#include "platform/prompt/Prompt.h"

namespace klv {

enum class PromptKind { Message, Input, Files, Folder, Secret, Printer };
QString ToString(PromptKind kind);

class UnscriptedPrompt : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A test looked at a question that was never asked. Thrown instead of indexing past the end, so
// the test fails with what was asked and the rest of the binary's tests still run.
class UnaskedQuestion : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class ScriptedPrompt : public Prompt {
public:
    struct Question {
        PromptKind kind = PromptKind::Message;
        QString text;      // message text, input or secret prompt
        QStringList list;  // a message's listed entries
        QString caption;   // message caption as given (empty: the program title), or the dialog title
        MsgButtons buttons = MsgButtons::OK;
        MsgIcon icon = MsgIcon::None;
        int defaultButton = 0;
        QString defaultText;     // input default, file dialog default name
        FileDialogRequest file;  // kind Files
        FolderRequest folder;    // kind Folder
        SecretRequest secret;    // kind Secret
        PrinterRequest printer;  // kind Printer: the copies, printer and page it starts with

        // The caption the user sees: the program title when none was given.
        QString shownCaption() const;
    };

    // Queue answers, in the order the questions will come.
    ScriptedPrompt& answer(MsgResult result);                    // a message box
    ScriptedPrompt& answerText(const QString& text);             // an input box or a key prompt
    ScriptedPrompt& answerFiles(const QStringList& paths);       // a file dialog
    ScriptedPrompt& answerFile(const QString& path);             // a file dialog, one path
    ScriptedPrompt& answerFolder(const QString& path);           // a folder browser
    ScriptedPrompt& answerPrinter(const PrinterChoice& choice);  // a printer dialog
    // Cancels the next input, file, folder, key prompt or printer dialog; for a message box it
    // answers EscapeAnswer() of its buttons.
    ScriptedPrompt& cancel();
    // The next wait shown is cancelled at once. A wait shows only when its work takes long, so one
    // without a cancel queued is no error: it stays until its work ends.
    ScriptedPrompt& cancelWait();
    // A wait is cancelled at the first of its turns at which when() holds (asked on the thread that
    // shows the wait), as a user presses Cancel once the disk is seen stuck: a wait shown only
    // because a healthy call was slow on a loaded machine ends with its call and leaves the cancel
    // to the next wait. One cancel, whichever wait takes it.
    ScriptedPrompt& cancelWaitWhen(std::function<bool()> when);

    const QList<Question>& questions() const { return questions_; }
    // The texts of the waits shown, in order.
    const QStringList& waits() const { return waits_; }
    // The n-th question asked (from 0), or the last; throws UnaskedQuestion naming the caller's line
    // and the questions that were asked when there are fewer.
    const Question& question(qsizetype n, std::source_location where = std::source_location::current()) const;
    const Question& lastQuestion(std::source_location where = std::source_location::current()) const;
    // Message texts asked so far, in order (handy for exact comparisons).
    QStringList messageTexts() const;
    // Protocol errors: unscripted questions and answers of the wrong kind.
    const QStringList& errors() const { return errors_; }
    int pendingAnswers() const { return int(answers_.size()); }
    // Empty when every question was scripted and every answer used; otherwise
    // a description of what went wrong.
    QString verify() const;
    void clear();

    MsgResult message(const MessageRequest& request) override;
    std::optional<QString> input(const InputRequest& request) override;
    std::optional<QStringList> files(const FileDialogRequest& request) override;
    std::optional<QString> folder(const FolderRequest& request) override;
    std::optional<QString> secret(const SecretRequest& request) override;
    std::optional<PrinterChoice> printer(const PrinterRequest& request) override;
    std::unique_ptr<WaitNotice> wait(const WaitRequest& request) override;

private:
    struct Cancel {};
    struct FolderAnswer {
        QString path;
    };
    using Answer = std::variant<MsgResult, QString, QStringList, FolderAnswer, PrinterChoice, Cancel>;

    Answer take(const Question& q);
    // The next answer as a T, or nothing for a cancel; any other answer fails the question.
    template <typename T>
    std::optional<T> takeAs(const Question& q, const QString& expected) {
        Answer a = take(q);
        if (std::holds_alternative<Cancel>(a)) return std::nullopt;
        if (T* value = std::get_if<T>(&a)) return std::move(*value);
        fail(QStringLiteral("scripted answer for %1 \"%2\" is not %3")
                 .arg(ToString(q.kind), q.text.isEmpty() ? q.caption : q.text, expected));
    }
    [[noreturn]] void fail(const QString& why);

    QList<Question> questions_;
    QList<Answer> answers_;
    QStringList errors_;
    QStringList waits_;
    int waitCancels_ = 0;
    // The cancels pending on a condition, shared with the waits shown.
    std::shared_ptr<QList<std::function<bool()>>> waitCancelsWhen_ =
        std::make_shared<QList<std::function<bool()>>>();
};

}  // namespace klv
