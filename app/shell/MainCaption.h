// The main window's caption and the notification-area tip for the current database.
#pragma once

#include <QString>

namespace klv {

// "<base name>[ (Read Only)] - Ledgerly"; the window's own caption "Velmora KLV" while no
// database is current.
QString MainCaptionText(const QString& databasePath, bool readOnly);

// "Velmora KLV: <base name>", nothing after the colon while no database is current.
QString TrayTipText(const QString& databasePath);

}  // namespace klv
