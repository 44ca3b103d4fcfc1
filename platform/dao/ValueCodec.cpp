#include "platform/dao/ValueCodec.h"

#include <sqlite3.h>

#include <QLocale>
#include <QTimeZone>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/dao/DaoError.h"
#include "platform/dao/JetErrors.h"
#include "platform/dao/JetText.h"

namespace dao::codec {

namespace {

[[noreturn]] void mismatch() {
    throw DaoError(jet::TypeMismatch, QStringLiteral("Data type mismatch in criteria expression."));
}
[[noreturn]] void conversion() {
    throw DaoError(jet::ConversionError, QStringLiteral("Data type conversion error."));
}

void bindText(sqlite3_stmt* stmt, int index, const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    sqlite3_bind_text(stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

bool toInteger(const QVariant& v, qint64& out) {
    bool ok = false;
    switch (v.typeId()) {
        case QMetaType::Bool:
            out = v.toBool() ? -1 : 0;  // the engine's True is -1
            return true;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            if (d < -9.2e18 || d > 9.2e18) return false;
            out = static_cast<qint64>(d < 0 ? d - 0.5 : d + 0.5);  // round like the engine
            return true;
        }
        case QMetaType::QString: {
            const QString s = v.toString().trimmed();
            out = s.toLongLong(&ok);
            if (!ok) {
                const double d = s.toDouble(&ok);
                if (ok) out = static_cast<qint64>(d < 0 ? d - 0.5 : d + 0.5);
            }
            return ok;
        }
        default:
            out = v.toLongLong(&ok);
            return ok;
    }
}

}  // namespace

namespace {

// The system time zone, read once. Dates built in it are local times, made without the C library's
// mktime, which stats the zone file on every call.
QTimeZone& zoneSetting() {
    static QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}
const QTimeZone& systemZone() { return zoneSetting(); }

// Bumped when the zone changes, so texts read in the old one are read again.
int zoneGeneration = 0;

QDateTime localDateTime(const QDate& d, const QTime& t) {
    const QTimeZone& zone = systemZone();
    QDateTime dt = zone.isValid() ? QDateTime(d, t, zone) : QDateTime(d, t);
    if (dt.isValid() || !d.isValid() || !t.isValid()) return dt;
    // A wall time that a daylight-saving change skips (in some zones the whole first hour of the
    // day): it is read with the offset in force before the change, so it lands just after it.
    const qint64 wall = QDateTime(d, t, Qt::UTC).toSecsSinceEpoch();
    const QDateTime dayBefore = QDateTime::fromSecsSinceEpoch(wall - 86400, Qt::UTC);
    if (zone.isValid()) return QDateTime::fromSecsSinceEpoch(wall - zone.offsetFromUtc(dayBefore), zone);
    return QDateTime::fromSecsSinceEpoch(wall - dayBefore.toLocalTime().offsetFromUtc());
}

}  // namespace

void setTimeZone(const QTimeZone& zone) {
    zoneSetting() = zone.isValid() ? zone : QTimeZone::systemTimeZone();
    ++zoneGeneration;
}

QDate withYearWindow(const QDate& d) {
    // Qt reads "yy" as 1900-1999; the engine reads 00-29 as 2000-2029.
    return d.isValid() && d.year() >= 1900 && d.year() <= 1929 ? d.addYears(100) : d;
}

QString dateToText(const QDateTime& dt) {
    QDateTime local = dt;
    if (dt.timeSpec() != Qt::LocalTime && !(dt.timeSpec() == Qt::TimeZone && dt.timeZone() == systemZone())) {
        local = systemZone().isValid() ? dt.toTimeZone(systemZone()) : dt.toLocalTime();
    }
    const QDate d = local.date();
    const QTime t = local.time();
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(),
                                d.day(), t.hour(), t.minute(), t.second());
    return QString::fromLatin1(buf, n);
}

QDateTime textToDate(const char* s, int n) {
    auto num = [s](int at, int len) {
        int v = 0;
        for (int i = 0; i < len; ++i) {
            const char c = s[at + i];
            if (c < '0' || c > '9') return -1;
            v = v * 10 + (c - '0');
        }
        return v;
    };
    // A row often carries the same moment in several columns: remember the last few conversions.
    struct Recent {
        char text[20] = {};
        int size = 0;
        int generation = -1;
        QDateTime value;
    };
    thread_local Recent recent[4];
    thread_local int next = 0;
    if (n <= 19) {
        for (const Recent& r : recent) {
            if (r.size == n && r.generation == zoneGeneration && std::memcmp(r.text, s, size_t(n)) == 0)
                return r.value;
        }
    }
    // The form we write, "yyyy-MM-dd HH:mm:ss", or a date alone.
    if ((n == 10 || (n == 19 && (s[10] == ' ' || s[10] == 'T') && s[13] == ':' && s[16] == ':')) &&
        s[4] == '-' && s[7] == '-') {
        const QDate d(num(0, 4), num(5, 2), num(8, 2));
        const QTime t = n == 10 ? QTime(0, 0) : QTime(num(11, 2), num(14, 2), num(17, 2));
        const QDateTime dt = d.isValid() && t.isValid() ? localDateTime(d, t) : QDateTime();
        if (dt.isValid()) {
            Recent& r = recent[next];
            next = (next + 1) % 4;
            std::memcpy(r.text, s, size_t(n));
            r.size = n;
            r.generation = zoneGeneration;
            r.value = dt;
            return dt;
        }
    }
    // Something another writer left: the other ISO forms, whole or not at all.
    const QDateTime dt = QDateTime::fromString(jettext::textFromUtf8(s, n), Qt::ISODate);
    if (!dt.isValid()) return dt;
    if (dt.timeSpec() == Qt::LocalTime) return localDateTime(dt.date(), dt.time());
    return systemZone().isValid() ? dt.toTimeZone(systemZone()) : dt.toLocalTime();
}

bool toDateTime(const QVariant& v, QDateTime& out) {
    switch (v.typeId()) {
        case QMetaType::QDateTime:
            out = v.toDateTime();
            return out.isValid();
        case QMetaType::QDate:
            out = localDateTime(v.toDate(), QTime(0, 0));
            return out.isValid();
        case QMetaType::QString: {
            const QString s = v.toString().trimmed();
            const QByteArray b = s.toUtf8();
            out = textToDate(b.constData(), static_cast<int>(b.size()));
            if (out.isValid()) return true;
            // The user's own forms (QLocale() is the system's unless the program set another); a
            // form with a two-digit year also takes four digits.
            const QLocale loc;
            QStringList formats;
            for (QLocale::FormatType f : {QLocale::ShortFormat, QLocale::LongFormat}) {
                formats << loc.dateTimeFormat(f) << loc.dateFormat(f);
            }
            for (qsizetype i = formats.size(); i-- > 0;) {
                if (!formats[i].contains(QLatin1String("yyyy")) && formats[i].contains(QLatin1String("yy")))
                    formats.insert(i + 1,
                                   QString(formats[i]).replace(QLatin1String("yy"), QLatin1String("yyyy")));
            }
            for (const QString& format : formats) {
                const QDateTime dt = loc.toDateTime(s, format);
                if (!dt.isValid()) continue;
                const QDate d =
                    format.contains(QLatin1String("yyyy")) ? dt.date() : withYearWindow(dt.date());
                out = localDateTime(d, dt.time());
                return out.isValid();
            }
            return false;
        }
        default:
            return false;
    }
}

void bindPlain(sqlite3_stmt* stmt, int index, const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (v.typeId()) {
        case QMetaType::Bool:
            sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::UChar:
        case QMetaType::Long:
        case QMetaType::ULong:
            sqlite3_bind_int64(stmt, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            sqlite3_bind_double(stmt, index, v.toDouble());
            break;
        case QMetaType::QDateTime:
            bindText(stmt, index, dateToText(v.toDateTime()));
            break;
        case QMetaType::QDate:
            bindText(stmt, index, dateToText(v.toDate().startOfDay()));
            break;
        default:
            bindText(stmt, index, v.toString());
            break;
    }
}

void bindParam(sqlite3_stmt* stmt, int index, const QVariant& v, ParamType type) {
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (type) {
        case ParamType::Long: {
            qint64 n = 0;
            if (!toInteger(v, n)) mismatch();
            sqlite3_bind_int64(stmt, index, n);
            break;
        }
        case ParamType::Text:
            if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
                bindPlain(stmt, index, v);
            else
                bindText(stmt, index, v.toString());
            break;
        case ParamType::Date: {
            QDateTime dt;
            if (!toDateTime(v, dt)) mismatch();
            bindText(stmt, index, dateToText(dt));
            break;
        }
        case ParamType::Boolean: {
            qint64 n = 0;
            if (v.typeId() == QMetaType::QString) {
                const QString s = v.toString().trimmed();
                if (s.compare(u"true", Qt::CaseInsensitive) == 0 ||
                    s.compare(u"yes", Qt::CaseInsensitive) == 0)
                    n = 1;
                else if (s.compare(u"false", Qt::CaseInsensitive) == 0 ||
                         s.compare(u"no", Qt::CaseInsensitive) == 0)
                    n = 0;
                else if (!toInteger(v, n))
                    mismatch();
            } else if (!toInteger(v, n)) {
                mismatch();
            }
            sqlite3_bind_int(stmt, index, n != 0 ? 1 : 0);
            break;
        }
        case ParamType::Double: {
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok) mismatch();
            sqlite3_bind_double(stmt, index, d);
            break;
        }
    }
}

QVariant convertForField(const FieldDef& field, const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QVariant();
    switch (field.type) {
        case DataType::Text:
        case DataType::Memo: {
            QString s;
            if (v.typeId() == QMetaType::QDateTime)
                s = dateToText(v.toDateTime());
            else if (v.typeId() == QMetaType::Bool)
                s = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
            else if (v.canConvert<QString>())
                s = v.toString();
            else
                conversion();
            if (field.type == DataType::Text) {
                const int size = field.size > 0 ? field.size : kDefaultTextSize;
                if (!FitsTextColumn(s, size)) {
                    throw DaoError(jet::FieldTooSmall,
                                   QStringLiteral("The field is too small to accept the amount of data you "
                                                  "attempted to add. Try inserting or pasting less data."));
                }
            }
            return s;
        }
        case DataType::Boolean: {
            if (v.typeId() == QMetaType::QString) {
                const QString s = v.toString().trimmed();
                if (s.compare(u"true", Qt::CaseInsensitive) == 0 ||
                    s.compare(u"yes", Qt::CaseInsensitive) == 0)
                    return true;
                if (s.compare(u"false", Qt::CaseInsensitive) == 0 ||
                    s.compare(u"no", Qt::CaseInsensitive) == 0)
                    return false;
            }
            qint64 n = 0;
            if (!toInteger(v, n)) conversion();
            return n != 0;
        }
        case DataType::Byte:
        case DataType::Integer:
        case DataType::Long: {
            qint64 n = 0;
            if (!toInteger(v, n)) conversion();
            qint64 lo = std::numeric_limits<qint32>::min();
            qint64 hi = std::numeric_limits<qint32>::max();
            if (field.type == DataType::Byte) lo = 0, hi = 255;
            if (field.type == DataType::Integer) lo = -32768, hi = 32767;
            if (n < lo || n > hi)
                throw DaoError(jet::NumericOverflow, QStringLiteral("Numeric field overflow."));
            return static_cast<int>(n);
        }
        case DataType::Date: {
            QDateTime dt;
            if (!toDateTime(v, dt)) conversion();
            return dt;
        }
    }
    conversion();
}

QVariant columnValue(sqlite3_stmt* stmt, int i, DataType type, bool known) {
    const int storage = sqlite3_column_type(stmt, i);
    if (storage == SQLITE_NULL) return QVariant();
    if (known) {
        switch (type) {
            case DataType::Text:
            case DataType::Memo: {
                const char* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                return jettext::textFromUtf8(p, sqlite3_column_bytes(stmt, i));
            }
            case DataType::Boolean:
                return sqlite3_column_int64(stmt, i) != 0;
            case DataType::Byte:
            case DataType::Integer:
            case DataType::Long:
                if (storage == SQLITE_INTEGER) return static_cast<int>(sqlite3_column_int64(stmt, i));
                break;
            case DataType::Date:
                if (storage == SQLITE_TEXT) {
                    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                    const QDateTime dt = textToDate(p, sqlite3_column_bytes(stmt, i));
                    if (dt.isValid()) return dt;
                }
                break;
        }
    }
    switch (storage) {
        case SQLITE_INTEGER: {
            const qint64 n = sqlite3_column_int64(stmt, i);
            if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()) {
                return static_cast<int>(n);
            }
            return n;
        }
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, i);
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                              sqlite3_column_bytes(stmt, i));
        default: {
            const char* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            return jettext::textFromUtf8(p, sqlite3_column_bytes(stmt, i));
        }
    }
}

}  // namespace dao::codec
