// The volume information prompt: asks for the volume name and label of a medium without a label file.
#pragma once

// The caller sets drivePath, shows the window modally and then reads EnteredVolName and
// EnteredVolLabel (mediastate()): both empty unless OK was pressed, which needs a real volume
// name and label, never the placeholders.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace klv {

class frmGetVolInfo : public QDialog {
    Q_OBJECT
public:
    explicit frmGetVolInfo(QWidget* parent = nullptr);

    QString drivePath;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void activate();
    void updateOk();
    void ok();

    QLabel* Label3 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtVolName = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* cmbVolLabels = nullptr;
    QPushButton* cmdOK = nullptr;
};

}  // namespace klv
