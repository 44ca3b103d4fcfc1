/*
 * Builds dialog controls and places windows on a screen, mostly through free functions that keep
 * nothing between calls. The placing functions work out a frame rectangle, have it clamped to a
 * screen's available area by one shared helper, and then move the window. Focus and key hooks are
 * event filters parented to the widget they watch, so Qt deletes them along with it. Running a
 * dialog on items does touch shared state: the selection in AppState is filled before the dialog
 * shows and emptied afterwards.
 */
#include "app/common/ui/DialogKit.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QTextCursor>
#include <QTreeView>
#include <QWidget>

#include "app/common/AppState.h"

namespace klv {

namespace {

class FocusOutWatcher : public QObject {
public:
    FocusOutWatcher(QWidget* widget, std::function<void()> fn) : QObject(widget), fn_(std::move(fn)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Runs before the widget handles the event itself; the event is then passed on, so the
        // widget still loses the focus as usual.
        if (event->type() == QEvent::FocusOut) fn_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> fn_;
};

class KeyWatcher : public QObject {
public:
    KeyWatcher(QWidget* widget, std::initializer_list<int> keys, std::function<void()> fn)
        : QObject(widget), keys_(keys), fn_(std::move(fn)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the key code is compared, not the modifiers. Return and the keypad's Enter have
        // different codes in Qt, so a caller that wants both lists both.
        if (event->type() == QEvent::KeyPress && keys_.contains(static_cast<QKeyEvent*>(event)->key())) {
            fn_();
            // Stops the event here: neither the widget nor, through it, the dialog gets the key.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<int> keys_;
    std::function<void()> fn_;
};

// The top-left corner that puts outer inside area, moving it as little as possible.
QPoint inside(const QRect& outer, const QRect& area) {
    QPoint at = outer.topLeft();
    // right() is the last column inside the area, hence the + 1. In an area from 0 to 1919, a
    // window 800 wide at 1500 moves to 1120. One 2000 wide gives -80, which qMax lifts to 0, so
    // the left edge wins when it cannot fit.
    at.setX(qMax(area.left(), qMin(at.x(), area.right() + 1 - outer.width())));
    at.setY(qMax(area.top(), qMin(at.y(), area.bottom() + 1 - outer.height())));
    return at;
}

// A hidden window's screen is not used. The result is null when there is no screen at all, which
// callers check.
QScreen* screenOf(const QWidget* window) {
    if (window && window->isVisible() && window->screen()) return window->screen();
    return QGuiApplication::primaryScreen();
}

}  // namespace

QPushButton* CommandButton(QWidget* parent, const char* name, const QString& caption, const QString& tip) {
    auto* b = Named(new QPushButton(caption, parent), name, tip);
    b->setAutoDefault(false);
    return b;
}

OkCancelRow MakeOkCancelRow(QWidget* parent, const OkCancelButtons& b) {
    OkCancelRow row;
    row.ok = Named(new QPushButton(b.okCaption, parent), b.okName, b.okTip);
    row.ok->setAutoDefault(b.autoDefault);
    row.ok->setDefault(b.okDefault);
    row.cancel = CommandButton(parent, b.cancelName, b.cancelCaption, b.cancelTip);
    // Set again because CommandButton has just turned it off.
    row.cancel->setAutoDefault(b.autoDefault);
    row.layout = new QHBoxLayout;
    row.layout->addStretch();
    row.layout->addWidget(row.ok);
    row.layout->addWidget(row.cancel);
    // The dialog is looked up on the click: a page may join its dialog after the row is made.
    if (b.okAccepts)
        QObject::connect(row.ok, &QPushButton::clicked, parent, [parent] {
            if (auto* dialog = qobject_cast<QDialog*>(parent->window())) dialog->accept();
        });
    if (b.cancelRejects)
        QObject::connect(row.cancel, &QPushButton::clicked, parent, [parent] {
            if (auto* dialog = qobject_cast<QDialog*>(parent->window())) dialog->reject();
        });
    return row;
}

void BringOwnerToFront(QWidget* dialog) { BringToFront(dialog->parentWidget()); }

void BringToFront(QWidget* widget) {
    if (!widget) return;
    widget->window()->raise();
    widget->window()->activateWindow();
}

void CentreOnScreenOf(QWidget* window, const QWidget* reference) {
    QScreen* screen = screenOf(reference);
    if (!screen) return;
    // Must come before the frame is read, or the centring would use the size from before the
    // layout was applied.
    window->adjustSize();
    const QRect area = screen->availableGeometry();
    QRect outer(QPoint(), window->frameGeometry().size());
    outer.moveCenter(area.center());
    window->move(inside(outer, area));
}

void CentreOnOwner(QWidget* window, const QWidget* owner) {
    const QWidget* top = owner ? owner->window() : nullptr;
    QScreen* screen = top && top->isVisible() ? top->screen() : nullptr;
    if (!screen) {
        CentreOnScreenOf(window, owner);
        return;
    }
    window->adjustSize();
    QRect outer(QPoint(), window->frameGeometry().size());
    outer.moveCenter(top->frameGeometry().center());
    window->move(inside(outer, screen->availableGeometry()));
}

void KeepOnScreen(QWidget* window) {
    QScreen* screen = screenOf(window);
    if (!screen) return;
    const QRect outer = window->frameGeometry();
    const QPoint at = inside(outer, screen->availableGeometry());
    if (at != outer.topLeft()) window->move(at);
}

void GrowOnScreen(QWidget* window, const QSize& atLeast) {
    const QSize wanted = window->size().expandedTo(atLeast);
    QScreen* screen = screenOf(window);
    if (!screen) {
        window->resize(wanted);
        return;
    }
    // Worked out from the frame as it stands: a desktop may report the grown frame only later.
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    const QRect area = screen->availableGeometry();
    // The minimum size is applied last, so it wins even over the screen. With an area of 1920 x
    // 1040 and a frame of 8, 30, 8, 8, a wanted 2000 x 700 becomes 1904 x 700.
    const QSize size = wanted.boundedTo(area.size().shrunkBy(frame)).expandedTo(window->minimumSize());
    const QPoint at = inside(QRect(outer.topLeft(), size.grownBy(frame)), area);
    // setGeometry takes the rectangle without the frame, so the frame's left and top are added to
    // the corner.
    window->setGeometry(QRect(at + QPoint(frame.left(), frame.top()), size));
}

void OnFocusOut(QWidget* widget, std::function<void()> fn) { new FocusOutWatcher(widget, std::move(fn)); }

void OnKey(QWidget* widget, std::initializer_list<int> keys, std::function<void()> fn) {
    new KeyWatcher(widget, keys, std::move(fn));
}

// max must not be negative: left() would then return the whole text, and the handler would set off
// itself without end.
QPlainTextEdit* LimitedTextBox(QWidget* parent, int max) {
    auto* box = new QPlainTextEdit(parent);
    box->setTabChangesFocus(true);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, max] {
        const QString text = box->toPlainText();
        if (text.size() <= max) return;
        // Changes the text again, now within the limit.
        box->setPlainText(text.left(max));
        // setPlainText puts the cursor at the start, where further typing would go.
        box->moveCursor(QTextCursor::End);
    });
    return box;
}

void WidenColumnFor(QTreeView* view, int column, const QStringList& texts) {
    const int margins = 4 * view->style()->pixelMetric(QStyle::PM_HeaderMargin);
    int wanted = 0;
    for (const QString& t : texts)
        wanted = std::max(wanted, view->fontMetrics().horizontalAdvance(t) + margins);
    if (view->columnWidth(column) < wanted) view->setColumnWidth(column, wanted);
}

// The selection is emptied, not put back to what it was, so a call nested inside show leaves the
// outer one without ids too.
void ShowOnSelection(const QList<qint32>& ids, const std::function<void(const QList<qint32>&)>& show) {
    AppState& app = appstate();
    app.SelectedObjectIds = ids;
    // Cleared however the dialog ends, an error included.
    const auto clear = qScopeGuard([&app] { app.SelectedObjectIds.clear(); });
    show(ids);
}

bool ExecThenOwnerToFront(QDialog& dialog) {
    const bool accepted = dialog.exec() == QDialog::Accepted;
    BringOwnerToFront(&dialog);
    return accepted;
}

// False means go on, either because there are ids or because no message was given for having none.
bool SaidNoItems(const QList<qint32>& ids, const NoItemsMessage& noItems, QWidget* parent) {
    if (!ids.isEmpty() || noItems.text.isEmpty()) return false;
    MsgBox(noItems.text, MsgButtons::OK, noItems.icon, QString(), parent);
    return true;
}

}  // namespace klv
