/*
 * Answers questions from a queue filled in advance, so that code which asks the user can run
 * unattended. The answer functions and cancel() append to the queue; take() records a question,
 * then removes the oldest answer, and a missing or unfitting answer is noted and thrown as an
 * exception. Waits are scripted apart from the questions, by a count and a list of conditions.
 * Answers must be queued before their questions come, and verify() belongs at the end, since it
 * reports the noted errors and whatever was left unused.
 */
#include "platform/prompt/ScriptedPrompt.h"

namespace klv {

QString ToString(PromptKind kind) {
    switch (kind) {
        case PromptKind::Message:
            return QStringLiteral("message box");
        case PromptKind::Input:
            return QStringLiteral("input box");
        case PromptKind::Files:
            return QStringLiteral("file dialog");
        case PromptKind::Folder:
            return QStringLiteral("folder browser");
        case PromptKind::Secret:
            return QStringLiteral("key prompt");
        case PromptKind::Printer:
            return QStringLiteral("printer dialog");
    }
    return QString();
}

QString ScriptedPrompt::Question::shownCaption() const {
    return caption.isEmpty() ? ProgramTitle() : caption;
}

ScriptedPrompt& ScriptedPrompt::answer(MsgResult result) {
    answers_.append(result);
    return *this;
}

ScriptedPrompt& ScriptedPrompt::answerText(const QString& text) {
    answers_.append(text);
    return *this;
}

ScriptedPrompt& ScriptedPrompt::answerFiles(const QStringList& paths) {
    answers_.append(paths);
    return *this;
}

ScriptedPrompt& ScriptedPrompt::answerFile(const QString& path) { return answerFiles(QStringList{path}); }

ScriptedPrompt& ScriptedPrompt::answerFolder(const QString& path) {
    // Wrapped in a type of its own, so that the queue can tell a folder from the bare QString of
    // answerText().
    answers_.append(FolderAnswer{path});
    return *this;
}

ScriptedPrompt& ScriptedPrompt::answerPrinter(const PrinterChoice& choice) {
    answers_.append(choice);
    return *this;
}

ScriptedPrompt& ScriptedPrompt::cancel() {
    answers_.append(Cancel{});
    return *this;
}

QStringList ScriptedPrompt::messageTexts() const {
    QStringList out;
    for (const Question& q : questions_)
        if (q.kind == PromptKind::Message) out << q.text;
    return out;
}

static QString Describe(const ScriptedPrompt::Question& q) {
    return ToString(q.kind) + QStringLiteral(" \"") + (q.text.isEmpty() ? q.caption : q.text) +
           QLatin1Char('"');
}

// The reference points into the record, so it must not be kept across a further question or
// clear(). A bad index throws without being noted for verify().
const ScriptedPrompt::Question& ScriptedPrompt::question(qsizetype n, std::source_location where) const {
    if (n >= 0 && n < questions_.size()) return questions_.at(n);
    QStringList asked;
    for (const Question& q : questions_) asked << Describe(q);
    const QString why =
        QStringLiteral("%1:%2: question %3 (from 0) was never asked; %4 asked%5")
            .arg(QString::fromUtf8(where.file_name()))
            .arg(where.line())
            .arg(n)
            .arg(questions_.size())
            .arg(asked.isEmpty() ? QString() : QStringLiteral(": ") + asked.join(QStringLiteral(", ")));
    throw UnaskedQuestion(why.toStdString());
}

const ScriptedPrompt::Question& ScriptedPrompt::lastQuestion(std::source_location where) const {
    // With nothing asked this passes -1, which question() rejects. The location is handed on so
    // that the error names the caller's place and not this line.
    return question(questions_.size() - 1, where);
}

ScriptedPrompt& ScriptedPrompt::cancelWait() {
    ++waitCancels_;
    return *this;
}

ScriptedPrompt& ScriptedPrompt::cancelWaitWhen(std::function<bool()> when) {
    waitCancelsWhen_->append(std::move(when));
    return *this;
}

namespace {

class ScriptedWait : public WaitNotice {
public:
    ScriptedWait(bool cancel, std::shared_ptr<QList<std::function<bool()>>> cancelsWhen)
        : cancel_(cancel), cancelsWhen_(std::move(cancelsWhen)) {}
    bool cancelled() override {
        // Only the oldest condition is tested, and only when the wait is polled. Once true it is
        // removed, so one condition cancels one wait, and cancel_ keeps later polls true without
        // testing the next condition.
        if (!cancel_ && !cancelsWhen_->isEmpty() && cancelsWhen_->first()()) {
            cancelsWhen_->removeFirst();
            cancel_ = true;
        }
        return cancel_;
    }

private:
    bool cancel_;
    // Shared with the prompt, not copied: a condition added while the wait is showing still
    // counts, and the list stays valid if the prompt goes first.
    std::shared_ptr<QList<std::function<bool()>>> cancelsWhen_;
};

}  // namespace

std::unique_ptr<WaitNotice> ScriptedPrompt::wait(const WaitRequest& request) {
    waits_ << request.text;
    // A counted cancel is spent when the wait is shown, even if it is never polled. After one
    // cancelWait() the next wait starts out cancelled and the one after it does not.
    const bool cancel = waitCancels_ > 0;
    if (cancel) --waitCancels_;
    return std::make_unique<ScriptedWait>(cancel, waitCancelsWhen_);
}

// An empty result means that no error was noted and nothing scripted is left over.
QString ScriptedPrompt::verify() const {
    QStringList problems = errors_;
    if (!answers_.isEmpty())
        problems << QStringLiteral("%1 scripted answer(s) never asked for").arg(answers_.size());
    if (const qsizetype n = waitCancels_ + waitCancelsWhen_->size(); n > 0)
        problems << QStringLiteral("%1 cancel(s) of a wait never shown").arg(n);
    return problems.join(QLatin1Char('\n'));
}

void ScriptedPrompt::clear() {
    questions_.clear();
    answers_.clear();
    errors_.clear();
    waits_.clear();
    waitCancels_ = 0;
    // Emptied in place, so waits still alive lose their conditions too.
    waitCancelsWhen_->clear();
}

// Noted before throwing, so verify() still reports the failure if the code under test catches the
// exception.
void ScriptedPrompt::fail(const QString& why) {
    errors_ << why;
    throw UnscriptedPrompt(why.toStdString());
}

ScriptedPrompt::Answer ScriptedPrompt::take(const Question& q) {
    questions_.append(q);
    // Since fail() throws, takeFirst() never meets an empty queue; the unanswered question is
    // already recorded by then.
    if (answers_.isEmpty()) fail(QStringLiteral("unscripted ") + Describe(q));
    return answers_.takeFirst();
}

MsgResult ScriptedPrompt::message(const MessageRequest& r) {
    Question q;
    q.kind = PromptKind::Message;
    q.text = r.text;
    q.list = r.list;
    q.caption = r.caption;
    q.buttons = r.buttons;
    q.icon = r.icon;
    q.defaultButton = r.defaultButton;
    Answer a = take(q);
    if (std::holds_alternative<Cancel>(a)) return EscapeAnswer(r.buttons);
    if (const MsgResult* res = std::get_if<MsgResult>(&a)) {
        // Yes scripted for an OKCancel box fails here. The arg() call with three strings fills all
        // places in one pass, so a "%1" within the message text stays as it is.
        if (!ButtonsOf(r.buttons).contains(*res))
            fail(QStringLiteral("answer %1 is not a button of message box \"%2\" (%3)")
                     .arg(ToString(*res), r.text, ToString(r.buttons)));
        return *res;
    }
    fail(QStringLiteral("scripted answer for message box \"%1\" is not a button").arg(r.text));
}

std::optional<QString> ScriptedPrompt::input(const InputRequest& r) {
    Question q;
    q.kind = PromptKind::Input;
    q.text = r.prompt;
    q.caption = r.title;
    q.defaultText = r.defaultText;
    return takeAs<QString>(q, QStringLiteral("a text"));
}

std::optional<QStringList> ScriptedPrompt::files(const FileDialogRequest& r) {
    Question q;
    q.kind = PromptKind::Files;
    q.caption = r.title;
    q.defaultText = r.defaultName;
    q.file = r;
    // The record outlives the call and the owner may not, so the pointer is not kept.
    q.file.owner = nullptr;
    std::optional<QStringList> paths = takeAs<QStringList>(q, QStringLiteral("a path list"));
    // A cancelled dialog passes, and OpenMany takes any number of paths; Open and Save fail on an
    // empty list as well as on two paths.
    if (paths && r.kind != FileDialogKind::OpenMany && paths->size() != 1)
        fail(
            QStringLiteral("file dialog \"%1\" takes one path, %2 scripted").arg(r.title).arg(paths->size()));
    return paths;
}

std::optional<QString> ScriptedPrompt::folder(const FolderRequest& r) {
    Question q;
    q.kind = PromptKind::Folder;
    q.caption = r.title;
    q.defaultText = r.startFolder;
    q.folder = r;
    q.folder.owner = nullptr;
    std::optional<FolderAnswer> chosen = takeAs<FolderAnswer>(q, QStringLiteral("a folder"));
    if (!chosen) return std::nullopt;
    return chosen->path;
}

std::optional<QString> ScriptedPrompt::secret(const SecretRequest& r) {
    Question q;
    q.kind = PromptKind::Secret;
    q.text = r.prompt;
    q.caption = r.title;
    q.secret = r;
    q.secret.owner = nullptr;
    return takeAs<QString>(q, QStringLiteral("a text"));
}

std::optional<PrinterChoice> ScriptedPrompt::printer(const PrinterRequest& r) {
    Question q;
    q.kind = PromptKind::Printer;
    q.printer = r;
    return takeAs<PrinterChoice>(q, QStringLiteral("a printer"));
}

}  // namespace klv
