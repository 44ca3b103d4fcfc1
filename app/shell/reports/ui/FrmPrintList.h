// The list report dialog: reminders and to-dos of a period, the items kept at one storage
// place, or the items and versions on one medium, printed with the report the user picks.
#pragma once

#include <QDialog>
#include <QString>

#include "platform/reports/ReportEngine.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimeEdit;

namespace klv {

class FrmPrintList : public QDialog {
    Q_OBJECT
public:
    explicit FrmPrintList(QWidget* owner);

    // "ToDoRem", "StoredAt" or "VolNameLabel", set before the dialog is shown; any other value
    // shows no criteria and offers neither Print nor Preview. Emptied when the dialog closes.
    QString ReportType;

    // Runs the selection of the current type and the report, or says "Nothing to print.".
    void PrintOrPreview(ReportDestination destination);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void Form_Activate();
    void fillPlaces();
    void fillLabels();
    void UpdatePrintButtons();
    void enablePrinting(bool on);
    QList<qint32> selection() const;

    QString ReportTemplate;

    QGroupBox* frmToDoRem = nullptr;
    QCheckBox* Reminder = nullptr;
    QCheckBox* ToDo = nullptr;
    QDateEdit* StartDate = nullptr;
    QTimeEdit* StartTime = nullptr;
    QDateEdit* EndDate = nullptr;
    QTimeEdit* EndTime = nullptr;
    QGroupBox* frmByStoredAt = nullptr;
    QRadioButton* OptPaperDocs = nullptr;
    QRadioButton* OptMiscItems = nullptr;
    QComboBox* cbPlacedAt = nullptr;
    QGroupBox* frmByVolNameAndLabel = nullptr;
    QComboBox* cbVolName = nullptr;
    QComboBox* cbVolLabel = nullptr;
    QGroupBox* frmReportType = nullptr;
    QRadioButton* OptBtnSummary = nullptr;
    QRadioButton* OptBtnDetails = nullptr;
    QRadioButton* OptBtnObjDetails = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdPreview = nullptr;
    QPushButton* cmdCancel = nullptr;
};

}  // namespace klv
