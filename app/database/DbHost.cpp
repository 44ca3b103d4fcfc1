#include "app/database/DbHost.h"

namespace klv {

DbHost::~DbHost() = default;

namespace {
DbHost& idleHost() {
    static DbHost host;
    return host;
}
DbHost* g_host = nullptr;
}  // namespace

DbHost& dbHost() { return g_host ? *g_host : idleHost(); }

DbHost* installDbHost(DbHost* host) {
    DbHost* previous = g_host;
    g_host = host;
    return previous;
}

}  // namespace klv
