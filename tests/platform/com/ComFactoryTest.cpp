// Creating components by ProgID: the program folder, the class store, and every way it fails.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include "platform/com/ComError.h"
#include "platform/com/ComFactory.h"
#include "platform/com/ComRegistry.h"

namespace {

using namespace klv::com;

const QString kProgId = QStringLiteral("VEDES.VeDesCtrl.1");

QString BuiltLibrary() { return QCoreApplication::applicationDirPath() + QStringLiteral("/libvedes.so"); }

// A shared library that is present wherever the tests run and is no component: the Qt
// Core library this process runs on.
QString QtCoreLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&qVersion), &info) == 0 || !info.dli_fname) return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath();
}

// The error CreateObject raises, or 0 with the object deleted.
ComError CreateError(const QString& progId, const ComLocations& where) {
    try {
        CreateObject(progId, where);
    } catch (const ComError& e) {
        return e;
    }
    return ComError(0, QString());
}

class ComFactoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid() && emptyProgramDir_.isValid()); }

    // A class store of our own holding one record.
    ComLocations storeWith(const QString& progId, const QString& library) {
        const QString store = dir_.filePath(QStringLiteral("classes.ini"));
        QSettings settings(store, QSettings::IniFormat);
        settings.setValue(progId + QStringLiteral("/Library"), library);
        settings.sync();
        return {store, emptyProgramDir_.path()};
    }

    QTemporaryDir dir_;
    QTemporaryDir emptyProgramDir_;
};

TEST_F(ComFactoryTest, CreatesIndependentInstancesFromTheProgramFolder) {
    ComObject a = CreateObject(kProgId);
    ComObject b = CreateObject(QStringLiteral("vedes.vedesctrl.1"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    a.Set("InFile", QStringLiteral("a.txt"));
    EXPECT_EQ(b.Get("InFile").toString(), QString());
    EXPECT_EQ(a.Get("InFile").toString(), QStringLiteral("a.txt"));
}

TEST_F(ComFactoryTest, RegisteredLibraryServesWhenTheProgramFolderHasNone) {
    const ComLocations where{ComRegistry::StorePath(), emptyProgramDir_.path()};
    ASSERT_EQ(CreateError(kProgId, where).number(), 429);

    ComRegistry::RegisterServer(BuiltLibrary());
    EXPECT_EQ(ComRegistry::RegisteredLibrary(QStringLiteral("vedes.VEDESCTRL.1")),
              QFileInfo(BuiltLibrary()).absoluteFilePath());
    ComObject ctrl = CreateObject(kProgId, where);
    ASSERT_TRUE(ctrl);
    ctrl.Set("DesKey", QStringLiteral("$password"));
    EXPECT_EQ(ctrl.Get("DesKey").toString(), QStringLiteral("$password"));

    ComRegistry::UnregisterServer(BuiltLibrary());
    EXPECT_EQ(ComRegistry::RegisteredLibrary(kProgId), QString());
    EXPECT_EQ(CreateError(kProgId, where).number(), 429);
}

TEST_F(ComFactoryTest, FailuresRaise429WithTheReason) {
    QFile junk(dir_.filePath(QStringLiteral("libjunk.so")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();

    struct Case {
        const char* label;
        QString progId;
        QString registered;  // empty: no record
        const char* reasonPart;
    };
    const Case cases[] = {
        {"unknown ProgID", QStringLiteral("Nobody.Nothing.1"), QString(), "no library serves"},
        {"missing library", kProgId, dir_.filePath(QStringLiteral("gone/libvedes.so")), "not found"},
        {"not a library", kProgId, junk.fileName(), "does not serve"},
        {"a library that is no component", kProgId, QtCoreLibrary(), "does not serve"},
        {"a component that serves other ProgIDs", QStringLiteral("Other.Ctrl.1"), BuiltLibrary(),
         "does not serve"},
        {"a plugin of another interface", QStringLiteral("Klv.ForeignPlugin.1"),
         QStringLiteral(KLV_FOREIGN_PLUGIN), "does not serve"},
        {"a server that creates nothing", QStringLiteral("Klv.NullServer.1"), QStringLiteral(KLV_NULL_SERVER),
         "did not create"},
    };
    ASSERT_TRUE(QFile::exists(QtCoreLibrary())) << QtCoreLibrary().toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ComLocations where = c.registered.isEmpty() ? ComLocations{QString(), emptyProgramDir_.path()}
                                                          : storeWith(c.progId, c.registered);
        const ComError e = CreateError(c.progId, where);
        EXPECT_EQ(e.number(), 429);
        EXPECT_EQ(e.description(), QStringLiteral("ActiveX component can't create object"));
        EXPECT_TRUE(e.detail().contains(QLatin1String(c.reasonPart))) << e.detail().toStdString();
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(e.detail())) << "logs see the reason";
    }
}

TEST_F(ComFactoryTest, ProgramFolderServesWhenTheRecordIsStale) {
    const ComLocations stale = storeWith(kProgId, dir_.filePath(QStringLiteral("moved/libvedes.so")));
    ComObject ctrl = CreateObject(kProgId, {stale.storePath, QCoreApplication::applicationDirPath()});
    EXPECT_TRUE(ctrl);
}

TEST_F(ComFactoryTest, RegistrationThatFailsInTheLibraryRaises429) {
    // The class store cannot be written where a file stands in place of its folder.
    QFile blocker(dir_.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray saved = qgetenv("KLV_CONFIG_DIR");
    qputenv("KLV_CONFIG_DIR", QFile::encodeName(dir_.filePath(QStringLiteral("file/config"))));
    int number = 0;
    QString detail;
    try {
        ComRegistry::RegisterServer(BuiltLibrary());
    } catch (const ComError& e) {
        number = e.number();
        detail = e.detail();
    }
    qputenv("KLV_CONFIG_DIR", saved);
    EXPECT_EQ(number, 429);
    EXPECT_TRUE(detail.contains(QLatin1String("DllRegisterServer failed"))) << detail.toStdString();
}

TEST_F(ComFactoryTest, RegisteringAMissingLibraryFails) {
    try {
        ComRegistry::RegisterServer(dir_.filePath(QStringLiteral("libnothing.so")));
        FAIL() << "registered";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), 429);
    }
}

}  // namespace
