#include "app/search/ui/ResultRowDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>
#include <algorithm>
#include <optional>

namespace klv {

const QString& ResultRowDelegate::keyOf(const QFont& font) const {
    if (fontKey_.isNull() || font != keyed_) {
        keyed_ = font;
        fontKey_ = font.key();
    }
    return fontKey_;
}

const QStaticText& ResultRowDelegate::laidOut(const QString& text, const QFont& font, Qt::TextElideMode mode,
                                              int width) const {
    const TextKey key{text, width, int(mode), keyOf(font)};
    auto it = kept_.find(key);
    if (it == kept_.end()) {
        if (kept_.size() >= kMostKept) kept_.clear();
        const auto prepared = [&font](const QString& shown) {
            QStaticText laid(shown);
            laid.setTextFormat(Qt::PlainText);
            // Laid out in the list's direction, as the style lays out a cell's text: a text that
            // begins right to left keeps its words in their places in the line.
            QTextOption option;
            option.setTextDirection(Qt::LeftToRight);
            option.setWrapMode(QTextOption::ManualWrap);
            laid.setTextOption(option);
            laid.prepare(QTransform(), font);
            return laid;
        };
        // Text that fits its column is laid out once; a pixel short of the width it is cut off as
        // the style cuts it. Text surely too wide (its characters' advances alone go past the width
        // by more than kerning takes back) is cut first, and only what is shown is laid out: the
        // cut leaves text that fits as it is, and what it cuts is wider than the width (its
        // laid-out line no narrower), so the style cuts it too. Either way the text shown is the
        // same; the guess only spares laying out twice.
        const QFontMetrics metrics(font);
        const bool cutFirst = roughWidth(text, font) > width + std::max(2, width / 20);
        const QString shown = cutFirst ? metrics.elidedText(text, mode, width) : text;
        QStaticText laid = prepared(shown);
        if (!cutFirst && laid.size().width() > width - 1)
            laid = prepared(metrics.elidedText(text, mode, width));
        it = kept_.insert(key, laid);
    }
    return *it;
}

qreal ResultRowDelegate::roughWidth(const QString& text, const QFont& font) const {
    const QString& key = keyOf(font);
    if (advancesFont_ != key) {
        advances_.clear();
        advancesFont_ = key;
    }
    std::optional<QFontMetricsF> metrics;
    qreal width = 0;
    for (const QChar c : text) {
        auto it = advances_.constFind(c.unicode());
        if (it == advances_.constEnd()) {
            if (!metrics) metrics.emplace(font);
            it = advances_.insert(c.unicode(), metrics->horizontalAdvance(c));
        }
        width += *it;
    }
    return width;
}

const ResultRowDelegate::Places& ResultRowDelegate::placesIn(const QStyleOptionViewItem& option) const {
    const PlacesKey key{
        {option.rect.width(), option.rect.height(), int(option.features), option.decorationSize.width(),
         option.decorationSize.height(), int(option.decorationPosition), int(option.decorationAlignment),
         int(option.displayAlignment)},
        keyOf(option.font)};
    auto it = places_.find(key);
    if (it == places_.end()) {
        if (places_.size() >= kMostKept) places_.clear();
        // Where the style puts a cell's parts depends on the cell, not on its text: a blank lays
        // out in no time.
        QStyleOptionViewItem probe = option;
        probe.text = QStringLiteral(" ");
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        const QPoint origin = option.rect.topLeft();
        const Places places{
            style->subElementRect(QStyle::SE_ItemViewItemDecoration, &probe, widget).translated(-origin),
            style->subElementRect(QStyle::SE_ItemViewItemText, &probe, widget).translated(-origin)};
        it = places_.insert(key, places);
    }
    return *it;
}

void ResultRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    const bool oneLine =
        !text.contains(u'\n') && !text.contains(u'\r') && !text.contains(QChar::LineSeparator);
    // The style draws what is rare in a result list: focus, editing, check boxes, wrapped text, an
    // icon without text (placed otherwise than beside text). A blank cell is its background.
    const bool plain =
        !(opt.features & (QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator)) &&
        !(opt.state & (QStyle::State_HasFocus | QStyle::State_Editing));
    if ((text.isEmpty() && !opt.icon.isNull()) || !oneLine || !plain || opt.direction != Qt::LeftToRight) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const Places& places = placesIn(opt);
    const QPoint origin = opt.rect.topLeft();

    QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active)) group = QPalette::Inactive;
    painter->save();
    painter->setClipRect(opt.rect);
    // Background, selection and icon as the style draws them.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    const QIcon::Mode mode = !(opt.state & QStyle::State_Enabled) ? QIcon::Disabled
                             : opt.state & QStyle::State_Selected ? QIcon::Selected
                                                                  : QIcon::Normal;
    opt.icon.paint(painter, places.icon.translated(origin), opt.decorationAlignment, mode,
                   opt.state & QStyle::State_Open ? QIcon::On : QIcon::Off);

    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect room = places.text.translated(origin).adjusted(margin, 0, -margin, 0);
    if (!text.isEmpty() && room.width() > 0) {
        const QStaticText& laid = laidOut(text, opt.font, opt.textElideMode, room.width());
        // Placed as the style places a laid-out line: across at the text's own width, down whole
        // pixels.
        const QSizeF size = laid.size();
        const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, opt.displayAlignment);
        qreal x = room.x();
        if (align & Qt::AlignRight) {
            x += room.width() - size.width();
        } else if (align & Qt::AlignHCenter) {
            x += (room.width() - size.width()) / 2;
        }
        const int y = QStyle::alignedRect(Qt::LeftToRight, align & Qt::AlignVertical_Mask,
                                          QSize(room.width(), int(size.height())), room)
                          .top();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(
            group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawStaticText(QPointF(x, y), laid);
    }
    painter->restore();
}

}  // namespace klv
