// The user's regional formats, and the run's date patterns. Every date the program
// shows or reads as text uses Qt's pattern language (QLocale/QDateTime::toString);
// a date picture in the system's other notation is translated once with
// DatePictureToQt().
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

namespace klv {

// The locale the formats are read from and dates are written in: the system's, unless
// another was set (tests pin one, so no check depends on the machine's locale).
QLocale UserLocale();
// Sets the locale read instead of the system's; nullopt restores the system's. The run's
// date patterns are read again only by InitDateFormats().
void SetUserLocale(const std::optional<QLocale>& locale);

class LocaleObj {
public:
    QString GetShortDateFormat() const;
    QString GetLongDateFormat() const;
    QString GetCurrencySymbol() const;
    QString GetTimeFormat() const;
    // The short date format, one blank and the time format.
    QString GetDateTimeFormat() const;
};

// The run's date patterns, read once (at start-up, or on first use) from LocaleObj
// and kept for the whole run.
QString ShortDateFormat();
QString LongDateFormat();
// Reads the formats afresh from the user's locale (start-up calls it once).
void InitDateFormats();
// Sets the run's formats (tests).
void SetDateFormats(const QString& shortFormat, const QString& longFormat);

// A date written as text in the run's short date format.
QString FormatShortDate(const QDate& date);
// The general date form: the short date, and the time when it is not midnight.
QString FormatGeneralDate(const QDateTime& when);

// Translates a date or time picture of the other notation ("dd/MM/yyyy",
// "h:mm tt", "dddd, MMMM d, yyyy", quoted 'text') into Qt's pattern language.
QString DatePictureToQt(const QString& picture);

}  // namespace klv
