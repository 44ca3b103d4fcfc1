#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QVariantList>

#include <functional>

namespace klv::com {

// Receives one event (signal) of a component by name, without sharing its header: the
// handler gets the event's arguments as variants. The sink is a child of the component
// and goes with it.
class ComEventSink : public QObject {
public:
    using Handler = std::function<void(const QVariantList&)>;

    // Raises ComError 438 when the component has no such event.
    ComEventSink(QObject* component, const char* event, Handler handler);

    int qt_metacall(QMetaObject::Call call, int id, void** args) override;

private:
    QMetaMethod signal_;
    Handler handler_;
};

// Connects handler to the named event of the component; the sink belongs to it.
ComEventSink* ConnectEvent(QObject* component, const char* event, ComEventSink::Handler handler);

// Installs the host's message pump on a component that offers one (its PumpMessages
// event, raised every few milliseconds during long operations). Components without it
// are left alone. Returns whether it was installed.
bool InstallPumpHook(QObject* component, std::function<void()> pump);

}  // namespace klv::com
