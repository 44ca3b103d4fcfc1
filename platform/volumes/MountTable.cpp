#include "platform/volumes/MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace klv::mounttable {

namespace {

// The mount table writes space, tab, newline and backslash as three octal digits.
QString decodeOctal(const QByteArray& field) {
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            out.append(char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
            continue;
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

// udev writes unsafe characters of a label as "\xHH".
QString decodeHex(const QString& name) {
    QByteArray in = QFile::encodeName(name);
    QByteArray out;
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
            bool ok = false;
            const int code = in.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(in[i]);
    }
    return QString::fromUtf8(out);
}

// udev's folders of links named for what they lead to, by the device each leads to.
QHash<QString, QString> namesByDevice(const QString& folder) {
    QHash<QString, QString> out;
    const QFileInfoList links = QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& link : links) {
        const QString target = link.canonicalFilePath();
        if (!target.isEmpty()) out.insert(target, decodeHex(link.fileName()));
    }
    return out;
}

bool isOneOf(const QString& s, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (s == QLatin1String(n)) return true;
    return false;
}

}  // namespace

QList<Entry> ParseMountInfo(const QByteArray& text) {
    QList<Entry> out;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // id parent dev root point options [optional...] - type source super
        const int dash = f.indexOf("-", 6);
        if (f.size() < 10 || dash < 0 || dash + 2 >= f.size()) continue;
        Entry e;
        e.root = decodeOctal(f[4]);
        e.fsType = decodeOctal(f[dash + 1]);
        e.source = decodeOctal(f[dash + 2]);
        if (!e.root.startsWith(QLatin1Char('/'))) continue;
        out << e;
    }
    return out;
}

DriveType Classify(const QString& fsType, const QString& device, const QString& root, bool removableFlag) {
    if (isOneOf(fsType, {"iso9660", "udf"}) || device.startsWith(QLatin1String("/dev/sr")))
        return DriveType::CDRom;
    if (isOneOf(fsType,
                {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "davfs", "fuse.davfs"}))
        return DriveType::Network;
    if (isOneOf(fsType, {"tmpfs", "ramfs"})) return DriveType::RamDisk;
    if (device.startsWith(QLatin1String("/dev/"))) {
        if (removableFlag || volumes::IsUnder(root, QStringLiteral("/media")) ||
            volumes::IsUnder(root, QStringLiteral("/run/media")))
            return DriveType::Removable;
        return DriveType::Fixed;
    }
    return DriveType::Unknown;
}

bool ParseShareSource(const QString& fsType, const QString& source, Volume* v) {
    if (isOneOf(fsType, {"cifs", "smb3", "smbfs"})) {
        if (!source.startsWith(QLatin1String("//"))) return false;
        const QString rest = source.mid(2);
        const int slash = rest.indexOf(QLatin1Char('/'));
        if (slash <= 0) return false;
        // A share path that climbs above the server's root, or names no share, is none.
        const auto path = volumes::CleanRemotePath(rest.mid(slash));
        if (!path || *path == QLatin1String("/")) return false;
        v->scheme = QStringLiteral("smb");
        v->server = rest.left(slash);
        v->remotePath = *path;
        return true;
    }
    if (isOneOf(fsType, {"nfs", "nfs4"})) {
        int colon = -1;
        QString server;
        if (source.startsWith(QLatin1Char('['))) {
            const int close = source.indexOf(QLatin1Char(']'));
            if (close < 0 || source.mid(close + 1, 1) != QLatin1String(":")) return false;
            server = source.mid(1, close - 1);
            colon = close + 1;
        } else {
            colon = source.indexOf(QLatin1Char(':'));
            server = source.left(colon);
        }
        if (colon <= 0 || server.isEmpty()) return false;
        if (!source.mid(colon + 1).startsWith(QLatin1Char('/'))) return false;
        const auto path = volumes::CleanRemotePath(source.mid(colon + 1));
        if (!path) return false;
        v->scheme = QStringLiteral("nfs");
        v->server = server;
        v->remotePath = *path;
        return true;
    }
    return false;
}

bool RemovableFlag(const QString& device, const QString& sysBlock) {
    if (!device.startsWith(QLatin1String("/dev/"))) return false;
    const QString node = QFileInfo(device).canonicalFilePath();
    const QString name = QFileInfo(node.isEmpty() ? device : node).fileName();
    const QString dir = QFileInfo(sysBlock + QLatin1Char('/') + name).canonicalFilePath();
    if (dir.isEmpty()) return false;
    // A partition keeps no flag of its own; its disk is the folder above it.
    for (const QString& flag : {dir + QStringLiteral("/removable"), dir + QStringLiteral("/../removable")}) {
        QFile f(flag);
        if (f.open(QIODevice::ReadOnly)) return f.readAll().trimmed() == "1";
    }
    return false;
}

QHash<QString, QString> LabelsByDevice(const QString& byLabel) { return namesByDevice(byLabel); }

QHash<QString, QString> UuidsByDevice(const QString& byUuid) { return namesByDevice(byUuid); }

}  // namespace klv::mounttable
