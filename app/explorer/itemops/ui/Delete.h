// The dialog "Delete": asks whether the selected items go, and whether their stored documents
// and their references go with them.
#pragma once

// Both check boxes start unchecked at every showing. Yes runs the deletion (hourglass pointer)
// and closes; No closes. Whoever showed it brings the main window to the front afterwards.

#include <QDialog>
#include <optional>

#include "app/common/AppState.h"
#include "app/explorer/itemops/ItemOpResult.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace klv {

class Delete : public QDialog {
    Q_OBJECT
public:
    Delete(QWidget* owner, QList<SelectedItem> items);

    // What the deletion did; nothing while it has not run (No, or the dialog closed).
    const std::optional<ItemOpResult>& result() const { return result_; }

    // Shows the dialog modally for the items and returns what the deletion did.
    static std::optional<ItemOpResult> Run(QWidget* owner, const QList<SelectedItem>& items);

private:
    void yes();

    QCheckBox* Check1 = nullptr;
    QCheckBox* Check2 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QList<SelectedItem> items_;
    std::optional<ItemOpResult> result_;
};

}  // namespace klv
