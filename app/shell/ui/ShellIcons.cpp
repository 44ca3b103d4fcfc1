#include "app/shell/ui/ShellIcons.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

namespace klv {

namespace {

struct IconChoice {
    const char* theme;
    QStyle::StandardPixmap fallback;
};

const QHash<QString, IconChoice>& toolbarIcons() {
    static const QHash<QString, IconChoice> icons{
        {QStringLiteral("Create"), {"folder-new", QStyle::SP_FileDialogNewFolder}},
        {QStringLiteral("Connect"), {"document-open", QStyle::SP_DialogOpenButton}},
        {QStringLiteral("Register"), {"document-new", QStyle::SP_FileIcon}},
        {QStringLiteral("Cut"), {"edit-cut", QStyle::SP_DialogDiscardButton}},
        {QStringLiteral("Copy"), {"edit-copy", QStyle::SP_FileLinkIcon}},
        {QStringLiteral("Paste"), {"edit-paste", QStyle::SP_DialogApplyButton}},
        {QStringLiteral("Delete"), {"edit-delete", QStyle::SP_TrashIcon}},
        {QStringLiteral("Search"), {"edit-find", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("Migrate"), {"document-send", QStyle::SP_ArrowForward}},
        {QStringLiteral("Archive"), {"document-save", QStyle::SP_DialogSaveButton}},
        {QStringLiteral("Restore"), {"document-revert", QStyle::SP_BrowserReload}},
        {QStringLiteral("Publish"), {"mail-send", QStyle::SP_ArrowUp}},
        {QStringLiteral("Relocate"), {"go-jump", QStyle::SP_FileDialogToParent}},
        {QStringLiteral("Properties"), {"document-properties", QStyle::SP_FileDialogInfoView}},
        {QStringLiteral("Monitor"), {"view-refresh", QStyle::SP_BrowserReload}},
        {QStringLiteral("Favorites"), {"emblem-favorite", QStyle::SP_DirLinkIcon}},
        {QStringLiteral("Advanced Search"), {"edit-find-replace", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("Explorer"), {"system-file-manager", QStyle::SP_DirIcon}},
        {QStringLiteral("Print Report"), {"document-print", QStyle::SP_ComputerIcon}},
        {QStringLiteral("Help"), {"help-contents", QStyle::SP_DialogHelpButton}},
    };
    return icons;
}

QIcon styleIcon(QStyle::StandardPixmap which) {
    QStyle* style = QApplication::style();
    return style ? style->standardIcon(which) : QIcon();
}

}  // namespace

void InstallIconThemeFallback() {
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
}

QIcon ProgramIcon() { return QIcon::fromTheme(QStringLiteral("x-office-address-book"), styleIcon(QStyle::SP_DirIcon)); }

QIcon ToolbarIcon(const QString& key) {
    const auto it = toolbarIcons().constFind(key);
    if (it == toolbarIcons().constEnd()) return styleIcon(QStyle::SP_FileIcon);
    return QIcon::fromTheme(QString::fromLatin1(it->theme), styleIcon(it->fallback));
}

}  // namespace klv
