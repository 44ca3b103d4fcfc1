#include "app/shell/MainCaption.h"

#include <QFileInfo>

namespace klv {

QString MainCaptionText(const QString& databasePath, bool readOnly) {
    if (databasePath.isEmpty()) return QStringLiteral("Velmora KLV");
    QString caption = QFileInfo(databasePath).completeBaseName();
    if (readOnly) caption += QStringLiteral(" (Read Only)");
    return caption + QStringLiteral(" - Ledgerly");
}

QString TrayTipText(const QString& databasePath) {
    return QStringLiteral("Velmora KLV: ") +
           (databasePath.isEmpty() ? QString() : QFileInfo(databasePath).completeBaseName());
}

}  // namespace klv
