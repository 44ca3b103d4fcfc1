/*
 * Chooses between two icons by key and keeps each in a hash that lives for the run, so the theme
 * is asked once per kind.
 */
#include "app/shell/reminders/ui/ReminderIcons.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

namespace klv {

namespace {

QIcon themed(const char* name, const char* symbolic, QStyle::StandardPixmap fallback) {
    QStyle* style = QApplication::style();
    const QIcon last = style ? style->standardIcon(fallback) : QIcon();
    // The choices nest: the named theme icon, then its symbolic form, then the style's own
    // standard picture.
    return QIcon::fromTheme(QString::fromLatin1(name), QIcon::fromTheme(QString::fromLatin1(symbolic), last));
}

}  // namespace

QIcon ReminderIcon(const QString& key) {
    static QHash<QString, QIcon> icons;
    const bool todo = key == QLatin1String("todocap") || key == QLatin1String("Todo");
    const QString kind = todo ? QStringLiteral("todo") : QStringLiteral("reminder");
    auto it = icons.find(kind);
    if (it == icons.end()) {
        it = icons.insert(kind, todo ? themed("task-due", "task-due-symbolic", QStyle::SP_DialogApplyButton)
                                     : themed("alarm", "alarm-symbolic", QStyle::SP_MessageBoxInformation));
    }
    return *it;
}

}  // namespace klv
