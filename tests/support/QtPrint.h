// Readable failure messages for Qt strings, dates and rectangles in GoogleTest assertions.
#pragma once

#include <QDateTime>
#include <QRect>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (int i = 0; i < l.size(); ++i) *os << (i ? ", \"" : "\"") << l.at(i).toStdString() << '"';
    *os << '}';
}
inline void PrintTo(const QDateTime& d, std::ostream* os) {
    *os << (d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()
                        : std::string("<invalid>"));
}
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << '{' << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height() << '}';
}
