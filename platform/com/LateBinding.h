#pragma once

#include <QObject>
#include <QVariant>
#include <QVariantList>

namespace klv::com {

// Late binding by name over the meta-object system, as a script client uses a COM
// object: member names compare without case; arguments are converted to the member's
// parameter types. A member that does not exist raises 438, a wrong argument count 450,
// an argument that cannot be converted 13. After each access the component's recorded
// error (its TakeErrorInfo(), when it has one) is raised as a ComError.
QVariant GetProperty(QObject* obj, const char* name);
void SetProperty(QObject* obj, const char* name, const QVariant& value);
// An indexed property is a pair of methods: Name(index...) reads it (a Call) and
// SetName(index..., value) writes it; this assigns it by its name. With no index it is
// the plain property put above.
void SetProperty(QObject* obj, const char* name, const QVariantList& index, const QVariant& value);
QVariant Call(QObject* obj, const char* method, const QVariantList& args = {});

// The default member, used where a script reads or assigns the object itself: the
// property the component names with Q_CLASSINFO("DefaultProperty", ...). A component
// that names none raises 438.
QVariant GetDefault(QObject* obj);
void SetDefault(QObject* obj, const QVariant& value);

// Raises the error the component recorded for its last member, if any.
void RaiseComponentError(QObject* obj);

}  // namespace klv::com
