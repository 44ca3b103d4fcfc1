// The compression control's library entry object, loaded by QPluginLoader: it creates the
// control by ProgID. Hosts reach it by name only (CreateInstance) and share no header with it.
#pragma once

#include <QObject>
#include <QString>

class ZlibToolServer : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.klv.ComServer/1.0" FILE "zlibtool.json")

public:
    // A new control owned by the caller, or null for a ProgID this library does not serve.
    Q_INVOKABLE QObject* CreateInstance(const QString& progId);
};

// Registration, as a registering tool calls it: writes or removes the record
// "ProgID → this library's path" in the class store. Return 0 on success.
extern "C" Q_DECL_EXPORT int DllRegisterServer();
extern "C" Q_DECL_EXPORT int DllUnregisterServer();
