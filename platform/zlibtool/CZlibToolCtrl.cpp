#include "platform/zlibtool/CZlibToolCtrl.h"

#include <QFile>

#include "platform/zlibtool/GzipFile.h"
#include "platform/zlibtool/ZlibToolError.h"

namespace {

constexpr int kDefaultLevel = 6;

// The level a Level text names, or -1 when it names none.
int LevelOf(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return kDefaultLevel;
    bool ok = false;
    const int level = t.toInt(&ok);
    return ok && level >= 0 && level <= 9 ? level : -1;
}

}  // namespace

CZlibToolCtrl::CZlibToolCtrl(QObject* parent)
    : QObject(parent),
      calls_(QString::fromLatin1(zlibtool::kSource), {.busy = zlibtool::kErrBusy,
                                                      .busyMessage = zlibtool::kMsgBusy,
                                                      .other = zlibtool::kErrIo,
                                                      .outOfMemory = zlibtool::kErrOutOfMemory,
                                                      .outOfMemoryMessage = zlibtool::kMsgOutOfMemory}) {}

QVariantMap CZlibToolCtrl::TakeErrorInfo() { return calls_.take(); }

void CZlibToolCtrl::SetInputFile(const QString& path) {
    if (calls_.enter()) inputFile_ = path;
}

void CZlibToolCtrl::SetOutputFile(const QString& path) {
    if (calls_.enter()) outputFile_ = path;
}

void CZlibToolCtrl::SetLevel(const QString& level) {
    calls_.guarded(
        [&] {
            if (LevelOf(level) < 0)
                throw zlibtool::ZlibToolError(zlibtool::kErrPropertyValue, zlibtool::kMsgPropertyValue);
            level_ = level;
            return 0;
        },
        0);
}

qlonglong CZlibToolCtrl::run(bool compress) {
    return calls_.operation(
        [&]() -> qlonglong {
            zlibtool::GzipJob job;
            job.inPath = QFile::encodeName(inputFile_).toStdString();
            job.outPath = QFile::encodeName(outputFile_).toStdString();
            job.level = LevelOf(level_);
            job.pump = [this] { emit PumpMessages(); };
            job.outputCalls = [this](bool at) { emit OutputCalls(at); };
            return compress ? zlibtool::CompressFile(job) : zlibtool::DecompressFile(job);
        },
        0);
}

qlonglong CZlibToolCtrl::Compress() { return run(true); }

qlonglong CZlibToolCtrl::Decompress() { return run(false); }
