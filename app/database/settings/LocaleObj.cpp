#include "app/database/settings/LocaleObj.h"

#include <QLocale>
#include <QMutex>

namespace klv {

namespace {

QMutex g_mutex;
bool g_initialised = false;
QString g_short;
QString g_long;
// A lock of its own: the run's formats are read from the locale while g_mutex is held.
QMutex g_localeMutex;
std::optional<QLocale> g_userLocale;

// Qt's long time format may name the time zone ("t"); the user's time format
// in the program's sense has none. Brackets around the zone ("H:mm:ss (t)") and a
// comma before it ("h:mm:ss AP, t") go with it, or "14:30:05 ()" would be shown.
QString withoutTimeZone(const QString& format) {
    QString out;
    bool quoted = false;
    const int n = int(format.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) quoted = !quoted;
        if (quoted || c != QLatin1Char('t')) {
            out += c;
            continue;
        }
        const QChar next = i + 1 < n ? format.at(i + 1) : QChar();
        if ((out.endsWith(QLatin1Char('(')) && next == QLatin1Char(')')) ||
            (out.endsWith(QLatin1Char('[')) && next == QLatin1Char(']'))) {
            out.chop(1);
            ++i;
        }
        if (i + 1 >= n) {
            // The zone ended the format: so does the separator that led to it.
            while (out.endsWith(QLatin1Char(' ')) || out.endsWith(QLatin1Char(','))) out.chop(1);
        }
    }
    return out.simplified();
}

void ensureFormats() {
    if (g_initialised) return;
    LocaleObj locale;
    g_short = locale.GetShortDateFormat();
    g_long = locale.GetLongDateFormat();
    g_initialised = true;
}

}  // namespace

QLocale UserLocale() {
    QMutexLocker lock(&g_localeMutex);
    return g_userLocale ? *g_userLocale : QLocale::system();
}

void SetUserLocale(const std::optional<QLocale>& locale) {
    QMutexLocker lock(&g_localeMutex);
    g_userLocale = locale;
}

QString LocaleObj::GetShortDateFormat() const { return UserLocale().dateFormat(QLocale::ShortFormat); }

QString LocaleObj::GetLongDateFormat() const { return UserLocale().dateFormat(QLocale::LongFormat); }

QString LocaleObj::GetCurrencySymbol() const { return UserLocale().currencySymbol(); }

QString LocaleObj::GetTimeFormat() const {
    return withoutTimeZone(UserLocale().timeFormat(QLocale::LongFormat));
}

QString LocaleObj::GetDateTimeFormat() const {
    return GetShortDateFormat() + QLatin1Char(' ') + GetTimeFormat();
}

QString ShortDateFormat() {
    QMutexLocker lock(&g_mutex);
    ensureFormats();
    return g_short;
}

QString LongDateFormat() {
    QMutexLocker lock(&g_mutex);
    ensureFormats();
    return g_long;
}

void InitDateFormats() {
    QMutexLocker lock(&g_mutex);
    g_initialised = false;
    ensureFormats();
}

void SetDateFormats(const QString& shortFormat, const QString& longFormat) {
    QMutexLocker lock(&g_mutex);
    g_short = shortFormat;
    g_long = longFormat;
    g_initialised = true;
}

QString FormatShortDate(const QDate& date) { return UserLocale().toString(date, ShortDateFormat()); }

QString FormatGeneralDate(const QDateTime& when) {
    if (!when.isValid()) return QString();
    QString text = FormatShortDate(when.date());
    if (when.time() != QTime(0, 0))
        text += QLatin1Char(' ') + UserLocale().toString(when.time(), LocaleObj().GetTimeFormat());
    return text;
}

QString DatePictureToQt(const QString& picture) {
    QString out;
    QString literal;  // letters that must stay letters, quoted together
    auto flushLiteral = [&] {
        if (literal.isEmpty()) return;
        out += QLatin1Char('\'') + literal + QLatin1Char('\'');
        literal.clear();
    };
    const int n = int(picture.size());
    for (int i = 0; i < n;) {
        const QChar c = picture.at(i);
        if (c == QLatin1Char('\'')) {
            // A quoted run is copied as it stands; both notations read '' as a quote.
            flushLiteral();
            int j = i + 1;
            while (j < n) {
                if (picture.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && picture.at(j + 1) == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += picture.mid(i, qMin(j + 1, n) - i);
            if (j >= n) out += QLatin1Char('\'');  // close an unterminated quote
            i = j + 1;
            continue;
        }
        int run = 1;
        while (i + run < n && picture.at(i + run) == c) ++run;
        const char l = c.toLatin1();
        QString token;
        bool known = true;
        switch (l) {
            case 'd':
                token = QString(qMin(run, 4), QLatin1Char('d'));
                break;
            case 'M':
                token = QString(qMin(run, 4), QLatin1Char('M'));
                break;
            case 'y':
                token = run <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
                break;
            case 'g':  // era: none in the calendars the program shows
                break;
            case 'h':
            case 'H':
            case 'm':
            case 's':
                token = QString(qMin(run, 2), c);
                break;
            case 't':
                token = QStringLiteral("AP");
                break;
            default:
                known = false;
        }
        if (known) {
            flushLiteral();
            out += token;
        } else if (c.isLetter()) {
            literal += QString(run, c);
        } else {
            flushLiteral();
            out += QString(run, c);
        }
        i += run;
    }
    flushLiteral();
    return out;
}

}  // namespace klv
