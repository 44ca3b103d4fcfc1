// The relabel window ("Relabel Volumes"): gives a recorded medium a new label, and a medium
// without a volume name of its own a new name, in the records and in its label file.
#pragma once

// Shown modally by the main window; it stays open after a relabel so that several media can be
// relabelled in one visit. The logic lies in app/storage/media/RelabelMedia.

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace klv {

class frmRelabelMedia : public QDialog {
    Q_OBJECT
public:
    explicit frmRelabelMedia(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void activate();
    void labelChosen();
    void updateOk();
    void relabel();

    QGroupBox* Frame1 = nullptr;
    QComboBox* cbVolLabel = nullptr;
    QComboBox* cbVolName = nullptr;
    QLineEdit* txtNewVolName = nullptr;
    QLineEdit* txtNewLabel = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QString samplePath_;
    bool activated_ = false;
};

}  // namespace klv
