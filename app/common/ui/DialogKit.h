// What every dialog builds its controls with: a control named as the program names it (tests
// find it by that name), a command button, a row of OK and Cancel, the owner brought to the front,
// a dialog shown on items and run modally over its owner, a window placed and grown whole on a screen, a text
// box held to a length, a list column wide enough for its texts, and hooks for a control losing the focus and
// for a key pressed in it. The bottom of the window libraries: it includes no window of the program.
#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <utility>

#include "platform/prompt/Prompt.h"

class QDialog;
class QHBoxLayout;
class QSize;
class QPlainTextEdit;
class QPushButton;
class QTreeView;
class QWidget;

namespace klv {

// Names a control as the dialog's code and tests know it, and gives it its tool tip (none when
// tip is empty).
template <typename W>
W* Named(W* widget, const char* name, const QString& tip = QString()) {
    widget->setObjectName(QLatin1String(name));
    if (!tip.isEmpty()) widget->setToolTip(tip);
    return widget;
}

// A named push button with its tip that is no default button, so Enter in a list or a box does
// not press it.
QPushButton* CommandButton(QWidget* parent, const char* name, const QString& caption,
                           const QString& tip = QString());

// The names, captions and tips of a dialog's OK and Cancel buttons; a dialog names them as its
// code and tests know them (a null name leaves a button unnamed).
struct OkCancelButtons {
    const char* okName = "cmdOK";
    QString okCaption = QStringLiteral("OK");
    QString okTip{};
    const char* cancelName = "cmdCancel";
    QString cancelCaption = QStringLiteral("Cancel");
    QString cancelTip{};
    // OK is the default button: Enter in a box of the dialog presses it.
    bool okDefault = true;
    // OK accepts the dialog; false: the dialog connects OK to a handler of its own.
    bool okAccepts = true;
    // Cancel rejects the dialog; false: the dialog connects Cancel to a handler of its own
    // (Escape and the close box still reject).
    bool cancelRejects = true;
    // Enter presses whichever of the two has the focus (each is an auto-default button); false:
    // Enter on either presses the default button alone.
    bool autoDefault = false;
};
struct OkCancelRow {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    // A stretch, then OK and Cancel: a dialog may put buttons of its own at the left.
    QHBoxLayout* layout = nullptr;
};
// OK and Cancel side by side at the bottom right of parent (a dialog, or a page or frame of one),
// for its layout to take. Cancel (and so Escape) rejects the dialog that parent is in.
OkCancelRow MakeOkCancelRow(QWidget* parent, const OkCancelButtons& buttons = {});

// Brings the window that owns a dialog (the main window, as a rule) to the front.
void BringOwnerToFront(QWidget* dialog);
// Brings the window of widget to the front; nothing for none.
void BringToFront(QWidget* widget);

// Before the first show: sizes the window to its layout and centres it on the available area of
// the screen reference is on (the primary screen when reference is null or hidden).
void CentreOnScreenOf(QWidget* window, const QWidget* reference);
// Before the first show: sizes the window to its layout and centres it on the window of owner,
// inside that screen's available area; on the screen as above when owner is null or hidden.
void CentreOnOwner(QWidget* window, const QWidget* owner);
// After it is shown: moves the window, its frame included, inside its screen's available area
// when the desktop put part of it outside (the top left stays visible when it is too large).
void KeepOnScreen(QWidget* window);
// After it is shown: makes the window at least atLeast (its frame not counted) as far as the
// available area of the screen it is on allows, and moves it as little as needed to keep it,
// frame and all, whole on that screen.
void GrowOnScreen(QWidget* window, const QSize& atLeast);

// Runs fn whenever the widget loses the focus.
void OnFocusOut(QWidget* widget, std::function<void()> fn);
// Runs fn when one of keys is pressed in the widget, which then takes the key: Enter in a list
// opens its row instead of pressing the dialog's default button.
void OnKey(QWidget* widget, std::initializer_list<int> keys, std::function<void()> fn);

// A multi-line box that holds at most max characters: typing or pasting beyond is cut off.
QPlainTextEdit* LimitedTextBox(QWidget* parent, int max);

// Widens a column of view, when it is narrower, to show the longest of texts whole in the view's
// font, with the room a cell takes around its text.
void WidenColumnFor(QTreeView* view, int column, const QStringList& texts);

// Shows a dialog on the items chosen for it: AppState::SelectedObjectIds names them while it is
// shown (the dialog and the windows it opens read them there), and none once show returns.
void ShowOnSelection(const QList<qint32>& ids, const std::function<void(const QList<qint32>&)>& show);

// Runs dialog modally, then brings its owner back to the front (the desktop may leave it behind
// another window). True when the dialog was accepted.
bool ExecThenOwnerToFront(QDialog& dialog);

// What a dialog on items says over its owner, in place of showing, when it is given none.
struct NoItemsMessage {
    QString text;  // empty: the dialog shows with none too
    MsgIcon icon = MsgIcon::Information;
};
// With no ids and a message for that, says it over parent: true then.
bool SaidNoItems(const QList<qint32>& ids, const NoItemsMessage& noItems, QWidget* parent);

// Shows the dialog D on ids, made of args and then parent, as ExecThenOwnerToFront does; with no
// ids it says noItems over parent instead and makes none. True when the dialog was accepted.
template <typename D, typename... Args>
bool ShowDialogOn(const QList<qint32>& ids, QWidget* parent, const NoItemsMessage& noItems, Args&&... args) {
    if (SaidNoItems(ids, noItems, parent)) return false;
    D dialog(std::forward<Args>(args)..., parent);
    return ExecThenOwnerToFront(dialog);
}

}  // namespace klv
