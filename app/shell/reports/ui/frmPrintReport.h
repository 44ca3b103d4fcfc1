// The report dialog for the selected items: which of five reports prints them, and whether the
// contents of selected cabinets and folders follow, one report per level.
#pragma once

#include <QDialog>
#include <QList>
#include <functional>

#include "platform/reports/ReportEngine.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace klv {

class frmPrintReport : public QDialog {
    Q_OBJECT
public:
    // Reads the IDs of the items the active list has selected (cabinets and folders included);
    // asked at each Print and Preview.
    using SelectionSource = std::function<QList<qint32>()>;

    frmPrintReport(QWidget* owner, SelectionSource selection);

    // Prints (or previews) the selection with the chosen report.
    void DoPrint(ReportDestination destination);
    // The template of the first chosen report, in the order Summary, Details, Item Details,
    // Archive/Migration, Annotations.
    QString chosenTemplate() const;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    SelectionSource selection_;
    QGroupBox* Frame1 = nullptr;
    QRadioButton* Option1_summary = nullptr;
    QRadioButton* Option2_details = nullptr;
    QRadioButton* OptButObjectDetails = nullptr;
    QRadioButton* OptButtonAnnotation = nullptr;
    QRadioButton* OptButtonArchMig = nullptr;
    QCheckBox* Recurse = nullptr;
    QPushButton* cmdprint = nullptr;
    QPushButton* cmdPreview = nullptr;
    QPushButton* cmdCancel = nullptr;
};

}  // namespace klv
