#pragma once

#include <QObject>
#include <QString>

// The library's entry object, loaded by QPluginLoader: it creates controls by ProgID.
// Hosts reach it by name only (CreateInstance), so they share no header with the control.
class VeDesServer : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.klv.ComServer/1.0" FILE "vedes.json")

public:
    // A new control owned by the caller, or null for a ProgID this library does not serve.
    Q_INVOKABLE QObject* CreateInstance(const QString& progId);
};

// Registration, as a registering tool calls it: writes or removes the record
// "ProgID → this library's path" in the class store (classes.ini in the folder named by
// KLV_CONFIG_DIR, else in the user's config folder). Return 0 on success.
extern "C" Q_DECL_EXPORT int DllRegisterServer();
extern "C" Q_DECL_EXPORT int DllUnregisterServer();
