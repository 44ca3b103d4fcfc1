// The New dialog: new cabinets, new folders and new document databases.
#pragma once

// A tab strip of three tabs over two frames (a PagedFrame; the Database tab has no page). Opened without a
// current database, or on a read-only one, it goes straight to creating a database. The Add buttons go
// through AddCabinet/AddFolder (ObjectIDs taken inside the insert) and show the new container in the explorer
// given; a new database is made beside its place and replaces a file there only when complete
// (CreateNewDatabase).

#include <QDate>
#include <QDialog>
#include <QPointer>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabBar;

namespace klv {

class ExplorerState;
class PagedFrame;

class newFolder : public QDialog {
    Q_OBJECT
public:
    // explorer: the explorer's state while it is loaded, else null.
    explicit newFolder(ExplorerState* explorer = nullptr, QWidget* parent = nullptr);

    // Writes today's date, in the short date format, into the date box of the frame the last
    // tab switch chose (FolderDateMode).
    void autoCabID();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildCabinetFrame();
    void buildFolderFrame();
    // Selecting a tab from code runs the same page logic as a click.
    void selectTab(const QString& key);
    void tabClicked(int index);
    void createDatabase();
    void cabinetAdd();
    void folderAdd();
    void chooseLocation();
    // Shows folder in the explorer after the container added was written.
    void showInExplorer(const QString& added, const QString& folder);
    void ValidateCabinetFields();
    void ValidateFolderFields();
    void activated();

    QPointer<ExplorerState> explorer_;
    PagedFrame* frames_ = nullptr;
    QTabBar* TabStrip1 = nullptr;
    QGroupBox* cabinetFrame = nullptr;  // Frame2(0)
    QGroupBox* folderFrame = nullptr;   // Frame2(1)
    QLineEdit* Text3 = nullptr;
    QLineEdit* Text5 = nullptr;
    QPlainTextEdit* CabinetKeywords = nullptr;
    QPlainTextEdit* Text7 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QLabel* Label20 = nullptr;
    QPushButton* Command3 = nullptr;
    QLineEdit* Text8 = nullptr;
    QLineEdit* Text10 = nullptr;
    QPlainTextEdit* FolderKeywords = nullptr;
    QPlainTextEdit* Text13 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;

    bool FolderDateMode = false;
    QDate cabinetDate_;  // the dates the two boxes show
    QDate folderDate_;
    int CreateDbClicks = 0;
    bool shown_ = false;
    bool tabChosen_ = false;  // a tab was chosen by the user or the code
};

}  // namespace klv
