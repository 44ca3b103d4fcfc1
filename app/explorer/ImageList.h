// A window's image list: the item icons under their keys and the file-type icons added under
// the key of their extension, and the routine that gives a file its icon key.
#pragma once

// Each window that lists items owns one ImageList for its lifetime; it is the only icon
// cache, so the icon of an extension is looked up once per window. Keys are compared as
// written (".DOC" and ".doc" are two entries).

#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace klv {

// The item icon keys every image list starts with.
namespace iconkey {
inline constexpr const char* Folder = "folder";
inline constexpr const char* OpenFolder = "ofolder";
inline constexpr const char* Cabinet2 = "cab2";
inline constexpr const char* Electronic = "electronic";
inline constexpr const char* Memo = "memo";
inline constexpr const char* Internet = "internet";
inline constexpr const char* Cabinet = "cabinet";
inline constexpr const char* Notes = "notes";
inline constexpr const char* Reminder = "reminder";
inline constexpr const char* ToDo = "todo";
inline constexpr const char* PaperDocs = "paperdocs";
inline constexpr const char* MiscItems = "miscitems";
inline constexpr const char* Lt = "lt";
}  // namespace iconkey

class ImageList {
public:
    // windowName is the name GetFileIconKey serves the list under ("Form1", "frmOptions",
    // "ScanDirs", "frmsearch", "addtofav", "Properties"); any other name, or none, is not served.
    explicit ImageList(const QString& windowName = QString());
    ~ImageList();
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;

    bool contains(const QString& key) const { return icons_.contains(key); }
    // The icon under key; a null icon when there is none.
    QIcon icon(const QString& key) const { return icons_.value(key); }
    void add(const QString& key, const QIcon& icon) { icons_.insert(key, icon); }
    qsizetype count() const { return icons_.size(); }

    // The open list of a served window (name without regard to case); nothing for another name
    // or a window that is not open.
    static ImageList* forWindow(const QString& windowName);

private:
    QString window_;
    QHash<QString, QIcon> icons_;
};

// The icon key of a file: its extension from the last "." on, in the case written; for icon
// and cursor files (".ico", ".cur" in any case) the whole file name; "" for a name without ".".
// Only the file name counts: the path may be in any stored form.
QString FileIconKeyOf(const QString& path);

// The desktop's icon names for files of an icon key (".pdf", "app.ico"): the type's own, then
// its generic one.
QStringList FileTypeIconNames(const QString& key);

// The key a row of an electronic file shows in the window's list: the file's key, its
// file-type icon added to the window's image list the first time the key is met. "electronic"
// for a name without ".", for a window that is not served, and never an error.
QString GetFileIconKey(const QString& path, const QString& windowName);
QString GetFileIconKey(const QString& path, ImageList* list);

}  // namespace klv
