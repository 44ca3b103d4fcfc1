#include "app/storage/layers/LayerComponents.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <stdexcept>

#include "app/storage/files/WatchedRead.h"
#include "platform/com/ComEventSink.h"
#include "platform/com/ComFactory.h"

namespace klv {

namespace {

ComponentFactory& factory() {
    static ComponentFactory f;
    return f;
}

}  // namespace

com::ComObject CreateLayerComponent(const QString& progId) {
    com::ComObject object = factory() ? factory()(progId) : com::CreateObject(progId);
    com::InstallPumpHook(object.get(), [] {
        // On a reading thread the pump says the work still moves, and ends it between two chunks
        // once it was asked to end (the window's Cancel) or given up; the window is pumped by the
        // thread that waits for it.
        if (OnReadingThread()) {
            NoteReadProgress();
            if (ReadEndAsked()) throw std::runtime_error("The operation was cancelled.");
        } else if (QCoreApplication::instance()) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    });
    // Its calls on its output are the writing of what a watched work names so (ComponentOutputIs).
    if (object.get()->metaObject()->indexOfSignal("OutputCalls(bool)") >= 0)
        com::ConnectEvent(object.get(), "OutputCalls",
                          [](const QVariantList& at) { ComponentAtOutput(at.value(0).toBool()); });
    return object;
}

qint64 RunLayerComponent(const QString& progId,
                         std::initializer_list<std::pair<const char*, QVariant>> properties,
                         const char* member) {
    com::ComObject component = CreateLayerComponent(progId);
    for (const auto& [name, value] : properties) component.Set(name, value);
    return component.Call(member).toLongLong();
}

ScopedComponentFactory::ScopedComponentFactory(ComponentFactory f) : previous_(std::move(factory())) {
    factory() = std::move(f);
}

ScopedComponentFactory::~ScopedComponentFactory() { factory() = std::move(previous_); }

}  // namespace klv
