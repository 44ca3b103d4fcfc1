// The folder picker "Select Folder": a small modal dialog in which the user chooses a cabinet
// or folder of the current database.
#pragma once

// The tree is filled anew from the database at each showing (cabinets in the database's
// order, each node's children alphabetically) and starts on the explorer's current folder, or
// on its nearest ancestor when that folder changed meanwhile; without one the first node is
// selected and the location stays empty. OK returns the location (a container path ending in
// "\", "" when none was chosen); Cancel and Escape return ""; the close box returns nothing.
// The answer is also kept in AppState::SelectedFolderPath, which the close box leaves alone.

#include <QDialog>
#include <optional>

#include "app/explorer/CabinetTreeModel.h"
#include "app/explorer/ImageList.h"

class QLabel;
class QPushButton;
class QTreeView;

namespace klv {

class SelectFolder : public QDialog {
    Q_OBJECT
public:
    // explorerKey: the explorer's current folder (empty: none).
    SelectFolder(QWidget* owner, const QString& explorerKey);
    ~SelectFolder() override;

    // Shows the picker modally over owner.
    static std::optional<QString> Choose(QWidget* owner, const QString& explorerKey);
    const std::optional<QString>& answer() const { return answer_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void load(const QString& explorerKey);
    void showLocation(const QModelIndex& index);
    void finish(const QString& path);

    ImageList images_;
    CabinetTreeModel model_{&images_, false};
    QTreeView* Folders = nullptr;
    QLabel* Location = nullptr;
    QPushButton* OK = nullptr;
    QPushButton* Cancel = nullptr;
    std::optional<QString> answer_;
};

}  // namespace klv
