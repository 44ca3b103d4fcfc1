#include "controls/texteditor/Resize.h"

#include <QWidget>

namespace vetext {

RequestResizeEvent::RequestResizeEvent(const ResizeRequest& request)
    : QEvent(eventType()), request_(request) {}

QEvent::Type RequestResizeEvent::eventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

ResizeHook::ResizeHook(QObject* parent) : QObject(parent) {}

ResizeHook::~ResizeHook() {
    for (const QPointer<QObject>& window : hooked_)
        if (window) window->removeEventFilter(this);
}

void ResizeHook::HookWindow(QObject* window) {
    if (!window || hooked_.contains(window)) return;
    window->installEventFilter(this);
    hooked_.append(window);
}

void ResizeHook::UnhookWindow(QObject* window) {
    if (!window || !hooked_.removeAll(window)) return;
    window->removeEventFilter(this);
}

void ResizeHook::SetEditorWindow(QWidget* box) { EditorWindow = box; }

bool ResizeHook::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == RequestResizeEvent::eventType() && EditorWindow) {
        const ResizeRequest& r = static_cast<RequestResizeEvent*>(event)->request();
        EditorWindow->resize(qMax(0, r.right), qMax(0, r.bottom));
        EditorWindow->show();
        EditorWindow->raise();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vetext
