// The user's locale pinned for a scope: a test that reads dates as text means one locale's
// digits and time format, not whatever the machine running it writes.
#pragma once

#include <QLocale>
#include <QString>

#include "app/database/settings/LocaleObj.h"

namespace klvtest {

class PinnedLocale {
public:
    explicit PinnedLocale(const QString& name = QStringLiteral("en_US")) {
        klv::SetUserLocale(QLocale(name));
    }
    // The system's locale and its date patterns again, also for a test that set patterns of its own.
    ~PinnedLocale() {
        klv::SetUserLocale(std::nullopt);
        klv::InitDateFormats();
    }
    PinnedLocale(const PinnedLocale&) = delete;
    PinnedLocale& operator=(const PinnedLocale&) = delete;
};

}  // namespace klvtest
