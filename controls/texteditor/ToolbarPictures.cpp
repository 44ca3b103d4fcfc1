#include "controls/texteditor/ToolbarPictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vetext {

namespace {

const QColor kInk(40, 40, 48);
const QColor kPaper(255, 255, 255);
const QColor kBlue(52, 101, 164);
const QColor kYellow(237, 196, 84);
const QColor kBrown(143, 89, 2);
const QColor kGrey(136, 138, 133);

void Lines(QPainter& p, const QList<QPair<double, double>>& spans, double top = 3.5) {
    p.setPen(QPen(kInk, 1.4, Qt::SolidLine, Qt::FlatCap));
    double y = top;
    for (const auto& [from, to] : spans) {
        p.drawLine(QPointF(from, y), QPointF(to, y));
        y += 3;
    }
}

void Letter(QPainter& p, const QString& letter, bool bold, bool italic, bool underline) {
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setPixelSize(14);
    f.setBold(bold);
    f.setItalic(italic);
    p.setFont(f);
    p.setPen(kInk);
    p.drawText(QRectF(0, -1, 16, 15), Qt::AlignCenter, letter);
    if (underline) p.fillRect(QRectF(3, 14, 10, 1.4), kInk);
}

void Page(QPainter& p, const QRectF& r) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setPen(QPen(kGrey, 1));
    for (double y = r.top() + 3; y < r.bottom() - 1; y += 2.5)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

void Draw(QPainter& p, const QString& key) {
    if (key == QLatin1String("open")) {
        QPainterPath back;
        back.moveTo(1.5, 3.5);
        back.lineTo(6, 3.5);
        back.lineTo(7.5, 5);
        back.lineTo(13.5, 5);
        back.lineTo(13.5, 13.5);
        back.lineTo(1.5, 13.5);
        back.closeSubpath();
        p.setPen(QPen(kBrown, 1));
        p.setBrush(kYellow.darker(115));
        p.drawPath(back);
        QPainterPath front;
        front.moveTo(1.5, 13.5);
        front.lineTo(4, 7.5);
        front.lineTo(15, 7.5);
        front.lineTo(13.5, 13.5);
        front.closeSubpath();
        p.setBrush(kYellow);
        p.drawPath(front);
    } else if (key == QLatin1String("save")) {
        p.setPen(QPen(kInk, 1));
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
        p.setBrush(kPaper);
        p.drawRect(QRectF(4, 1.5, 8, 5));
        p.setBrush(QColor(220, 220, 220));
        p.drawRect(QRectF(4, 9.5, 8, 5));
        p.fillRect(QRectF(9, 2.5, 2, 3), kInk);
    } else if (key == QLatin1String("print")) {
        Page(p, QRectF(4.5, 1.5, 7, 6));
        p.setPen(QPen(kInk, 1));
        p.setBrush(kGrey.lighter(130));
        p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1.5, 1.5);
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        p.fillRect(QRectF(12, 8, 1.5, 1.5), QColor(78, 154, 6));
    } else if (key == QLatin1String("copy")) {
        Page(p, QRectF(1.5, 1.5, 8, 10));
        Page(p, QRectF(6.5, 4.5, 8, 10));
    } else if (key == QLatin1String("cut")) {
        p.setPen(QPen(kInk, 1.3));
        p.drawLine(QPointF(4, 1.5), QPointF(10.5, 10));
        p.drawLine(QPointF(12, 1.5), QPointF(5.5, 10));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(204, 0, 0), 1.5));
        p.drawEllipse(QPointF(4.5, 12), 2.5, 2.5);
        p.drawEllipse(QPointF(11.5, 12), 2.5, 2.5);
    } else if (key == QLatin1String("paste")) {
        p.setPen(QPen(kInk, 1));
        p.setBrush(kBrown.lighter(140));
        p.drawRoundedRect(QRectF(1.5, 2.5, 11, 12.5), 1, 1);
        p.setBrush(kGrey);
        p.drawRect(QRectF(4.5, 1, 5, 3));
        Page(p, QRectF(6.5, 6.5, 8, 8.5));
    } else if (key == QLatin1String("search")) {
        p.setPen(QPen(kInk, 1.6));
        p.setBrush(QColor(200, 220, 240));
        p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
        p.setPen(QPen(kInk, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 10), QPointF(14, 14));
    } else if (key == QLatin1String("left")) {
        Lines(p, {{1, 15}, {1, 10}, {1, 15}, {1, 8}});
    } else if (key == QLatin1String("center")) {
        Lines(p, {{1, 15}, {4, 12}, {1, 15}, {5, 11}});
    } else if (key == QLatin1String("right")) {
        Lines(p, {{1, 15}, {6, 15}, {1, 15}, {8, 15}});
    } else if (key == QLatin1String("bold")) {
        Letter(p, QStringLiteral("B"), true, false, false);
    } else if (key == QLatin1String("italic")) {
        Letter(p, QStringLiteral("I"), false, true, false);
    } else if (key == QLatin1String("underline")) {
        Letter(p, QStringLiteral("U"), false, false, true);
    } else if (key == QLatin1String("bullet")) {
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        for (double y : {3.5, 8.0, 12.5}) p.drawEllipse(QPointF(2.5, y), 1.5, 1.5);
        p.setPen(QPen(kInk, 1.4, Qt::SolidLine, Qt::FlatCap));
        for (double y : {3.5, 8.0, 12.5}) p.drawLine(QPointF(6, y), QPointF(15, y));
    } else if (key == QLatin1String("indent")) {
        Lines(p, {{1, 15}, {7, 15}, {7, 15}, {1, 15}});
        QPainterPath arrow;
        arrow.moveTo(1, 5);
        arrow.lineTo(5, 8);
        arrow.lineTo(1, 11);
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawPath(arrow);
    }
}

bool Known(const QString& key) {
    static const QStringList keys = {
        QStringLiteral("open"),      QStringLiteral("save"),   QStringLiteral("print"),
        QStringLiteral("copy"),      QStringLiteral("cut"),    QStringLiteral("paste"),
        QStringLiteral("search"),    QStringLiteral("left"),   QStringLiteral("center"),
        QStringLiteral("right"),     QStringLiteral("bold"),   QStringLiteral("italic"),
        QStringLiteral("underline"), QStringLiteral("bullet"), QStringLiteral("indent")};
    return keys.contains(key);
}

QPixmap Render(const QString& key, int size, bool mixed) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    if (mixed) {
        // A hatched ground and a faded picture: neither on nor off.
        p.fillRect(QRectF(0, 0, 16, 16), QBrush(kGrey, Qt::BDiagPattern));
        p.setOpacity(0.55);
    }
    Draw(p, key);
    return pixmap;
}

QIcon Picture(const QString& key, bool mixed) {
    if (!Known(key)) return QIcon();
    QIcon icon;
    for (int size : {16, 32}) icon.addPixmap(Render(key, size, mixed));
    return icon;
}

}  // namespace

QIcon ToolbarPicture(const QString& key) { return Picture(key, false); }

QIcon MixedPicture(const QString& key) { return Picture(key, true); }

}  // namespace vetext
