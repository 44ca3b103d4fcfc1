#include "app/common/ui/DialogKit.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QWidget>

namespace klv {

namespace {

class FocusOutWatcher : public QObject {
public:
    FocusOutWatcher(QWidget* widget, std::function<void()> fn) : QObject(widget), fn_(std::move(fn)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) fn_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> fn_;
};

}  // namespace

QPushButton* CommandButton(QWidget* parent, const char* name, const QString& caption, const QString& tip) {
    auto* b = Named(new QPushButton(caption, parent), name, tip);
    b->setAutoDefault(false);
    return b;
}

void BringOwnerToFront(QWidget* dialog) {
    QWidget* owner = dialog->parentWidget();
    if (!owner) return;
    owner->window()->raise();
    owner->window()->activateWindow();
}

void OnFocusOut(QWidget* widget, std::function<void()> fn) { new FocusOutWatcher(widget, std::move(fn)); }

QPlainTextEdit* LimitedTextBox(QWidget* parent, int max) {
    auto* box = new QPlainTextEdit(parent);
    box->setTabChangesFocus(true);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, max] {
        const QString text = box->toPlainText();
        if (text.size() <= max) return;
        // Changes the text again, now within the limit.
        box->setPlainText(text.left(max));
        box->moveCursor(QTextCursor::End);
    });
    return box;
}

}  // namespace klv
