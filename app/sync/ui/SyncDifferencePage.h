// The synchronization wizard's list page, shown to choose the differences (page 1) and again,
// locked, to confirm them (page 3): the two catalogues' names, the direction in effect and the
// difference list.
#pragma once

#include <QGroupBox>
#include <QString>

class QLabel;
class QTreeView;

namespace klv {

class DifferenceModel;

class SyncDifferencePage : public QGroupBox {
    Q_OBJECT
public:
    SyncDifferencePage(DifferenceModel* model, QWidget* parent);

    // The text above the list: the instructions, or what the confirmation means.
    void showConfirmationText(bool confirming);
    void setSourceName(const QString& name);
    void setTargetName(const QString& name);
    void setDirectionText(const QString& text);
    // The row the user selected last; -1 when none.
    int currentRow() const;
    void selectRow(int row);

signals:
    void rowClicked();
    void headerClicked(int section);

private:
    QLabel* Label3 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* lbSrcDB = nullptr;
    QLabel* lbFilterBy = nullptr;
    QLabel* lbDestDB = nullptr;
    QTreeView* LstSelObjects = nullptr;
};

}  // namespace klv
