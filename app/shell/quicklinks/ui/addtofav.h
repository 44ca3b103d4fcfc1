// The quick links window "KLV QuickLinks": the items marked as quick links, to open them, take
// them off the list, and reread it. Its pop-up menu is the main window's "Fav_rt".
#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

#include "app/explorer/ImageList.h"
#include "app/shell/quicklinks/QuickLinksModel.h"
#include "app/shell/ui/ClsFormResize.h"

class QMenu;
class QPushButton;
class QTreeView;

namespace klv {

class addtofav : public QDialog {
    Q_OBJECT
public:
    // popup: the main window's quick links pop-up (its entries named "addFav_open",
    // "addFav_annotate", "AddFav_remove"); the window enables them and shows it over the list.
    explicit addtofav(QWidget* owner, QMenu* popup = nullptr);

    // Refills the list; a database that does not open leaves it as it is.
    void LoadQuickLinks();
    // Open: opens the selected rows' items.
    void Command1_Click();
    // Remove: takes the selected rows off the list and clears their mark.
    void Command2_Click();
    // Refresh: rereads the list.
    void Command3_Click() { LoadQuickLinks(); }
    // The ObjectIDs of the selected rows, top to bottom.
    QList<qint32> selectedObjectIds() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;
    // Enter on the list opens the selected rows, as a double-click does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Open and Remove, and the pop-up's entries, follow whether the current row is selected.
    void updateCommands();
    void showPopup(const QPoint& at);
    QList<int> selectedRows() const;

    ImageList images_{QStringLiteral("addtofav")};
    QuickLinksModel model_{&images_};
    QPointer<QMenu> popup_;
    ClsFormResize resize_;
    int gap_ = 0;
    int margin_ = 0;
    bool loaded_ = false;

    QTreeView* ListView1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
};

}  // namespace klv
