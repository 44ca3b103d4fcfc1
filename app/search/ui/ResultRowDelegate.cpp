#include "app/search/ui/ResultRowDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace klv {

const QStaticText& ResultRowDelegate::laidOut(const QString& text, const QFont& font, Qt::TextElideMode mode,
                                              int width) const {
    const QString key =
        font.key() + u'\x1f' + QString::number(int(mode)) + u'\x1f' + QString::number(width) + u'\x1f' + text;
    auto it = kept_.find(key);
    if (it == kept_.end()) {
        if (kept_.size() >= kMostKept) kept_.clear();
        QStaticText laid(QFontMetrics(font).elidedText(text, mode, width));
        laid.setTextFormat(Qt::PlainText);
        laid.prepare(QTransform(), font);
        it = kept_.insert(key, laid);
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
    if (text.isEmpty() || !oneLine || (opt.features & QStyleOptionViewItem::WrapText) ||
        opt.direction != Qt::LeftToRight) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // Where the style puts a cell's text depends on the cell, not on its text: a blank lays out
    // in no time.
    opt.text = QStringLiteral(" ");
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    // Background, selection, icon and focus as the style draws them.
    opt.text.clear();
    opt.features &= ~QStyleOptionViewItem::HasDisplay;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active)) group = QPalette::Inactive;
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect room = textRect.adjusted(margin, 0, -margin, 0);
    if (room.width() <= 0) return;
    const QStaticText& laid = laidOut(text, opt.font, opt.textElideMode, room.width());
    // Placed as the style places a laid-out line: across at the text's own width, down whole pixels.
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
    painter->save();
    painter->setClipRect(opt.rect);
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(
        group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawStaticText(QPointF(x, y), laid);
    painter->restore();
}

}  // namespace klv
