#pragma once

#include <QObject>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace klv::com {

// A component instance created by ProgID, owned by the caller and released when the
// handle goes; members are reached by name (see LateBinding.h).
class ComObject {
public:
    ComObject() = default;
    explicit ComObject(std::unique_ptr<QObject> object) : object_(std::move(object)) {}

    QObject* get() const { return object_.get(); }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() { object_.reset(); }

    QVariant Get(const char* name) const;
    void Set(const char* name, const QVariant& value);
    // An indexed property put, e.g. Set("Buf", {index}, value).
    void Set(const char* name, const QVariantList& index, const QVariant& value);
    QVariant Call(const char* method, const QVariantList& args = {});

private:
    std::unique_ptr<QObject> object_;
};

}  // namespace klv::com
