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

CZlibToolCtrl::CZlibToolCtrl(QObject* parent) : QObject(parent) {}

bool CZlibToolCtrl::enter() {
    errorNumber_ = 0;
    errorDescription_.clear();
    if (!busy_) return true;
    raise(zlibtool::kErrBusy, QString::fromUtf8(zlibtool::kMsgBusy));
    return false;
}

void CZlibToolCtrl::raise(int number, const QString& description) {
    errorNumber_ = number;
    errorDescription_ = description;
}

QVariantMap CZlibToolCtrl::TakeErrorInfo() {
    QVariantMap info;
    if (errorNumber_ != 0) {
        info.insert(QStringLiteral("Number"), errorNumber_);
        info.insert(QStringLiteral("Description"), errorDescription_);
        info.insert(QStringLiteral("Source"), QStringLiteral("ZlibTool"));
    }
    errorNumber_ = 0;
    errorDescription_.clear();
    return info;
}

void CZlibToolCtrl::SetInputFile(const QString& path) {
    if (enter()) inputFile_ = path;
}

void CZlibToolCtrl::SetOutputFile(const QString& path) {
    if (enter()) outputFile_ = path;
}

void CZlibToolCtrl::SetLevel(const QString& level) {
    if (!enter()) return;
    if (LevelOf(level) < 0) {
        raise(zlibtool::kErrPropertyValue, QString::fromUtf8(zlibtool::kMsgPropertyValue));
        return;
    }
    level_ = level;
}

qlonglong CZlibToolCtrl::run(bool compress) {
    if (!enter()) return 0;
    zlibtool::GzipJob job;
    job.inPath = QFile::encodeName(inputFile_).toStdString();
    job.outPath = QFile::encodeName(outputFile_).toStdString();
    job.level = LevelOf(level_);
    job.pump = [this] { emit PumpMessages(); };
    busy_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{busy_};
    try {
        return compress ? zlibtool::CompressFile(job) : zlibtool::DecompressFile(job);
    } catch (const zlibtool::ZlibToolError& e) {
        raise(e.number(), e.description());
    } catch (const std::bad_alloc&) {
        raise(zlibtool::kErrOutOfMemory, QString::fromUtf8(zlibtool::kMsgOutOfMemory));
    } catch (const std::exception& e) {
        raise(zlibtool::kErrIo, QString::fromLocal8Bit(e.what()));
    }
    return 0;
}

qlonglong CZlibToolCtrl::Compress() { return run(true); }

qlonglong CZlibToolCtrl::Decompress() { return run(false); }
