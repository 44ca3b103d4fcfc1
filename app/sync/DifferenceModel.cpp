/*
 * Keeps the compared items as one flat list of rows, each a difference with its check, and turns
 * them into texts, colours, tips and check boxes for a table view. Entries come in through append,
 * which ticks the new rows by the direction mask; after that the user's clicks change them through
 * setData and flipDirection. Whether a row can copy at all is decided in isExecutable, which the
 * default checks, the check boxes, the tips and the folder question share. Destinations to show
 * are kept apart, keyed by row number, which holds because rows are added only at the end and
 * removed only all together.
 */
#include "app/sync/DifferenceModel.h"

#include <QColor>
#include <QLocale>

namespace klv {

namespace {

const QString kSeparatorText = QStringLiteral("* * *     * * *     * * *");

QString kindText(DiffKind k) {
    switch (k) {
        case DiffKind::Record:
            return QStringLiteral("R");
        case DiffKind::File:
            return QStringLiteral("D");
        case DiffKind::Annotation:
            return QStringLiteral("A");
        case DiffKind::Separator:
            break;
    }
    return QStringLiteral("*");
}

// A text of 50 characters is shown whole; one of 51 becomes its first 47 and three dots, 50 again.
QString shortened(const QString& text) {
    return text.size() > 50 ? text.left(47) + QStringLiteral("...") : text;
}

QString dateText(const DiffRow& row, const DiffSide& side, bool other) {
    if (row.kind == DiffKind::File) {
        // A file that is named but has no stored form shows "????" on the side that copies.
        if (!side.pathKnown) return {};
        if (!side.held) return other ? QString() : QStringLiteral("????");
    }
    if (!side.date.isValid()) return {};
    // A file's time is kept in UTC; records and annotations carry the catalogue's own.
    return QLocale().toString(row.kind == DiffKind::File ? side.date.toLocalTime() : side.date,
                              QLocale::ShortFormat);
}

QVariant colourOf(DifferenceColour c) {
    switch (c) {
        case DifferenceColour::Magenta:
            return QColor(255, 0, 255);
        case DifferenceColour::Blue:
            return QColor(0, 0, 255);
        case DifferenceColour::Red:
            return QColor(255, 0, 0);
        case DifferenceColour::Default:
            // An invalid value leaves the cell in the view's own text colour.
            break;
    }
    return {};
}

// Why a row is not proposed in the direction it points now: a copy from the other catalogue of
// a file that is not that catalogue's own document.
QString notProposedWhy(const DiffRow& d) {
    return d.direction == SyncDirection::ToSource ? d.otherOriginWhy : QString();
}

// This side's name cell of such a row, where a new item's is empty: in a few words why it is not
// proposed, before what the cell names, so the reason is seen in the row itself, not cut off
// after a long path.
QString thisSideText(const DiffRow& d) {
    if (d.direction != SyncDirection::ToSource || d.otherOriginNote.isEmpty()) return d.source.text;
    const QString note = QLatin1Char('(') + d.otherOriginNote + QLatin1Char(')');
    return d.source.text.isEmpty() ? note : note + QStringLiteral("  ") + d.source.text;
}

}  // namespace

int DifferenceModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }
int DifferenceModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DifferenceModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case KindColumn:
            return QStringLiteral("Type");
        case SourceName:
        case TargetName:
            return QStringLiteral("Name");
        case SourceDate:
        case TargetDate:
            return QStringLiteral("Modified");
        case DirectionColumn:
            return directionHeader_;
    }
    return {};
}

void DifferenceModel::setDirectionHeader(const QString& mark) {
    if (mark == directionHeader_) return;
    directionHeader_ = mark;
    emit headerDataChanged(Qt::Horizontal, DirectionColumn, DirectionColumn);
}

// An empty path is kept as well: it marks a document that will not be written, and the tip then
// says so.
void DifferenceModel::setShownDestination(int row, const QString& path) {
    if (row < 0 || row >= rows_.size()) return;
    destinations_.insert(row, path);
    emitRow(row);
}

void DifferenceModel::clearShownDestinations() {
    // The row numbers are copied first, since emitRow makes views ask data again and the
    // destinations must be gone by then.
    const QList<int> shown = destinations_.keys();
    destinations_.clear();
    for (int row : shown)
        if (row < rows_.size()) emitRow(row);
}

QVariant DifferenceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const Row& r = rows_[index.row()];
    const DiffRow& d = r.diff;
    switch (role) {
        case KindRole:
            return QVariant::fromValue(static_cast<int>(d.kind));
        case DirectionRole:
            return QVariant::fromValue(static_cast<int>(d.direction));
        case ColourRole:
            return QVariant::fromValue(static_cast<int>(d.colour));
        case RowRole:
            return index.row();
        case Qt::CheckStateRole:
            return index.column() == KindColumn ? QVariant(r.checked ? Qt::Checked : Qt::Unchecked)
                                                : QVariant();
        case Qt::ForegroundRole:
            return index.column() == KindColumn ? QVariant() : colourOf(d.colour);
        // The first text that applies wins: a place not on this computer, a missing file to copy
        // from, a copy not proposed, and last the destination. The first three show on the whole
        // row, the destination only in the name cell of the side copied to.
        case Qt::ToolTipRole: {
            // A place that names nothing on this computer says so, on the whole row.
            if (d.kind == DiffKind::File) {
                for (const DiffSide* side : {&d.source, &d.target})
                    if (side->unreachable)
                        return side->text + QStringLiteral(" names no place on this computer.");
            }
            // A document that cannot be copied says why, on the whole row.
            if (d.kind == DiffKind::File && !isExecutable(index.row())) {
                // Stays null for an Equal row, which is not executable either but has no file to
                // miss.
                const DiffSide* from = d.direction == SyncDirection::ToTarget   ? &d.source
                                       : d.direction == SyncDirection::ToSource ? &d.target
                                                                                : nullptr;
                if (from && from->pathKnown && !from->text.isEmpty())
                    return from->text + QStringLiteral(" does not exist. You may need to restore it.");
            }
            if (const QString why = notProposedWhy(d); !why.isEmpty()) return why;
            const auto it = destinations_.constFind(index.row());
            const bool cell = (index.column() == TargetName && d.direction == SyncDirection::ToTarget) ||
                              (index.column() == SourceName && d.direction == SyncDirection::ToSource);
            if (it == destinations_.constEnd() || !cell) return {};
            return it->isEmpty() ? QStringLiteral(
                                       "Nothing is written: the document has no place below the root "
                                       "directory.")
                                 : QStringLiteral("Synchronize writes ") + *it;
        }
        case Qt::DisplayRole:
            break;
        default:
            return {};
    }
    // A destination fills only a name cell whose side has no text, on the side copied to.
    // Returning here, it also takes the place of the bracketed note from thisSideText; the reason
    // behind that note stays in the tip.
    const auto shown = destinations_.constFind(index.row());
    if (shown != destinations_.constEnd()) {
        if (index.column() == TargetName && d.direction == SyncDirection::ToTarget && d.target.text.isEmpty())
            return *shown;
        if (index.column() == SourceName && d.direction == SyncDirection::ToSource && d.source.text.isEmpty())
            return *shown;
    }
    const bool separator = d.kind == DiffKind::Separator;
    const bool oneSourceSide = d.kind == DiffKind::File && d.source.pathKnown;
    switch (index.column()) {
        case KindColumn:
            return kindText(d.kind);
        case SourceName:
            return separator                        ? kSeparatorText
                   : d.kind == DiffKind::Annotation ? shortened(d.source.text)
                                                    : thisSideText(d);
        case SourceDate:
            return separator ? kSeparatorText : dateText(d, d.source, false);
        case DirectionColumn:
            return DirectionMark(d.direction);
        case TargetDate:
            return separator ? kSeparatorText : dateText(d, d.target, oneSourceSide);
        case TargetName:
            return separator                        ? kSeparatorText
                   : d.kind == DiffKind::Annotation ? shortened(d.target.text)
                                                    : d.target.text;
    }
    return {};
}

// Equal and separator rows have no side to copy from and give false. The caller must pass a row
// within the list, as nothing is checked here.
bool DifferenceModel::isExecutable(int row) const {
    const DiffRow& d = rows_[row].diff;
    if (d.direction == SyncDirection::ToTarget) return d.source.held;
    if (d.direction == SyncDirection::ToSource) return d.target.held;
    return false;
}

// A separator copies nothing but carries the check for its group.
bool DifferenceModel::checkable(int row) const {
    return rows_[row].diff.kind == DiffKind::Separator || isExecutable(row);
}

Qt::ItemFlags DifferenceModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The lock is not asked here: the box stays checkable, so that a click still reaches setData,
    // which refuses it and announces the refusal.
    if (index.column() == KindColumn && checkable(index.row())) f |= Qt::ItemIsUserCheckable;
    return f;
}

void DifferenceModel::emitRow(int row) { emit dataChanged(index(row, 0), index(row, ColumnCount - 1)); }

bool DifferenceModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != KindColumn) return false;
    const int row = index.row();
    if (locked_) {
        emit checkRefusedWhileLocked();
        return false;
    }
    if (!checkable(row)) return false;
    // Anything but Qt::Checked counts as off, a partial check included.
    const bool on = value.toInt() == Qt::Checked;
    rows_[row].checked = on;
    emitRow(row);
    if (rows_[row].diff.kind != DiffKind::Separator) return true;
    int last = row;
    // The group runs to the next separator or the end of the list. Rows that cannot copy keep
    // their state: with a separator at 4 and rows 5 to 7, of which 6 is Equal, only 5 and 7
    // change.
    for (int i = row + 1; i < rows_.size() && rows_[i].diff.kind != DiffKind::Separator; ++i) {
        last = i;
        if (isExecutable(i)) rows_[i].checked = on;
    }
    // One signal covers the group, rows passed over included. The parameter index hides the method
    // of that name, hence this->.
    if (last > row) emit dataChanged(this->index(row + 1, 0), this->index(last, ColumnCount - 1));
    return true;
}

// Destinations left behind would turn up on the next comparison's rows, being keyed by row number.
// The mask, the lock and the direction header are kept.
void DifferenceModel::clear() {
    beginResetModel();
    rows_.clear();
    destinations_.clear();
    endResetModel();
}

// With the mask at SyncToTarget (1), a "<=" row gives 1 & 2 = 0 and starts unchecked. The index
// must be the place of r in rows_, as isExecutable looks the row up there.
bool DifferenceModel::defaultChecked(const Row& r, int index) const {
    const SyncDirection d = r.diff.direction;
    const bool wanted = (d == SyncDirection::ToTarget && (mask_ & SyncToTarget)) ||
                        (d == SyncDirection::ToSource && (mask_ & SyncToSource));
    return wanted && isExecutable(index) && notProposedWhy(r.diff).isEmpty();
}

void DifferenceModel::append(const QList<SyncEntry>& entries) {
    // The last row must be announced before the first is added, so the rows are counted
    // beforehand. Two entries of 3 and 1 rows make 4 + 2 = 6; on a list of 10 that announces rows
    // 10 to 15.
    int count = 0;
    for (const SyncEntry& e : entries) count += 1 + e.rows.size();
    if (count == 0) return;
    const int first = rows_.size();
    beginInsertRows({}, first, first + count - 1);
    for (const SyncEntry& e : entries) {
        // A default Row is a separator, with no direction and no check.
        rows_ << Row{};
        for (const DiffRow& d : e.rows) rows_ << Row{d, false};
    }
    // Runs once the rows are in the list, because isExecutable finds them by number. Starting at
    // first leaves the user's earlier checks alone.
    for (int i = first; i < rows_.size(); ++i) rows_[i].checked = defaultChecked(rows_[i], i);
    endInsertRows();
}

// The mask plays no part here: a row may be turned in a direction the default checks leave out.
// Equal and separator rows match neither branch and stay as they are.
bool DifferenceModel::flipDirection(int row) {
    if (row < 0 || row >= rows_.size()) return false;
    DiffRow& d = rows_[row].diff;
    if (d.direction == SyncDirection::ToSource && d.source.held)
        d.direction = SyncDirection::ToTarget;
    else if (d.direction == SyncDirection::ToTarget && d.target.held)
        d.direction = SyncDirection::ToSource;
    else
        return false;
    // Copying the older side over the newer one shows red.
    const int newer = CompareSyncTimes(d.source.date, d.target.date);
    // With the source at 10:00:00 and the target at 10:00:05 newer is -1, so turning to "=>" shows
    // red and turning back magenta. Times within two seconds give 0 and magenta both ways.
    const bool againstTime = (newer > 0 && d.direction == SyncDirection::ToSource) ||
                             (newer < 0 && d.direction == SyncDirection::ToTarget);
    d.colour = againstTime ? DifferenceColour::Red : DifferenceColour::Magenta;
    // Turned to copy a file the other catalogue only names, it waits for the user's own check.
    if (!notProposedWhy(d).isEmpty()) rows_[row].checked = false;
    emitRow(row);
    return true;
}

int DifferenceModel::fileCopyDirections() const {
    // A direction the mask leaves out yields 0, so it never asks for a folder.
    const auto bit = [this](SyncDirection d) {
        return d == SyncDirection::ToTarget   ? (mask_ & SyncToTarget)
               : d == SyncDirection::ToSource ? (mask_ & SyncToSource)
                                              : 0;
    };
    int out = 0;
    int record = -1;  // the record row of the entry under way
    for (int i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        // Forgetting the record here keeps a file row from being judged by the item before it. The
        // record row has to stand before the file row in its entry.
        if (r.diff.kind == DiffKind::Separator) record = -1;
        if (r.diff.kind == DiffKind::Record) record = i;
        if (r.diff.kind != DiffKind::File) continue;
        // A newer copy replaces the other side's at that copy's own place: no folder is needed.
        // A document goes to the folder only with its item, new on the other side, whether or
        // not its own row is checked; a file row of an item that is not copied writes nothing.
        if (record < 0 || !rows_[record].checked || !isExecutable(record)) continue;
        const DiffRow& item = rows_[record].diff;
        const bool itemToTarget = item.direction == SyncDirection::ToTarget;
        // A checked "=>" record the target lacks, with its document held by the source, adds 1 if
        // the mask has that bit; another item new to the source adds 2, making 3. The item's
        // direction decides, not the file row's.
        const bool created = itemToTarget ? !item.target.held : !item.source.held;
        const bool documentThere = itemToTarget ? r.diff.source.held : r.diff.target.held;
        if (created && documentThere) out |= bit(item.direction);
    }
    return out;
}

}  // namespace klv
