// The criteria dialogs of the advanced search: "Name, Type, Location", "Date", "Description",
// "Status" and "Keywords". Each hands its criterion over as a value on OK.
#pragma once

// The advanced search window owns them: OK and Cancel only hide them, so they show the same
// entries at the next opening, until the window clears its search or closes (the date dialog's
// Cancel starts it afresh). The status dialog's Cancel puts back what the last OK left, so the
// search never reads choices the user cancelled.

#include <QDialog>
#include <functional>
#include <optional>

#include "app/search/AdvancedSearch.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;

namespace klv {

class frmS_name : public QDialog {
    Q_OBJECT
public:
    explicit frmS_name(QWidget* owner);
    // The name and type of the last OK.
    NameCriterion criterion() const;

    QLineEdit* txt_name = nullptr;
    QComboBox* cbType = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
};

class frmS_Date : public QDialog {
    Q_OBJECT
public:
    explicit frmS_Date(QWidget* owner);
    // The chosen column and days (the times of day are not part of the criterion).
    DateCriterion criterion() const;

    QLabel* Label5 = nullptr;
    QRadioButton* OpBnModified = nullptr;
    QRadioButton* OpBnRegisteredOn = nullptr;
    QRadioButton* OpBnLastAccessed = nullptr;
    QGroupBox* Frame1 = nullptr;
    QDateEdit* DTPickerStartDate = nullptr;
    QTimeEdit* DTPickerStartTime = nullptr;
    QDateEdit* DTPickerEndDate = nullptr;
    QTimeEdit* DTPickerEndTime = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

private:
    void accept() override;
};

// The description dialog and the keyword dialog: one box of words.
class frmS_comments : public QDialog {
    Q_OBJECT
public:
    explicit frmS_comments(QWidget* owner);
    QString text() const;  // trimmed

    QPlainTextEdit* Text1 = nullptr;
    QCheckBox* ChkExactComment = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
};

class frmS_Keywords : public QDialog {
    Q_OBJECT
public:
    explicit frmS_Keywords(QWidget* owner);
    QString text() const;  // trimmed

    // The global keyword picker; nothing when it was cancelled (the box then keeps its text).
    std::function<std::optional<QString>(QWidget*)> chooseKeywords;

    QPlainTextEdit* Text1 = nullptr;
    QPushButton* Command3 = nullptr;
    QCheckBox* ChkExactKeyword = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
};

class frmS_status : public QDialog {
    Q_OBJECT
public:
    explicit frmS_status(QWidget* owner);
    // The rows of the last OK.
    const StatusCriterion& committed() const { return committed_; }

    QCheckBox* Checkstatus[4] = {};
    QComboBox* Combo[4] = {};
    QLineEdit* txtStatus = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

private:
    void accept() override;
    void reject() override;
    StatusCriterion shown() const;
    void showRows(const StatusCriterion& rows);
    void summarize();

    StatusCriterion committed_;
};

}  // namespace klv
