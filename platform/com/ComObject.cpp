#include "platform/com/ComObject.h"

#include "platform/com/LateBinding.h"

namespace klv::com {

QVariant ComObject::Get(const char* name) const { return GetProperty(object_.get(), name); }

void ComObject::Set(const char* name, const QVariant& value) { SetProperty(object_.get(), name, value); }

void ComObject::Set(const char* name, const QVariantList& index, const QVariant& value) {
    SetProperty(object_.get(), name, index, value);
}

QVariant ComObject::Call(const char* method, const QVariantList& args) {
    return klv::com::Call(object_.get(), method, args);
}

}  // namespace klv::com
