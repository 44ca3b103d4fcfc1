// The window that asks for the type of the associations a paste onto an item row makes.
#pragma once

#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QPushButton;

namespace klv {

class Associate : public QDialog {
    Q_OBJECT
public:
    // primaryObjectId: the ObjectID of the row pasted onto; pastedObjectIds: the ObjectIDs of
    // the items on the clipboard, which stays as it is.
    Associate(QWidget* owner, qint32 primaryObjectId, const QList<qint32>& pastedObjectIds);

private:
    QLabel* lblInfo = nullptr;
    QComboBox* cbAssociationType = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    qint32 primaryObjectId_;
    QList<qint32> pastedObjectIds_;

    void load();
    void ok();
};

// What the explorer's paste onto an item row calls: shows the window modally over owner
// and, on "OK", associates each pasted item with the row's item. Returns QDialog's result.
int ShowAssociateDialog(QWidget* owner, qint32 primaryObjectId, const QList<qint32>& pastedObjectIds);

}  // namespace klv
