/*
 * Turns prompt requests into Qt dialogs built on the stack, runs them with exec() and translates
 * the outcome back into the program's own answer types. A dismissed dialog gives nullopt, except
 * that a message gives EscapeAnswer() of its buttons. A wait is the exception: it is shown without
 * an event loop of its own and stays up as long as the returned notice lives. A key prompt looks
 * first in a process-wide table of registered forms and builds its own dialog only when the
 * request names no form or one that is not in the table.
 */
#include "platform/prompt/ui/WidgetPrompt.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHash>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace klv {

namespace {

// An owner that is null or no widget falls back to the active window; that can be null too, and
// the dialog then has no parent.
QWidget* ownerWidget(QObject* owner) {
    if (auto* w = qobject_cast<QWidget*>(owner)) return w;
    return QApplication::activeWindow();
}

// The table is a local static, so it is built on first use and a form can be registered before
// main() starts.
QHash<QString, SecretForm>& secretForms() {
    static QHash<QString, SecretForm> forms;
    return forms;
}

QString captionOr(const QString& caption) { return caption.isEmpty() ? ProgramTitle() : caption; }

// message() finds the clicked button by comparing these values, so no two results may map to the
// same button.
QMessageBox::StandardButton toStandard(MsgResult r) {
    switch (r) {
        case MsgResult::OK:
            return QMessageBox::Ok;
        case MsgResult::Cancel:
            return QMessageBox::Cancel;
        case MsgResult::Abort:
            return QMessageBox::Abort;
        case MsgResult::Retry:
            return QMessageBox::Retry;
        case MsgResult::Ignore:
            return QMessageBox::Ignore;
        case MsgResult::Yes:
            return QMessageBox::Yes;
        case MsgResult::No:
            return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon toIcon(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::None:
            return QMessageBox::NoIcon;
        case MsgIcon::Critical:
            return QMessageBox::Critical;
        case MsgIcon::Question:
            return QMessageBox::Question;
        case MsgIcon::Exclamation:
            return QMessageBox::Warning;
        case MsgIcon::Information:
            return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// None shares the information pixmap only to complete the switch; listMessage() adds no icon for
// None and so does not ask for it.
QStyle::StandardPixmap toPixmap(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::Critical:
            return QStyle::SP_MessageBoxCritical;
        case MsgIcon::Question:
            return QStyle::SP_MessageBoxQuestion;
        case MsgIcon::Exclamation:
            return QStyle::SP_MessageBoxWarning;
        case MsgIcon::None:
        case MsgIcon::Information:
            break;
    }
    return QStyle::SP_MessageBoxInformation;
}

// A message with a long enumeration: the text, the entries in a list that scrolls, the buttons.
MsgResult listMessage(const MessageRequest& r) {
    QDialog dlg(ownerWidget(r.owner));
    dlg.setWindowTitle(captionOr(r.caption));
    auto* layout = new QVBoxLayout(&dlg);
    auto* top = new QHBoxLayout;
    if (r.icon != MsgIcon::None) {
        auto* icon = new QLabel(&dlg);
        // The size comes from the style's message box metric, so the icon matches the one in an
        // ordinary message box.
        const int size = dlg.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dlg);
        icon->setPixmap(dlg.style()->standardIcon(toPixmap(r.icon), nullptr, &dlg).pixmap(size, size));
        icon->setAlignment(Qt::AlignTop);
        top->addWidget(icon);
    }
    auto* text = new QLabel(r.text, &dlg);
    text->setObjectName(QStringLiteral("text"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    top->addWidget(text, 1);
    layout->addLayout(top);
    // One entry a paragraph, wrapped within the box (a long name anywhere) and its further lines
    // indented, so that the end of an entry (why a file was refused) is read without scrolling
    // sideways. Inserted as text: a name is never read as markup.
    auto* list = new QTextEdit(&dlg);
    list->setObjectName(QStringLiteral("list"));
    list->setReadOnly(true);
    list->setLineWrapMode(QTextEdit::WidgetWidth);
    list->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A hanging indent: the margin moves the whole paragraph right and the negative indent pulls
    // its first line back. With a hang of 24 pixels the first line starts at 24 - 24 = 0 and the
    // wrapped lines at 24.
    QTextBlockFormat entry;
    const int hang = list->fontMetrics().horizontalAdvance(QStringLiteral("MM"));
    entry.setLeftMargin(hang);
    entry.setTextIndent(-hang);
    QTextCursor cursor(list->document());
    // A new document already holds one empty block, so the first entry formats that one and only
    // later entries insert their own. Three entries make two insertions; a third would leave a
    // blank line on top.
    for (qsizetype i = 0; i < r.list.size(); ++i) {
        if (i > 0)
            cursor.insertBlock(entry);
        else
            cursor.setBlockFormat(entry);
        cursor.insertText(r.list.at(i));
    }
    // Puts the view's own cursor back at the start, so a long list opens at its first entry.
    list->moveCursor(QTextCursor::Start);
    list->setMinimumWidth(420);
    layout->addWidget(list, 1);
    auto* box = new QDialogButtonBox(&dlg);
    const QList<MsgResult> buttons = ButtonsOf(r.buttons);
    // Escape and the close box run none of the click handlers below, so this starting value is
    // what they answer.
    MsgResult chosen = EscapeAnswer(r.buttons);
    for (int i = 0; i < buttons.size(); ++i) {
        // The two enumerations give each standard button the same value.
        QPushButton* b = box->addButton(QDialogButtonBox::StandardButton(int(toStandard(buttons.at(i)))));
        // An index outside the list matches no button, and none is then marked as default.
        if (i == r.defaultButton) b->setDefault(true);
        const MsgResult result = buttons.at(i);
        // Every button accepts the dialog, even Cancel, because the answer travels in chosen and
        // the result of exec() is ignored. The captured references stay valid since exec() returns
        // before dlg and chosen go out of scope.
        QObject::connect(b, &QPushButton::clicked, &dlg, [&dlg, &chosen, result] {
            chosen = result;
            dlg.accept();
        });
    }
    layout->addWidget(box);
    // Gives the list 200 pixels beyond the hint, up to a height of 480: a hint of 250 opens at
    // 450, one of 350 at 480.
    dlg.resize(dlg.sizeHint().width(), std::min(dlg.sizeHint().height() + 200, 480));
    dlg.exec();
    return chosen;
}

// Qt's own file dialog gives its detail columns fixed widths, which cut sizes, types and dates:
// each column but the name fits its longest text whenever a folder has been read, and the
// dialog opens large enough to show them beside a name. (A desktop's own dialog has no such
// view and is left as it is.)
void fitColumns(QFileDialog& dlg) {
    // This is the object name inside Qt's own dialog, not a public interface; if it is not found,
    // the columns and size are left alone.
    auto* view = dlg.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = dlg.findChild<QFileSystemModel*>();
    if (!view || !model) return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    // The name column takes the width the others leave, which is why the last column must not
    // stretch as well and why fit starts at column 1.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    auto fit = [view, header] {
        for (int c = 1; c < header->count(); ++c) view->resizeColumnToContents(c);
    };
    // The view is the context of both the connection and the timer, so a fit still pending when
    // the dialog is destroyed is dropped.
    QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [view, fit](const QString&) {
        // The rows of the folder are in the view once the loop has run.
        QTimer::singleShot(0, view, fit);
    });
    fit();
    // At least 860 by 520, then cut to nine tenths of the free screen area. If the hint is
    // smaller, an area of 800 by 600 allows 720 by 540, so the dialog opens at 720 by 520.
    QSize size = dlg.sizeHint().expandedTo(QSize(860, 520));
    if (const QScreen* screen = dlg.screen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    dlg.resize(size);
}

}  // namespace

MsgResult WidgetPrompt::message(const MessageRequest& r) {
    if (!r.list.isEmpty()) return listMessage(r);
    QMessageBox box(ownerWidget(r.owner));
    box.setWindowTitle(captionOr(r.caption));
    // Names, paths and addresses in a message are text, never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(r.text);
    box.setIcon(toIcon(r.icon));
    const QList<MsgResult> buttons = ButtonsOf(r.buttons);
    // The buttons must be added first: the default and escape buttons below are chosen from those
    // already in the box.
    for (MsgResult b : buttons) box.addButton(toStandard(b));
    if (r.defaultButton >= 0 && r.defaultButton < buttons.size())
        box.setDefaultButton(toStandard(buttons.at(r.defaultButton)));
    // Escape and the close box now count as this button, so exec() returns it and the loop below
    // maps it like a click.
    box.setEscapeButton(toStandard(EscapeAnswer(r.buttons)));
    const auto clicked = QMessageBox::StandardButton(box.exec());
    for (MsgResult b : buttons)
        if (toStandard(b) == clicked) return b;
    return EscapeAnswer(r.buttons);
}

// OK on an empty field returns an empty string, which callers can tell from the nullopt of a
// cancel.
std::optional<QString> WidgetPrompt::input(const InputRequest& r) {
    QInputDialog dlg(ownerWidget(r.owner));
    dlg.setWindowTitle(captionOr(r.title));
    dlg.setLabelText(r.prompt);
    // QInputDialog offers no setting for its label's format, so the label is looked up among its
    // children once setLabelText() has run.
    if (auto* label = dlg.findChild<QLabel*>()) label->setTextFormat(Qt::PlainText);
    dlg.setTextValue(r.defaultText);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.textValue();
}

std::optional<QStringList> WidgetPrompt::files(const FileDialogRequest& r) {
    QFileDialog dlg(ownerWidget(r.owner), r.title, r.startFolder);
    const QStringList filters = QtNameFilters(r.filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        // The filter index counts from 1: 2 selects filters.at(1), while 0 or a number past the
        // end leaves the dialog's own choice.
        if (r.filterIndex >= 1 && r.filterIndex <= filters.size())
            dlg.selectNameFilter(filters.at(r.filterIndex - 1));
    }
    // A suffix of "*" stands for any type; passed on, it would be appended literally and turn
    // "report" into "report.*".
    if (!r.defaultSuffix.isEmpty() && r.defaultSuffix != QLatin1String("*"))
        dlg.setDefaultSuffix(r.defaultSuffix);
    if (!r.defaultName.isEmpty()) dlg.selectFile(r.defaultName);
    switch (r.kind) {
        case FileDialogKind::Open:
            dlg.setAcceptMode(QFileDialog::AcceptOpen);
            dlg.setFileMode(r.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
            break;
        case FileDialogKind::OpenMany:
            dlg.setAcceptMode(QFileDialog::AcceptOpen);
            dlg.setFileMode(QFileDialog::ExistingFiles);
            break;
        case FileDialogKind::Save:
            dlg.setAcceptMode(QFileDialog::AcceptSave);
            dlg.setFileMode(QFileDialog::AnyFile);
            // Qt's option is the negative of the request's flag, hence the inversion.
            dlg.setOption(QFileDialog::DontConfirmOverwrite, !r.overwritePrompt);
            break;
    }
    fitColumns(dlg);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dlg.selectedFiles();
    // An accepted dialog without a path counts as cancelled, so a returned list has at least one
    // entry.
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
}

std::optional<QString> WidgetPrompt::folder(const FolderRequest& r) {
    QFileDialog dlg(ownerWidget(r.owner), r.title, r.startFolder);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    fitColumns(dlg);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    // value(0) gives an empty string for an empty list, so the check below covers both cases.
    const QString path = dlg.selectedFiles().value(0);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> WidgetPrompt::secret(const SecretRequest& r) {
    if (!r.form.isEmpty()) {
        const auto form = secretForms().constFind(r.form);
        // A registered form replaces the whole dialog below, so the length limits and the
        // confirmation are left to it. It is called in place from the table and therefore must not
        // register or remove forms while it runs.
        if (form != secretForms().constEnd()) return (*form)(r, ownerWidget(r.owner));
    }
    QDialog dlg(ownerWidget(r.owner));
    dlg.setWindowTitle(captionOr(r.title));
    auto* layout = new QVBoxLayout(&dlg);
    auto* prompt = new QLabel(r.prompt, &dlg);
    prompt->setTextFormat(Qt::PlainText);
    layout->addWidget(prompt);
    auto* first = new QLineEdit(&dlg);
    first->setEchoMode(QLineEdit::Password);
    if (r.maxLength > 0) first->setMaxLength(r.maxLength);
    layout->addWidget(first);
    QLineEdit* second = nullptr;
    if (r.confirm) {
        second = new QLineEdit(&dlg);
        second->setEchoMode(QLineEdit::Password);
        if (r.maxLength > 0) second->setMaxLength(r.maxLength);
        layout->addWidget(second);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    // OK is enabled only for an acceptable entry: with a minimum of 4, "abc" keeps it disabled,
    // and with confirm both fields must match exactly. That is why returning the first field is
    // enough.
    auto update = [&] {
        const QString a = first->text();
        bool ok = a.size() >= r.minLength;
        if (second) ok = ok && a == second->text();
        buttons->button(QDialogButtonBox::Ok)->setEnabled(ok);
    };
    QObject::connect(first, &QLineEdit::textChanged, &dlg, update);
    if (second) QObject::connect(second, &QLineEdit::textChanged, &dlg, update);
    // No textChanged has been sent yet, so this call sets the button for the empty fields.
    update();
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return first->text();
}

// The dialog writes the user's choices into the QPrinter it was given, so the request is loaded
// into that object before and the answer read from it after. An empty name or invalid layout keeps
// the printer's defaults, and a copy count below 1 becomes 1.
std::optional<PrinterChoice> WidgetPrompt::printer(const PrinterRequest& r) {
    QPrinter printer;
    if (!r.printerName.isEmpty()) printer.setPrinterName(r.printerName);
    if (r.layout.isValid()) printer.setPageLayout(r.layout);
    printer.setCopyCount(qMax(1, r.copies));
    QPrintDialog dlg(&printer, ownerWidget(r.owner));
    // A report is printed whole: no page range, no selection.
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    PrinterChoice choice;
    choice.outputFile = printer.outputFileName();
    // Output to a file leaves the printer name empty, so at most one of the two targets is set.
    if (choice.outputFile.isEmpty()) choice.printerName = printer.printerName();
    choice.copies = qMax(1, printer.copyCount());
    choice.layout = printer.pageLayout();
    return choice;
}

namespace {

// Shows its dialog on construction and removes it on destruction. cancelled() only reads a flag
// that is never reset, so a cancel holds even after the dialog has closed.
class WaitWindow : public WaitNotice {
public:
    explicit WaitWindow(const WaitRequest& r) : dialog_(new QDialog(ownerWidget(r.owner))) {
        dialog_->setObjectName(QStringLiteral("waitWindow"));
        dialog_->setWindowTitle(ProgramTitle());
        dialog_->setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(dialog_);
        auto* text = new QLabel(r.text, dialog_);
        text->setObjectName(QStringLiteral("text"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setMinimumWidth(320);
        layout->addWidget(text);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog_);
        layout->addWidget(buttons);
        // Cancel, Escape and the close box all end the wait.
        QObject::connect(dialog_, &QDialog::rejected, dialog_, [this] { cancelled_ = true; });
        // The button goes through reject() so that it raises the same rejected signal as Escape.
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog_, &QDialog::reject);
        dialog_->show();
    }
    ~WaitWindow() override { delete dialog_.data(); }
    bool cancelled() override { return cancelled_; }

private:
    // The dialog may have an owner window that deletes it first; the pointer then becomes null and
    // the destructor's delete does nothing.
    QPointer<QDialog> dialog_;
    bool cancelled_ = false;
};

}  // namespace

std::unique_ptr<WaitNotice> WidgetPrompt::wait(const WaitRequest& r) {
    return std::make_unique<WaitWindow>(r);
}

void RegisterSecretForm(const QString& name, SecretForm form) {
    if (form)
        secretForms().insert(name, std::move(form));
    else
        secretForms().remove(name);
}

// The static object lives until the program exits, so the installed pointer stays valid, and a
// repeated call installs the same prompt again.
void InstallWidgetPrompt() {
    static WidgetPrompt prompt;
    Prompt::install(&prompt);
}

}  // namespace klv
