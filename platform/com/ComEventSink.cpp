#include "platform/com/ComEventSink.h"

#include <QMetaMethod>

#include "platform/com/ComError.h"

namespace klv::com {

namespace {

QMetaMethod FindSignal(QObject* component, const char* event) {
    const QMetaObject* mo = component->metaObject();
    for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() == QMetaMethod::Signal && qstricmp(m.name().constData(), event) == 0) return m;
    }
    return QMetaMethod();
}

}  // namespace

ComEventSink::ComEventSink(QObject* component, const char* event, Handler handler)
    : QObject(component), handler_(std::move(handler)) {
    signal_ = FindSignal(component, event);
    if (!signal_.isValid())
        throw ComError(kErrNoSuchMember, QStringLiteral("Object doesn't support this property or method"),
                       QString(), QString::fromLatin1(event));
    // Our one dynamic slot sits right after QObject's methods; qt_metacall serves it.
    QMetaObject::connect(component, signal_.methodIndex(), this, QObject::staticMetaObject.methodCount(),
                         Qt::DirectConnection, nullptr);
}

int ComEventSink::qt_metacall(QMetaObject::Call call, int id, void** args) {
    id = QObject::qt_metacall(call, id, args);
    if (id < 0) return id;
    if (call == QMetaObject::InvokeMetaMethod) {
        if (id == 0 && handler_) {
            QVariantList values;
            for (int i = 0; i < signal_.parameterCount(); ++i)
                values << QVariant(signal_.parameterMetaType(i), args[i + 1]);
            handler_(values);
        }
        --id;
    }
    return id;
}

ComEventSink* ConnectEvent(QObject* component, const char* event, ComEventSink::Handler handler) {
    if (!component)
        throw ComError(kErrObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    return new ComEventSink(component, event, std::move(handler));
}

bool InstallPumpHook(QObject* component, std::function<void()> pump) {
    if (!component || !FindSignal(component, "PumpMessages").isValid()) return false;
    ConnectEvent(component, "PumpMessages", [pump = std::move(pump)](const QVariantList&) { pump(); });
    return true;
}

}  // namespace klv::com
