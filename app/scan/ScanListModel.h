// The scan window's result list: the rows of a scan or of a validation, seven columns, sorted
// by a column's text, rebuilt in one step when file types are excluded.
#pragma once

// A scan can list tens of thousands of files: the list keeps the scan's rows as they come, and
// makes a row's date text and picture when the row is first shown or asked for, or when a sort
// by its date needs them. A date the scan did not read is read through the FileDoor, never while
// the view paints: a row first shown has no date yet, and the dates asked meanwhile are read
// together right after, the rows then told to show them.

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "app/scan/ScanRows.h"

namespace klv {

class ImageList;

// Which tab's results the list holds.
enum class ListOwner { None = 0, Look = 1, ValidateDb = 2, ValidateVolume = 3 };

struct ListedRow {
    QString name;
    QString second;  // scan: the path; validation: the item's container
    QString third;   // scan: the file's date; validation: the usable path
    QString iconKey;
    QString key;    // validation rows: "O:" and the masterID; scan rows: none
    qint32 id = 0;  // column 7, "ID"
    QString path;   // the file the row names (scan: its path; validation: the usable path)
};

class ScanListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 7;
    static constexpr int kIdColumn = 6;

    explicit ScanListModel(ImageList* icons = nullptr, QObject* parent = nullptr);

    ListOwner owner() const { return owner_; }
    // Replaces every row with a scan's rows (owner Look) or a validation's (ValidateDb/Volume).
    void showScan(const QList<ScanRow>& rows);
    void showInvalid(ListOwner owner, const QList<ListedRow>& rows);

    // The row as shown: its date and picture are made now when they were not yet.
    ListedRow row(int r) const;
    // What a row names, without making its date and picture.
    QString nameAt(int r) const;
    QString pathAt(int r) const;
    qint32 idAt(int r) const;

    // Removes every row whose name's type is in the set, in one step.
    void removeTypes(const QSet<QString>& excludedTypes);
    // Items were deleted: a validation list's rows of them go (a scan's rows stay: their files do).
    void removeItemRows(const QList<qint32>& ids);
    // A listed file took a new name: the row's name and path follow.
    void renameRow(int r, const QString& newPath);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // As text, without regard to letter case.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // The user finished editing a row's name in place; the window renames the file.
    void renameRequested(int row, const QString& newName);

private:
    // A scan row's date text and picture.
    struct Details {
        QString date;
        QString iconKey;
        bool dateRead = true;  // false until a date the scan did not read was read
    };
    const Details& details(int r) const;
    // Reads the dates of these paths through the door into details_; true when any was read.
    bool readDates(const QStringList& paths) const;
    // The dates asked while the view painted.
    void readWantedDates();
    QString cell(int r, int column) const;
    QString iconKey(int r) const;
    bool scanList() const { return owner_ == ListOwner::Look; }
    template <typename Rows>
    void reorder(Rows& rows, const QList<int>& perm);

    ImageList* icons_;
    ListOwner owner_ = ListOwner::None;
    QList<ScanRow> scanRows_;                  // owner Look
    QList<ListedRow> rows_;                    // the validation tabs
    mutable QHash<QString, Details> details_;  // scan rows' by path, made when first needed
    mutable QStringList wanted_;               // paths whose dates are to be read
};

}  // namespace klv
