// The delegate of the quick search's result list: rows drawn as the style draws them, their text
// laid out once while it stays on screen.
#pragma once

// A window draws its visible rows several times after a search (the list, then the window
// around it); laying out each cell's text anew every time is most of that work. The elided
// text of each cell is kept, for as long as its text, width and font stay the same; text of
// several lines, focus and editing are drawn by the style as they are.

#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <array>

namespace klv {

class ResultRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Cells whose laid-out text is kept; more are dropped together.
    static constexpr int kMostKept = 4096;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    // Where the style puts a cell's icon and text, from the cell's top left.
    struct Places {
        QRect icon;
        QRect text;
    };
    const Places& placesIn(const QStyleOptionViewItem& option) const;
    const QStaticText& laidOut(const QString& text, const QFont& font, Qt::TextElideMode mode,
                               int width) const;
    // The font's key, worked out again only when the font changes: it is asked for every cell.
    const QString& keyOf(const QFont& font) const;
    // A text's width from its characters' advances alone, without kerning or shaping (each
    // character's kept for the font last asked): near enough to tell text surely too wide.
    qreal roughWidth(const QString& text, const QFont& font) const;

    struct TextKey {
        QString text;
        int width;
        int mode;
        QString font;
        bool operator==(const TextKey&) const = default;
        friend size_t qHash(const TextKey& k, size_t seed) {
            return qHashMulti(seed, k.text, k.width, k.mode, k.font);
        }
    };
    mutable QHash<TextKey, QStaticText> kept_;
    // What places a cell's parts: its size, features, icon and alignments, and font.
    struct PlacesKey {
        std::array<int, 8> cell;
        QString font;
        bool operator==(const PlacesKey&) const = default;
        friend size_t qHash(const PlacesKey& k, size_t seed) {
            return qHashMulti(seed, qHashRange(k.cell.begin(), k.cell.end()), k.font);
        }
    };
    mutable QHash<PlacesKey, Places> places_;
    mutable QFont keyed_;
    mutable QString fontKey_;
    mutable QHash<char16_t, qreal> advances_;
    mutable QString advancesFont_;
};

}  // namespace klv
