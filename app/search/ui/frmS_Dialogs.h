// The criteria dialogs of the advanced search: "Name, Type, Location", "Date", "Description",
// "Status" and "Keywords", on one base. Each hands its criterion over as a value on OK.
#pragma once

// The advanced search window owns them: OK and Cancel only hide them, so they show the same
// entries at the next opening, until the window clears its search or closes (the date dialog's
// Cancel starts it afresh). The status dialog's Cancel puts back what the last OK left, so the
// search never reads choices the user cancelled. Their controls are private; tests find them
// by their names.

#include <QDialog>
#include <functional>
#include <optional>

#include "app/common/ui/DialogKit.h"
#include "app/search/AdvancedSearch.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTimeEdit;
class QVBoxLayout;

namespace klv {

// A fixed dialog without minimize and maximize buttons: its controls in body(), above its row of
// OK ("&OK", Command1) and Cancel ("&Cancel", Command2). Enter in a box presses no button. At
// each opening the focus is in its box, so what the user types first goes there.
class CriteriaDialog : public QDialog {
    Q_OBJECT
protected:
    CriteriaDialog(QWidget* owner, const char* name, const QString& caption,
                   const QString& okTip = QStringLiteral("Press to accept and set search criteria."));
    QVBoxLayout* body() const { return body_; }
    // OK and Cancel below the body, made at the first call: once the controls above them are
    // made, so that Tab reaches them last.
    const OkCancelRow& buttons();
    // Once every control is made: box takes the focus at each opening.
    void setBox(QWidget* box);
    void showEvent(QShowEvent* event) override;

private:
    QString okTip_;
    QVBoxLayout* layout_;
    QVBoxLayout* body_;
    OkCancelRow buttons_;
    QWidget* box_ = nullptr;
};

class frmS_name : public CriteriaDialog {
    Q_OBJECT
public:
    explicit frmS_name(QWidget* owner);
    // The name and type of the last OK.
    NameCriterion criterion() const;

private:
    QLineEdit* txt_name = nullptr;
    QComboBox* cbType = nullptr;
};

class frmS_Date : public CriteriaDialog {
    Q_OBJECT
public:
    explicit frmS_Date(QWidget* owner);
    // The chosen column and days (the times of day are not part of the criterion).
    DateCriterion criterion() const;

private:
    void accept() override;

    QGroupBox* Frame1 = nullptr;
    QRadioButton* OpBnRegisteredOn = nullptr;
    QRadioButton* OpBnLastAccessed = nullptr;
    QDateEdit* DTPickerStartDate = nullptr;
    QDateEdit* DTPickerEndDate = nullptr;
};

// The description dialog and the keyword dialog: one box of words.
class frmS_comments : public CriteriaDialog {
    Q_OBJECT
public:
    explicit frmS_comments(QWidget* owner);
    QString text() const;  // trimmed

private:
    QPlainTextEdit* Text1 = nullptr;
};

class frmS_Keywords : public CriteriaDialog {
    Q_OBJECT
public:
    explicit frmS_Keywords(QWidget* owner);
    QString text() const;  // trimmed

    // The global keyword picker; nothing when it was cancelled (the box then keeps its text).
    std::function<std::optional<QString>(QWidget*)> chooseKeywords;

private:
    QPlainTextEdit* Text1 = nullptr;
};

class frmS_status : public CriteriaDialog {
    Q_OBJECT
public:
    explicit frmS_status(QWidget* owner);
    // The rows of the last OK.
    const StatusCriterion& committed() const { return committed_; }

private:
    void accept() override;
    void reject() override;
    StatusCriterion shown() const;
    void showRows(const StatusCriterion& rows);
    void summarize();

    QCheckBox* Checkstatus[4] = {};
    QComboBox* Combo[4] = {};
    QLineEdit* txtStatus = nullptr;
    StatusCriterion committed_;
};

}  // namespace klv
