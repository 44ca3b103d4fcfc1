// The library's entry object, loaded by QPluginLoader: it creates the editor control by
// ProgID, so hosts that create it by name share no header with it.
#pragma once

#include <QObject>
#include <QString>

class VeTextCtrlServer : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.klv.ComServer/1.0" FILE "vetextctrl.json")

public:
    // A new control without a parent, owned by the caller; null for a ProgID this library
    // does not serve.
    Q_INVOKABLE QObject* CreateInstance(const QString& progId);
};

// Registration, as a registering tool calls it: writes or removes the record
// "ProgID -> this library's path" in the class store. Return 0 on success.
extern "C" Q_DECL_EXPORT int DllRegisterServer();
extern "C" Q_DECL_EXPORT int DllUnregisterServer();
