// The cabinet and folder picker the registration dialogs choose a location with.
#pragma once

#include <QDialog>
#include <QString>

#include "app/explorer/CabinetTreeModel.h"
#include "app/explorer/ImageList.h"

class QTreeView;
class QPushButton;

namespace klv {

// A modal window over the cabinets and folders of the current database, the given container
// preselected when it is in the tree (else the first node). "&Ok" gives the chosen node's
// container path, "&Cancel" the empty text.
class LocationPicker : public QDialog {
    Q_OBJECT
public:
    explicit LocationPicker(const QString& preselect, QWidget* parent = nullptr);

    // The chosen container path; empty until "&Ok".
    QString SelectedFolderPath() const { return chosen_; }

private:
    void ok();

    ImageList images_{QStringLiteral("SelectFolder")};
    CabinetTreeModel model_{&images_, true};
    QTreeView* TreeView1 = nullptr;
    QPushButton* cmdOk = nullptr;
    QString chosen_;
};

// Shows the picker and returns the container path chosen, or the empty text.
QString PickLocation(QWidget* owner, const QString& preselect);

}  // namespace klv
