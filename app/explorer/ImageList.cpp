#include "app/explorer/ImageList.h"

#include <QList>
#include <QMimeDatabase>
#include <QMimeType>

namespace klv {

namespace {

QList<ImageList*>& openLists() {
    static QList<ImageList*> lists;
    return lists;
}

const char* const kServedWindows[] = {"Form1",     "frmOptions", "ScanDirs",
                                      "frmsearch", "addtofav",   "Properties"};

bool isServed(const QString& windowName) {
    for (const char* served : kServedWindows) {
        if (windowName.compare(QLatin1String(served), Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// The desktop's icon for each item key, with a second choice where a theme lacks the first.
struct ItemIcon {
    const char* key;
    const char* theme;
    const char* fallback;
};
const ItemIcon kItemIcons[] = {
    {iconkey::Folder, "folder", "inode-directory"},
    {iconkey::OpenFolder, "folder-open", "folder"},
    {iconkey::Cabinet2, "folder-documents", "folder"},
    {iconkey::Electronic, "text-x-generic", "application-x-generic"},
    {iconkey::Memo, "text-x-generic", "x-office-document"},
    {iconkey::Internet, "text-html", "applications-internet"},
    {iconkey::Cabinet, "x-office-address-book", "folder-documents"},
    {iconkey::Notes, "x-office-document", "text-x-generic"},
    {iconkey::Reminder, "x-office-calendar", "appointment-new"},
    {iconkey::ToDo, "emblem-default", "checkbox-checked-symbolic"},
    {iconkey::PaperDocs, "x-office-document-template", "text-x-generic-template"},
    {iconkey::MiscItems, "package-x-generic", "x-package-repository"},
    {iconkey::Lt, "emblem-symbolic-link", "inode-symlink"},
};

QIcon themeIcon(const char* name, const char* fallback) {
    QIcon icon = QIcon::fromTheme(QLatin1String(name));
    if (icon.isNull()) icon = QIcon::fromTheme(QLatin1String(fallback));
    return icon;
}

// The icon the desktop shows for files named like key.
QIcon fileTypeIcon(const QString& key) {
    for (const QString& name : FileTypeIconNames(key)) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull()) return icon;
    }
    return QIcon();
}

}  // namespace

ImageList::ImageList(const QString& windowName) : window_(windowName) {
    for (const ItemIcon& i : kItemIcons) icons_.insert(QLatin1String(i.key), themeIcon(i.theme, i.fallback));
    if (!window_.isEmpty()) openLists().append(this);
}

ImageList::~ImageList() { openLists().removeAll(this); }

ImageList* ImageList::forWindow(const QString& windowName) {
    if (!isServed(windowName)) return nullptr;
    for (ImageList* list : openLists()) {
        if (list->window_.compare(windowName, Qt::CaseInsensitive) == 0) return list;
    }
    return nullptr;
}

QStringList FileTypeIconNames(const QString& key) {
    static const QMimeDatabase mimes;
    // A bare extension reads as a hidden file's name; a name in front makes it an extension.
    const QString name = key.startsWith(QLatin1Char('.')) ? QStringLiteral("file") + key : key;
    const QMimeType type = mimes.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    return {type.iconName(), type.genericIconName()};
}

QString FileIconKeyOf(const QString& path) {
    // Looked at in place: a list of tens of thousands of files asks for each.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QStringView name = QStringView(path).mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return QString();
    const QStringView key = name.mid(dot);
    if (key.compare(QLatin1String(".ico"), Qt::CaseInsensitive) == 0 ||
        key.compare(QLatin1String(".cur"), Qt::CaseInsensitive) == 0)
        return name.toString();
    return key.toString();
}

QString GetFileIconKey(const QString& path, const QString& windowName) {
    return GetFileIconKey(path, ImageList::forWindow(windowName));
}

QString GetFileIconKey(const QString& path, ImageList* list) {
    const QString key = FileIconKeyOf(path);
    if (key.isEmpty() || !list) return QString::fromLatin1(iconkey::Electronic);
    if (list->contains(key)) return key;
    QIcon icon = fileTypeIcon(key);
    // A type the desktop has no picture for still gets its entry, so it is asked about once.
    if (icon.isNull()) icon = list->icon(QString::fromLatin1(iconkey::Electronic));
    list->add(key, icon);
    return key;
}

}  // namespace klv
