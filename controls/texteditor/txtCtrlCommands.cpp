// The editor control's pop-up menu and the commands behind it, shared with the toolbar:
// clipboard, find and find next, open, save and save as, and printing.
#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>

#include "controls/texteditor/ControlGuard.h"
#include "controls/texteditor/DocumentFile.h"
#include "controls/texteditor/FileCall.h"
#include "controls/texteditor/Print.h"
#include "controls/texteditor/RichTextBox.h"
#include "controls/texteditor/txtCtrl.h"
#include "platform/prompt/ErrorBox.h"
#include "platform/prompt/Prompt.h"
#include "platform/shell/SpecialFolders.h"

namespace {

const QString kFilter = QStringLiteral("RTF (*.rtf)|*.rtf|Text (*.txt)|*.txt");
const QString kDefaultExtension = QStringLiteral("rtf");

}  // namespace

void txtCtrl::CreateMenu() {
    mnuFile = new QMenu(QStringLiteral("&File"), this);
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    auto item = [this](const char* name, const char* caption, const QKeySequence& shortcut,
                       std::function<void()> command) {
        QAction* action = mnuFile->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        if (!shortcut.isEmpty()) {
            action->setShortcut(shortcut);
            // The keys work wherever the focus is inside the control.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(action);
        }
        connect(action, &QAction::triggered, this, [name, command] { vetext::Guarded(name, command); });
    };
    auto separator = [this](const char* name) {
        mnuFile->addSeparator()->setObjectName(QString::fromLatin1(name));
    };

    item("mnuFile_Open", "&Open ...", QKeySequence(Qt::CTRL | Qt::Key_O),
         [this] { setFileName(ShowOpenDialog()); });
    item("mnuFile_Save", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { SaveDocument(); });
    item("mnuFile_SaveAs", "Save As ...", {}, [this] { SaveDocumentAs(); });
    separator("mnuFile_Sep0");
    item("mnuFile_Print", "&Print", {}, [this] { PrintSelection(); });
    separator("mnuFile_Sep1");
    item("mnuEdit_Copy", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C),
         [this] { SendEditMessage(EditMessage::Copy); });
    item("mnuEdit_Cut", "Cut", QKeySequence(Qt::CTRL | Qt::Key_X),
         [this] { SendEditMessage(EditMessage::Cut); });
    item("mnuEdit_Paste", "Paste", QKeySequence(Qt::CTRL | Qt::Key_V),
         [this] { SendEditMessage(EditMessage::Paste); });
    separator("mnuFile_Sep3");
    item("mnuEdit_search", "Search", {}, [this] { mnuEdit_search_Click(); });
    item("mnuEdit_searchNext", "Search Next", {}, [this] { mnuEdit_searchNext_Click(); });
}

void txtCtrl::RTBox_MouseUp(Qt::MouseButton button, const QPoint& globalPos) {
    if (button == Qt::RightButton) mnuFile->popup(globalPos);
}

void txtCtrl::SendEditMessage(EditMessage message) {
    switch (message) {
        case EditMessage::Copy:
            RTBox->copy();
            break;
        case EditMessage::Cut:
            RTBox->cut();
            break;
        case EditMessage::Paste:
            RTBox->paste();
            break;
    }
}

void txtCtrl::mnuEdit_search_Click() {
    // A cancelled box searches for the empty text, which finds nothing.
    const std::optional<QString> typed =
        klv::InputBox(QStringLiteral("Search string:"), QStringLiteral("Find word"), QString(), this);
    FindText(typed.value_or(QString()));
}

void txtCtrl::mnuEdit_searchNext_Click() { FindText(LastSearchText); }

// Case-insensitive, parts of words too, from just after the last match to the end of the
// text. After a miss the next search starts at the beginning again, so find next wraps.
// A match at the very first character is a match like any other.
bool txtCtrl::FindText(const QString& text) {
    const int start = LastMatchStart >= 0 ? LastMatchStart + LastMatchLength : 0;
    LastMatchLength = int(text.size());
    const QTextCursor found = text.isEmpty() ? QTextCursor() : RTBox->document()->find(text, start);
    if (found.isNull()) {
        LastMatchStart = -1;
        return false;
    }
    LastMatchStart = found.selectionStart();
    RTBox->setTextCursor(found);
    RTBox->ensureCursorVisible();
    LastSearchText = text;
    return true;
}

QString txtCtrl::ShowOpenDialog() {
    klv::FileDialogRequest r;
    r.kind = klv::FileDialogKind::Open;
    r.filter = kFilter;
    r.filterIndex = 1;
    r.startFolder = klv::DocumentsFolder();
    r.defaultSuffix = kDefaultExtension;
    r.fileMustExist = false;
    r.owner = this;
    return klv::OpenFileDialog(r).value_or(QString());
}

QString txtCtrl::ShowSaveDialog() {
    klv::FileDialogRequest r;
    r.kind = klv::FileDialogKind::Save;
    r.filter = kFilter;
    r.filterIndex = 1;
    r.startFolder = klv::DocumentsFolder();
    r.defaultSuffix = kDefaultExtension;
    r.overwritePrompt = false;  // the control asks its own question
    r.owner = this;
    return klv::SaveFileDialog(r).value_or(QString());
}

// Writes to FileName, unless the box holds only part of that file: then, as without a
// name, the user names the file and says whether an existing one may be replaced.
bool txtCtrl::SaveDocument() {
    if (FileName_.isEmpty() || FileReadInPart) return SaveDocumentAs();
    if (!SaveTo(FileName_)) return false;
    TextModified = false;
    return true;
}

bool txtCtrl::SaveDocumentAs() {
    const QString name = ShowSaveDialog();
    if (name.isEmpty() || !ConfirmOverwrite(name) || !SaveTo(name)) return false;
    FileName_ = name;
    FileReadInPart = false;
    TextModified = false;
    return true;
}

// A file of that name is replaced only when the user says so.
bool txtCtrl::ConfirmOverwrite(const QString& path) {
    const std::optional<bool> exists = vetext::OffWindow<bool>(
        path, [path](vetext::FileCall&) { return QFileInfo::exists(path); }, this);
    if (!exists) return false;
    if (!*exists) return true;
    return klv::MsgBox(path + QStringLiteral(" exists, overwrite it?"), klv::MsgButtons::OKCancel,
                       klv::MsgIcon::None, QStringLiteral("Overwrite File"), this) == klv::MsgResult::OK;
}

// Says so when the file could not be written; the old file is then left as it was.
bool txtCtrl::SaveTo(const QString& path) {
    const QString text = vetext::DocumentText(path, *RTBox->document());
    const std::optional<klv::FsoStatus> status = vetext::OffWindow<klv::FsoStatus>(
        path, [path, text](vetext::FileCall& call) { return vetext::WriteDocumentText(path, text, call); },
        this);
    if (!status) return false;
    if (status->ok()) return true;
    klv::ShowStandardError(status->number(), QString(), status->description() + QStringLiteral(": ") + path,
                           QString::fromLatin1(vetext::kSource));
    return false;
}

// The box prints itself: the selection, or the whole text when nothing is selected.
void txtCtrl::PrintSelection() {
    std::unique_ptr<QPrinter> printer = vetext::CurrentPrinter();
    if (!printer) return;
    if (RTBox->textCursor().hasSelection()) printer->setPrintRange(QPrinter::Selection);
    RTBox->print(printer.get());
}

void txtCtrl::PrintWhole() {
    std::unique_ptr<QPrinter> printer = vetext::CurrentPrinter();
    if (!printer) return;
    const int inch = vetext::kTwipsPerInch;
    vetext::PrintRichText(*RTBox->document(), *printer, inch, inch, inch, inch);
}
