#include "platform/com/ComFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>

#include "platform/com/ComError.h"
#include "platform/com/ComRegistry.h"

namespace klv::com {

namespace {

bool DeclaresProgId(const QJsonObject& meta, const QString& progId) {
    if (meta.value(QStringLiteral("IID")).toString() != QLatin1String(kComServerIid)) return false;
    const QJsonArray ids =
        meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("ProgIDs")).toArray();
    for (const auto& id : ids)
        if (id.toString().compare(progId, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The instance, or null with the reason in `why`.
QObject* CreateFrom(const QString& libraryPath, const QString& progId, QString& why) {
    if (!QFileInfo::exists(libraryPath)) {
        why = QStringLiteral("library not found: ") + libraryPath;
        return nullptr;
    }
    QPluginLoader loader(libraryPath);
    if (!DeclaresProgId(loader.metaData(), progId)) {
        why = QStringLiteral("%1 does not serve %2").arg(libraryPath, progId);
        return nullptr;
    }
    QObject* server = loader.instance();
    if (!server) {
        why = loader.errorString();
        return nullptr;
    }
    QObject* object = nullptr;
    if (!QMetaObject::invokeMethod(server, "CreateInstance", Qt::DirectConnection,
                                   Q_RETURN_ARG(QObject*, object), Q_ARG(QString, progId)) ||
        !object) {
        why = QStringLiteral("%1 did not create %2").arg(libraryPath, progId);
        return nullptr;
    }
    return object;
}

}  // namespace

ComLocations ComLocations::Default() {
    return {ComRegistry::StorePath(), QCoreApplication::applicationDirPath()};
}

ComObject CreateObject(const QString& progId) { return CreateObject(progId, ComLocations::Default()); }

ComObject CreateObject(const QString& progId, const ComLocations& where) {
    QStringList reasons;
    QString why;
    const QString registered = ComRegistry::RegisteredLibrary(progId, where.storePath);
    if (!registered.isEmpty()) {
        if (QObject* object = CreateFrom(registered, progId, why))
            return ComObject(std::unique_ptr<QObject>(object));
        reasons << why;
    }
    if (!where.programDir.isEmpty()) {
        const QFileInfoList files = QDir(where.programDir).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            if (!QLibrary::isLibrary(file.fileName()) || file.absoluteFilePath() == registered) continue;
            if (!DeclaresProgId(QPluginLoader(file.absoluteFilePath()).metaData(), progId)) continue;
            if (QObject* object = CreateFrom(file.absoluteFilePath(), progId, why))
                return ComObject(std::unique_ptr<QObject>(object));
            reasons << why;
        }
    }
    if (reasons.isEmpty()) reasons << QStringLiteral("no library serves ") + progId;
    throw ComError(kErrCannotCreate, QStringLiteral("ActiveX component can't create object"), QString(),
                   reasons.join(QStringLiteral("; ")));
}

}  // namespace klv::com
