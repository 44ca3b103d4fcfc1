// A reminder list window: the Reminders window or the To Do List, as configured. Lists the due
// memos of its subtype, shows the selected one's dates, text and status, and lets the user set
// the status, open its Properties, delete it or reload the list.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "app/common/CurrentDatabase.h"
#include "app/shell/reminders/ReminderList.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeView;

namespace klv {

class frmReminder : public QWidget {
    Q_OBJECT
public:
    // Loads the window as configured: refreshes the subtype's states and fills the list, then
    // takes the captions, icon and status values. The caller shows it.
    // owner: the window brought back to the front when the list is closed by its Cancel (none: none).
    explicit frmReminder(const ReminderListConfig& config, QWidget* owner = nullptr);

    QString SubType;
    QString ColHeader1;
    QString ColHeader2;
    QStringList Status;

    // Queries and fills the list, then selects and shows the first row.
    void LoadReminderList();
    // Shows one memo's dates, text and status; 0 clears the boxes and the status combo.
    void DisplayReminder(qint32 objectId);
    // Removes the row at index (1-based) and selects a neighbour; index is lowered to the last
    // position when it lies past the end of the shortened list.
    void RemoveReminder(int& index);

protected:
    bool event(QEvent* event) override;
    // Escape presses Cancel.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QWidget> owner_;
    void Form_Activate();
    void cbStatus_Click();
    void cmdProperties_Click();
    void cmdDelete_Click();
    void cmdRefresh_Click();
    void cmdCancel_Click();
    // Item news: rows of memos gone leave the list, changed ones show their name, start and,
    // when selected, details afresh; a memo of this kind added loads the list again.
    void followNews(const QList<qint32>& ids, ItemChange what);
    int selectedRow() const;
    // Selects the row and shows its memo.
    void selectRow(int row);

    ReminderListModel model_;
    // The memo shown, as read: its dates decide where it belongs after the Properties dialog.
    std::optional<ReminderDetails> shown_;
    bool loading_ = false;
    bool selecting_ = false;

    QTreeView* ReminderList = nullptr;
    QLineEdit* txtStartDate = nullptr;
    QLineEdit* txtEndDate = nullptr;
    QPlainTextEdit* Reminder = nullptr;
    QComboBox* cbStatus = nullptr;
    QLabel* lbStartDate = nullptr;
    QLabel* lbEndDate = nullptr;
    QLabel* LbReminder = nullptr;
    QLabel* lbStatus = nullptr;
    QPushButton* cmdProperties = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QPushButton* cmdCancel = nullptr;
};

}  // namespace klv
