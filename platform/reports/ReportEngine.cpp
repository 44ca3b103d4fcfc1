/*
 * Keeps the process's engine in one unowned pointer that install swaps, and runs a list of jobs in
 * turn, stopping at the first that throws.
 */
#include "platform/reports/ReportEngine.h"

namespace klv {

namespace {
ReportEngine* g_engine = nullptr;
}  // namespace

ReportEngine::~ReportEngine() = default;

void ReportEngine::RunAll(const QList<ReportJob>& jobs) {
    for (const ReportJob& job : jobs) Run(job);
}

ReportEngine* ReportEngine::instance() { return g_engine; }

ReportEngine* ReportEngine::install(ReportEngine* engine) {
    ReportEngine* previous = g_engine;
    g_engine = engine;
    return previous;
}

}  // namespace klv
