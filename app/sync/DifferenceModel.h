// The difference list as a model: one separator row and the rows of each compared item, the
// user's checks and directions. Keys, dates and directions stay values; texts are made only
// for display.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

#include "app/sync/SyncDifferences.h"

namespace klv {

// Bit 1: rows copying to the target may run; bit 2: rows copying to the source.
enum SyncDirectionMask : int { SyncToTarget = 1, SyncToSource = 2, SyncBothWays = 3 };

class DifferenceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { KindColumn, SourceName, SourceDate, DirectionColumn, TargetDate, TargetName, ColumnCount };
    enum Role { KindRole = Qt::UserRole + 1, DirectionRole, ColourRole, RowRole };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Checking a separator row checks its group; refused while locked.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Which directions the default checks tick in rows added from now on.
    void setDirectionMask(int mask) { mask_ = mask; }
    int directionMask() const { return mask_; }

    void clear();
    // Adds a separator and the entry's rows; only these new rows get their default checks.
    void append(const QList<SyncEntry>& entries);

    const DiffRow& rowAt(int row) const { return rows_[row].diff; }
    bool isChecked(int row) const { return rows_[row].checked; }
    // Whether running the row would copy something: it has a direction and, for a file row,
    // the file it would copy from exists.
    bool isExecutable(int row) const;

    // Turns the row's direction where the other side holds something to copy from, and
    // recolours it by which side is newer. False when the row cannot be turned.
    bool flipDirection(int row);

    // The sides that need a folder for documents in a run (SyncDirectionMask bits): a document
    // going with a checked item new on that side. A newer copy takes the place of the old one.
    int fileCopyDirections() const;

    // On the confirmation page checks cannot change; a refused change is announced.
    void setLocked(bool locked) { locked_ = locked; }
    bool isLocked() const { return locked_; }

    // The header of the direction column: the mark of the row clicked or turned last.
    void setDirectionHeader(const QString& mark);
    QString directionHeader() const { return directionHeader_; }

    // The file a row would write on the side that has none yet, shown in that side's name cell
    // (with the tip that the run writes it) until cleared.
    void setShownDestination(int row, const QString& path);
    void clearShownDestinations();
signals:
    void checkRefusedWhileLocked();

private:
    struct Row {
        DiffRow diff;
        bool checked = false;
    };
    bool defaultChecked(const Row& r, int index) const;
    bool checkable(int row) const;
    void emitRow(int row);

    QList<Row> rows_;
    QHash<int, QString> destinations_;
    QString directionHeader_ = QStringLiteral("=");
    int mask_ = SyncBothWays;
    bool locked_ = false;
};

}  // namespace klv
