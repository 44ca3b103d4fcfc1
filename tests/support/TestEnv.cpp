#include "support/TestEnv.h"

namespace klvtest {

namespace {
QString g_configDir;
}

TestEnv::TestEnv() {
    g_configDir = dir_.path();
    qputenv("KLV_CONFIG_DIR", g_configDir.toLocal8Bit());
}

TestEnv::~TestEnv() { g_configDir.clear(); }

QString TestEnv::configDir() { return g_configDir; }

QString dataDir() {
#ifdef KLV_TEST_DATA
    return QStringLiteral(KLV_TEST_DATA);
#else
    return QString();
#endif
}

}  // namespace klvtest
