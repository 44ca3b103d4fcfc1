// The scan window: the "Look" tab that finds new and modified files in a watched folder, the two
// validation tabs, and the result list they share, with its pop-up menus.
#pragma once

// The pop-up menus and their commands belong to the main window, which hands them over
// (setPopupMenus) and runs the commands against this window's list. Long work yields to the
// event loop and shows its progress; Cancel and closing the window then only ask it to stop.

#include <QDialog>
#include <QSet>
#include <QString>
#include <optional>

#include "app/explorer/ImageList.h"
#include "app/scan/FolderScan.h"
#include "app/scan/ScanListModel.h"
#include "app/scan/Validation.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeView;

namespace klv {

class CabinetTreeModel;
struct ListRow;

// The folder last chosen in the scan window, kept for the program's run.
QString& LastScanFolder();

class ScanDirs : public QDialog {
    Q_OBJECT
public:
    // explorerKey: the key of the explorer tree's current node, selected in the validation tree.
    explicit ScanDirs(const QString& explorerKey = QString(), QWidget* parent = nullptr);
    ~ScanDirs() override;

    // The menus shown on a right click: mode New, mode Modified, the validation tabs.
    void setPopupMenus(QMenu* newFiles, QMenu* modified, QMenu* validate);

    // One whole scan of the directory shown, in the mode chosen.
    void Scan_Click();
    // The files of the selected rows (every row with all), from their Path column.
    QStringList Scan_GetFilesToRegister(bool all) const;
    QStringList ScanDirs_Register_all() const { return Scan_GetFilesToRegister(true); }
    // The ObjectIDs of the selected rows, in list order.
    QList<qint32> Scan_GetObjectList() const;
    // The selected rows as the item commands take them.
    QList<ListRow> selectedListRows() const;
    // Adds the selected rows' types to the excluded ones and removes every row of those types.
    void ScanDirsExcludeFiles();
    // Opens the file of each selected row with the desktop.
    void openSelectedFiles();
    // Starts editing the focused row's name in place.
    void startRename();
    // A menu command opened from the list has ended: the window shows the "Look" tab again.
    void menuCommandFinished();

    // The tab the list's results belong to, and the window's state, for the host and tests.
    ListOwner listOwner() const { return model_.owner(); }
    ScanListModel& model() { return model_; }
    QTreeView* list() const { return files_; }
    bool isBusy() const { return busy_; }
    int collapsedHeight() const { return collapsedHeight_; }
    const QSet<QString>& excludedTypes() const { return excluded_; }

    // The controls, by their names.
    QComboBox* cmbDestDir = nullptr;
    QPushButton* cmdSelectFolder = nullptr;
    QCheckBox* SubFolders = nullptr;
    QRadioButton* NewFiles = nullptr;
    QRadioButton* Modified = nullptr;
    QPushButton* Scan = nullptr;
    QPushButton* Cancel = nullptr;
    QTabWidget* TabStrip1 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QCheckBox* CheckSubFolders = nullptr;
    QTreeView* Folders = nullptr;
    QPushButton* cmdStartValidation = nullptr;
    QPushButton* cmdCancel = nullptr;
    QComboBox* cmbVolumeName = nullptr;
    QComboBox* cmbVolumeLabel = nullptr;
    QPushButton* cmdStartVolumeValidation = nullptr;
    QPushButton* cmdCancelVolumeValidation = nullptr;
    QLabel* Progress = nullptr;

    void cmdStartValidation_Click();
    void cmdStartVolumeValidation_Click();

signals:
    // A right click asked for a menu; the host has enabled its items and shows it.
    void popupShown(QMenu* menu);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void buildLook(QWidget* page);
    void buildValidateDb(QWidget* page);
    void buildValidateVolume(QWidget* page);
    void fillFolderCombo();
    void pickFolder(int index);
    void selectFolder();
    // Makes folder the last one scanned and the box's entry, added to its list when new.
    void takeFolder(const QString& folder);
    // The folder in the box, typed or chosen, made the last one scanned; nothing, and the user
    // told, when the box is empty or names no folder.
    std::optional<QString> folderToScan();
    void fillVolumeLabels();
    void cancelClicked();
    void tabChanged(int index);
    // Holds the height at the collapsed one, or with the list, by the list's owner.
    void applyHeight();
    void scaleColumns();
    void columnClicked(int column);
    void doubleClicked();
    void showPopup(const QPoint& at);
    void renameRow(int row, const QString& newName);
    // Work that yields: the pace counts and says whether to go on.
    WorkPace pace(const QString& what);
    void beginBusy();
    void endBusy();
    // After a run: a stop that came with a close request closes the window now.
    bool finishStop();
    void showInvalid(ListOwner owner, const ValidationOutcome& outcome);
    QList<int> selectedRows() const;

    ImageList images_{QStringLiteral("ScanDirs")};
    ScanListModel model_{&images_};
    CabinetTreeModel* tree_ = nullptr;
    QTreeView* files_ = nullptr;
    QString listToolTip_;
    QString validatedDb_;  // the database a validation list names items of
    QSet<QString> excluded_;
    QMenu* menuNew_ = nullptr;
    QMenu* menuModified_ = nullptr;
    QMenu* menuValidate_ = nullptr;
    bool busy_ = false;
    bool cancelRequested_ = false;
    bool unloadRequested_ = false;
    int collapsedHeight_ = 0;
    int loadWidth_ = 0;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace klv
