#include "app/archive/RunMedia.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "platform/error/NumberedError.h"
#include "platform/fso/Fso.h"
#include "platform/volumes/Volumes.h"

namespace klv {

namespace {

bool deviceOf(const QString& path, dev_t& dev) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    dev = st.st_dev;
    return true;
}

}  // namespace

const RunMedia::Medium* RunMedia::noted(const QString& folder) const {
    const QString clean = QDir::cleanPath(folder);
    const Medium* best = nullptr;
    for (const Medium& m : media_)
        if (volumes::IsUnder(clean, m.root) && (!best || m.root.size() > best->root.size())) best = &m;
    return best;
}

void RunMedia::note(const QString& folder) {
    if (folder.isEmpty() || noted(folder)) return;
    const std::optional<Volume> volume = volumes::VolumeOf(QDir::cleanPath(folder));
    if (!volume) return;
    Medium m;
    m.root = volume->root;
    m.device = volume->device;
    m.fsType = volume->fsType;
    if (!deviceOf(m.root, m.dev)) return;
    media_ << m;
}

QString RunMedia::check(const QString& folder) {
    const Medium* m = noted(folder);
    if (!m) {
        note(folder);
        return QString();
    }
    const QString gone = m->root + QStringLiteral(
                                       " is no longer the medium this run began on: it was removed "
                                       "or replaced. The run stops.");
    // The kernel's word first: it is never held from an earlier look.
    dev_t dev = 0;
    if (!deviceOf(m->root, dev) || dev != m->dev) return gone;
    const std::optional<Volume> volume = volumes::VolumeOf(QDir::cleanPath(folder));
    if (!volume || volume->root != m->root || volume->device != m->device || volume->fsType != m->fsType ||
        !volumes::IsReady(*volume))
        return gone;
    return QString();
}

void RunMedia::require(const QString& folder) {
    if (const QString why = check(folder); !why.isEmpty())
        throw NumberedError(fsoerr::DeviceUnavailable, why);
}

}  // namespace klv
