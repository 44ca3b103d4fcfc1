/*
 * Routes questions for the user through one replaceable prompt. The free functions hand a request
 * to Prompt::instance(), which picks the calling thread's prompt, else the process's, else a
 * headless one that logs the question and declines. The process's prompt is held both in a
 * variable here and as a property of the application object, and the property wins when both are
 * set. Prompts are held by bare pointer, so one must be uninstalled before it is destroyed. The
 * remaining functions turn button sets, answers and filters into lists or text.
 */
#include "platform/prompt/Prompt.h"

#include <QCoreApplication>
#include <QVariant>
#include <QtDebug>
#include <atomic>
#include <utility>

namespace klv {

namespace {

// Answers as if every box were closed at once. It stands in until the program
// installs the widget form, so logic run without a window never blocks.
class HeadlessPrompt : public Prompt {
public:
    MsgResult message(const MessageRequest& r) override {
        qWarning().noquote() << "klv: unanswered message box:" << r.text;
        // A message box must return some button, so it has no empty answer as the dialogs below
        // do; a YesNo box gives No, a plain OK box gives OK.
        return EscapeAnswer(r.buttons);
    }
    std::optional<QString> input(const InputRequest& r) override {
        qWarning().noquote() << "klv: unanswered input box:" << r.prompt;
        return std::nullopt;
    }
    std::optional<QStringList> files(const FileDialogRequest& r) override {
        qWarning().noquote() << "klv: unanswered file dialog:" << r.title;
        return std::nullopt;
    }
    std::optional<QString> folder(const FolderRequest& r) override {
        qWarning().noquote() << "klv: unanswered folder browser:" << r.title;
        return std::nullopt;
    }
    std::optional<QString> secret(const SecretRequest& r) override {
        qWarning().noquote() << "klv: unanswered key prompt:" << r.title;
        return std::nullopt;
    }
    std::optional<PrinterChoice> printer(const PrinterRequest&) override {
        qWarning().noquote() << "klv: unanswered printer dialog";
        return std::nullopt;
    }
};

HeadlessPrompt g_headless;
std::atomic<Prompt*> g_current{nullptr};
// Each thread starts with none of its own and asks the process's prompt until
// installForThisThread() is called on it.
thread_local Prompt* t_current = nullptr;

class NoWait : public WaitNotice {
public:
    bool cancelled() override { return false; }
};

// A control library carries its own copy of this layer; the prompt is also kept
// on the application object so that every copy in the process asks the same one.
constexpr char kSharedSlot[] = "klv.prompt";

// The property is looked up first, since g_current exists once per copy of this layer. The
// variable serves while there is no application object, and afterwards for a prompt that was
// installed before that object was made.
Prompt* current() {
    if (const QCoreApplication* app = QCoreApplication::instance()) {
        const QVariant shared = app->property(kSharedSlot);
        // The pointer travels as an integer, so this must read the same quintptr type that
        // install() writes.
        if (shared.isValid()) return reinterpret_cast<Prompt*>(shared.value<quintptr>());
    }
    return g_current.load();
}

}  // namespace

QString ProgramTitle() { return QString::fromLatin1(kProgramTitle); }

QList<MsgResult> ButtonsOf(MsgButtons buttons) {
    switch (buttons) {
        case MsgButtons::OK:
            return {MsgResult::OK};
        case MsgButtons::OKCancel:
            return {MsgResult::OK, MsgResult::Cancel};
        case MsgButtons::AbortRetryIgnore:
            return {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore};
        case MsgButtons::YesNoCancel:
            return {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
        case MsgButtons::YesNo:
            return {MsgResult::Yes, MsgResult::No};
        case MsgButtons::RetryCancel:
            return {MsgResult::Retry, MsgResult::Cancel};
    }
    return {MsgResult::OK};
}

// The tests run in order of preference: YesNoCancel gives Cancel although it also holds No, and
// AbortRetryIgnore, which has neither, gives Abort.
MsgResult EscapeAnswer(MsgButtons buttons) {
    const QList<MsgResult> set = ButtonsOf(buttons);
    if (set.contains(MsgResult::Cancel)) return MsgResult::Cancel;
    if (set.contains(MsgResult::No)) return MsgResult::No;
    if (set.contains(MsgResult::Abort)) return MsgResult::Abort;
    return MsgResult::OK;
}

QString ToString(MsgResult result) {
    switch (result) {
        case MsgResult::OK:
            return QStringLiteral("OK");
        case MsgResult::Cancel:
            return QStringLiteral("Cancel");
        case MsgResult::Abort:
            return QStringLiteral("Abort");
        case MsgResult::Retry:
            return QStringLiteral("Retry");
        case MsgResult::Ignore:
            return QStringLiteral("Ignore");
        case MsgResult::Yes:
            return QStringLiteral("Yes");
        case MsgResult::No:
            return QStringLiteral("No");
    }
    return QString();
}

QString ToString(MsgButtons buttons) {
    QStringList names;
    for (MsgResult r : ButtonsOf(buttons)) names << ToString(r);
    // Joined without a separator, which gives the enumerator's own spelling, such as
    // "YesNoCancel".
    return names.join(QString());
}

QString ToString(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::None:
            return QStringLiteral("None");
        case MsgIcon::Critical:
            return QStringLiteral("Critical");
        case MsgIcon::Question:
            return QStringLiteral("Question");
        case MsgIcon::Exclamation:
            return QStringLiteral("Exclamation");
        case MsgIcon::Information:
            return QStringLiteral("Information");
    }
    return QString();
}

// For example, "Text|*.txt; *.*|All|*.*" becomes "Text (*.txt *)" and "All (*)".
QStringList QtNameFilters(const QString& filter) {
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Steps over whole pairs, so a part without a partner is dropped: "Text|*.txt|" splits into
    // three parts and the last, empty one is ignored.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts.at(i).trimmed();
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) p = p.trimmed();
        // "*.*" means every file; on this system many files have no dot.
        for (QString& p : patterns)
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        // A pair without a description is named by its patterns, after their rewriting: "|*.c"
        // gives "*.c (*.c)".
        if (desc.isEmpty()) desc = patterns.join(QLatin1Char(' '));
        out << desc + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    // A filter with no '|' forms no pair and is passed on trimmed but otherwise as it stands; a
    // blank filter yields an empty list.
    if (out.isEmpty() && !filter.trimmed().isEmpty()) out << filter.trimmed();
    return out;
}

Prompt::~Prompt() = default;

WaitNotice::~WaitNotice() = default;

std::unique_ptr<WaitNotice> Prompt::wait(const WaitRequest&) { return std::make_unique<NoWait>(); }

Prompt* Prompt::installForThisThread(Prompt* prompt) { return std::exchange(t_current, prompt); }

Prompt& Prompt::instance() {
    if (t_current) return *t_current;
    Prompt* p = current();
    return p ? *p : g_headless;
}

Prompt* Prompt::install(Prompt* prompt) {
    // Read before the store below, which may change what current() finds. Null means that no
    // prompt was installed, and passing it back to install() restores that state, as ScopedPrompt
    // does.
    Prompt* previous = current();
    g_current.store(prompt);
    // An invalid QVariant removes the dynamic property, so after install(nullptr) current() falls
    // through to g_current, by then null, and instance() to the headless prompt.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->setProperty(kSharedSlot,
                         prompt ? QVariant::fromValue(reinterpret_cast<quintptr>(prompt)) : QVariant());
    return previous;
}

MsgResult MsgBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& caption,
                 QObject* owner) {
    MessageRequest r;
    r.text = text;
    r.caption = caption;
    r.buttons = buttons;
    r.icon = icon;
    r.owner = owner;
    return Prompt::instance().message(r);
}

MsgResult MsgBoxWithList(const QString& text, const QStringList& list, MsgButtons buttons, MsgIcon icon,
                         const QString& caption, QObject* owner) {
    MessageRequest r;
    r.text = text;
    r.list = list;
    r.caption = caption;
    r.buttons = buttons;
    r.icon = icon;
    r.owner = owner;
    return Prompt::instance().message(r);
}

std::optional<QString> InputBox(const QString& prompt, const QString& title, const QString& defaultText,
                                QObject* owner) {
    InputRequest r;
    r.prompt = prompt;
    r.title = title;
    r.defaultText = defaultText;
    r.owner = owner;
    return Prompt::instance().input(r);
}

namespace {
std::optional<QString> firstOf(const std::optional<QStringList>& paths) {
    // A cancelled dialog and an empty list come out alike, and first() never runs on an empty
    // list.
    if (!paths || paths->isEmpty()) return std::nullopt;
    return paths->first();
}
}  // namespace

std::optional<QString> OpenFileDialog(const FileDialogRequest& request) {
    FileDialogRequest r = request;
    r.kind = FileDialogKind::Open;
    return firstOf(Prompt::instance().files(r));
}

std::optional<QStringList> OpenFilesDialog(const FileDialogRequest& request) {
    FileDialogRequest r = request;
    r.kind = FileDialogKind::OpenMany;
    auto paths = Prompt::instance().files(r);
    // Callers thus get at least one path or nothing, never an empty list.
    if (paths && paths->isEmpty()) return std::nullopt;
    return paths;
}

std::optional<QString> SaveFileDialog(const FileDialogRequest& request) {
    FileDialogRequest r = request;
    r.kind = FileDialogKind::Save;
    return firstOf(Prompt::instance().files(r));
}

std::optional<QString> BrowseFolder(const QString& title, const QString& startFolder, QObject* owner) {
    FolderRequest r;
    r.title = title;
    r.startFolder = startFolder;
    r.owner = owner;
    return Prompt::instance().folder(r);
}

std::optional<QString> AskSecret(const SecretRequest& request) { return Prompt::instance().secret(request); }

std::optional<PrinterChoice> ShowPrinterDialog(const PrinterRequest& request) {
    return Prompt::instance().printer(request);
}

}  // namespace klv
