#include "platform/com/LateBinding.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QVariantMap>

#include <vector>

#include "platform/com/ComError.h"
#include "platform/com/MemberGuard.h"

namespace klv::com {

namespace {

void RequireObject(QObject* obj) {
    if (!obj)
        throw ComError(kErrObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
}

[[noreturn]] void NoSuchMember(const char* name) {
    throw ComError(kErrNoSuchMember, QStringLiteral("Object doesn't support this property or method"),
                   QString(), QString::fromLatin1(name));
}

QMetaProperty FindProperty(QObject* obj, const char* name) {
    const QMetaObject* mo = obj->metaObject();
    // Skip QObject's own objectName: it is not part of any component's interface.
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (qstricmp(p.name(), name) == 0) return p;
    }
    NoSuchMember(name);
}

QByteArray DefaultMember(QObject* obj) {
    const QMetaObject* mo = obj->metaObject();
    const int i = mo->indexOfClassInfo("DefaultProperty");
    if (i < 0) NoSuchMember("(default)");
    return QByteArray(mo->classInfo(i).value());
}

QVariant Converted(const QVariant& value, QMetaType type) {
    // A variant member takes the value as it comes, as a script's Variant does.
    if (value.metaType() == type || type == QMetaType::fromType<QVariant>()) return value;
    QVariant v = value;
    if (!v.convert(type))
        throw ComError(
            kErrTypeMismatch, QStringLiteral("Type mismatch"), QString(),
            QStringLiteral("%1 to %2").arg(QLatin1String(value.typeName()), QLatin1String(type.name())));
    return v;
}

// Calls the public method `method` that takes args.size() arguments; errors name `member`,
// the name the caller used.
QVariant Invoke(QObject* obj, const QByteArray& method, const QVariantList& args, const char* member) {
    const QMetaObject* mo = obj->metaObject();
    bool named = false;
    QMetaMethod target;
    for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.access() != QMetaMethod::Public ||
            (m.methodType() != QMetaMethod::Method && m.methodType() != QMetaMethod::Slot))
            continue;
        if (qstricmp(m.name().constData(), method.constData()) != 0) continue;
        named = true;
        if (m.parameterCount() == args.size()) {
            target = m;
            break;
        }
    }
    if (!named) NoSuchMember(member);
    if (!target.isValid())
        throw ComError(kErrWrongArguments,
                       QStringLiteral("Wrong number of arguments or invalid property assignment"), QString(),
                       QString::fromLatin1(member));

    std::vector<QVariant> values;
    values.reserve(static_cast<std::size_t>(args.size()));
    for (int i = 0; i < args.size(); ++i) values.push_back(Converted(args[i], target.parameterMetaType(i)));
    QVariant result;
    if (target.returnMetaType().id() != QMetaType::Void) result = QVariant(target.returnMetaType());

    std::vector<void*> argv;
    argv.push_back(result.isValid() ? result.data() : nullptr);
    for (QVariant& v : values) argv.push_back(v.data());
    QMetaObject::metacall(obj, QMetaObject::InvokeMetaMethod, target.methodIndex(), argv.data());
    RaiseComponentError(obj);
    return result;
}

}  // namespace

void RaiseComponentError(QObject* obj) {
    if (!obj || obj->metaObject()->indexOfMethod("TakeErrorInfo()") < 0) return;
    QVariantMap info;
    QMetaObject::invokeMethod(obj, "TakeErrorInfo", Qt::DirectConnection, Q_RETURN_ARG(QVariantMap, info));
    if (info.isEmpty()) return;
    throw ComError(info.value(kErrorInfoNumber).toInt(), info.value(kErrorInfoDescription).toString(),
                   info.value(kErrorInfoSource).toString());
}

QVariant GetProperty(QObject* obj, const char* name) {
    RequireObject(obj);
    const QMetaProperty p = FindProperty(obj, name);
    if (!p.isReadable()) NoSuchMember(name);
    QVariant value = p.read(obj);
    RaiseComponentError(obj);
    return value;
}

void SetProperty(QObject* obj, const char* name, const QVariant& value) {
    RequireObject(obj);
    const QMetaProperty p = FindProperty(obj, name);
    if (!p.isWritable()) NoSuchMember(name);
    p.write(obj, Converted(value, p.metaType()));
    RaiseComponentError(obj);
}

QVariant GetDefault(QObject* obj) {
    RequireObject(obj);
    return GetProperty(obj, DefaultMember(obj).constData());
}

void SetDefault(QObject* obj, const QVariant& value) {
    RequireObject(obj);
    SetProperty(obj, DefaultMember(obj).constData(), value);
}

void SetProperty(QObject* obj, const char* name, const QVariantList& index, const QVariant& value) {
    if (index.isEmpty()) return SetProperty(obj, name, value);
    RequireObject(obj);
    QVariantList args = index;
    args << value;
    Invoke(obj, QByteArrayLiteral("Set") + name, args, name);
}

QVariant Call(QObject* obj, const char* method, const QVariantList& args) {
    RequireObject(obj);
    return Invoke(obj, method, args, method);
}

}  // namespace klv::com
