// Automatic resizing of the editor's box (module Resize): the box asks the window it lies
// on for the size its document needs with a RequestResizeEvent; a window hooked by a
// ResizeHook hands such a request to the box the hook resizes. Every event, the request
// included, goes on to the window unchanged.
#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>

#include "controls/texteditor/VeTextCtrlGlobal.h"

class QWidget;

namespace vetext {

// The requested rectangle, as edges: the box takes `right` as its width and `bottom` as
// its height, at its present position.
struct ResizeRequest {
    qint32 left = 0;
    qint32 top = 0;
    qint32 right = 0;
    qint32 bottom = 0;
};

class VETEXTCTRL_EXPORT RequestResizeEvent : public QEvent {
public:
    explicit RequestResizeEvent(const ResizeRequest& request);
    static QEvent::Type eventType();
    const ResizeRequest& request() const { return request_; }

private:
    ResizeRequest request_;
};

// One per control: the windows it hooks and the box it resizes belong to that control
// alone, so a second control never moves the first one's box, and the hooks go with it.
class ResizeHook : public QObject {
public:
    explicit ResizeHook(QObject* parent);
    ~ResizeHook() override;

    // Hooking a window twice hooks it once; unhooking a window not hooked does nothing.
    void HookWindow(QObject* window);
    void UnhookWindow(QObject* window);
    void SetEditorWindow(QWidget* box);

protected:
    // ResizeWindowProc: never consumes the event.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QObject>> hooked_;
    QPointer<QWidget> EditorWindow;
};

}  // namespace vetext
