/*
 * Opens small note windows for due items and keeps track of them. ShowStickyNote reads the content
 * first; only when that succeeds does it build a window, enter the item in OpenStickyNotes() and
 * add the window to forms(). The two records differ: the first still knows an item after its
 * window is gone, while forms() holds guarded pointers that turn null when a closed window deletes
 * itself. CloseStickyNotes empties both.
 */
#include "app/shell/reminders/ui/StickyNote.h"

#include <QLabel>
#include <QResizeEvent>

#include "app/common/HandlerGuard.h"
#include "app/database/ObjectTypes.h"
#include "app/shell/reminders/Reminders.h"
#include "app/shell/reminders/ui/ReminderIcons.h"

namespace klv {

namespace {

// The label sits 120 twips in from the top left and leaves 300 twips of the window's outer size.
constexpr int kLabelOffset = 8;
constexpr int kLabelMargin = 20;

QList<QPointer<StickyNote>>& forms() {
    static QList<QPointer<StickyNote>> list;
    return list;
}

}  // namespace

StickyNote::StickyNote(const StickyNoteContent& content) : QWidget(nullptr) {
    setObjectName(QStringLiteral("StickyNote"));
    // Sizable, without minimise and maximise buttons and without a taskbar button.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette tip = palette();
    tip.setColor(QPalette::Window, tip.color(QPalette::ToolTipBase));
    tip.setColor(QPalette::WindowText, tip.color(QPalette::ToolTipText));
    setPalette(tip);
    setAutoFillBackground(true);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    Label1->move(kLabelOffset, kLabelOffset);

    setWindowTitle(content.ObjectName);
    Label1->setText(content.Description);
    if (content.ObjectType == QLatin1String(objtype::Memo)) {
        if (content.Type == QLatin1String(memotype::Reminder))
            setWindowIcon(ReminderIcon(QStringLiteral("Reminder")));
        if (content.Type == QLatin1String(memotype::ToDo))
            setWindowIcon(ReminderIcon(QStringLiteral("Todo")));
    }
    resize(260, 160);
}

void StickyNote::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The text wraps to the window's width; what lies below its lower edge waits for a larger window.
    const QSize outer = frameGeometry().size().expandedTo(size());
    // The margin comes off the outer size, so a frame 260 wide gives a label 240 wide. A very
    // small window gives 0, not a negative size.
    Label1->resize(qMax(0, outer.width() - kLabelMargin), qMax(0, outer.height() - kLabelMargin));
}

void ShowStickyNote(qint32 objectId, const QString& dbPath) {
    if (OpenStickyNotes().Contains(dbPath, objectId)) return;
    std::optional<StickyNoteContent> content;
    Quietly([&] { content = ReadStickyNote(dbPath, objectId); });
    if (!content) return;
    auto* note = new StickyNote(*content);
    note->show();
    OpenStickyNotes().Add(dbPath, objectId);
    forms() << note;
}

QList<QPointer<StickyNote>> StickyNoteForms() {
    QList<QPointer<StickyNote>> open;
    for (const QPointer<StickyNote>& note : std::as_const(forms())) {
        // Notes the user has closed remain in forms() as null pointers and are skipped here.
        if (note) open << note;
    }
    return open;
}

void CloseStickyNotes() {
    // Works on a copy and empties the shared list first, so nothing that happens while a window
    // closes can alter the list being walked.
    const QList<QPointer<StickyNote>> open = forms();
    forms().clear();
    for (const QPointer<StickyNote>& note : open) {
        if (note) note->close();
    }
    OpenStickyNotes().Clear();
}

}  // namespace klv
