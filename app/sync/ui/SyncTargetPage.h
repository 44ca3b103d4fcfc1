// The synchronization wizard's first page: the other catalogue, chosen among existing ones or
// created new, and the hidden options that say which ways the run may copy.
#pragma once

#include <QGroupBox>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace klv {

class SyncTargetPage : public QGroupBox {
    Q_OBJECT
public:
    explicit SyncTargetPage(QWidget* parent);

    QString targetPath() const;
    void setTargetPath(const QString& path);
    bool createsNew() const;
    void setCreatesNew(bool on);
    // The new-database setting's own part: the select button's caption and the options.
    void showNewDatabaseSetting(bool on);
    void focusSelect();
    // The hidden options: both ways, or only from the source to the target.
    bool bothWays() const;
    // Which ways rows may copy (SyncDirectionMask bits).
    int directionMask() const;

signals:
    void newDatabaseToggled(bool on);
    void selectClicked();
    // One of the direction options became selected.
    void directionChosen();

private:
    QLabel* Label1 = nullptr;
    QCheckBox* chkNewDatabase = nullptr;
    QPushButton* cmdSelectTarget = nullptr;
    QLineEdit* txtSyncDB = nullptr;
    QRadioButton* optSrcToDest = nullptr;
    QRadioButton* optSrcAndDest = nullptr;
    QRadioButton* optDestToSrc = nullptr;
};

}  // namespace klv
