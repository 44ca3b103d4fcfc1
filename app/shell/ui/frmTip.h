// The tips window: one tip of the day at a time, "Next Tip", and whether it shows at start-up.
#pragma once

#include <QDialog>

#include "app/shell/TipsOfDay.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace klv {

class frmTip : public QDialog {
    Q_OBJECT
public:
    explicit frmTip(QWidget* parent = nullptr);
    ~frmTip() override;

    void DisplayCurrentTip();

private:
    void ShowNextTip();

    TipsOfDay tips_;
    QLabel* lblTipText = nullptr;
    QCheckBox* chkLoadTipsAtStartup = nullptr;
    QPushButton* cmdNextTip = nullptr;
    QPushButton* cmdOK = nullptr;
};

// Shows the tips window modeless (or brings an open one to the front). At start-up only when
// the user has not turned the tips off.
void ShowTipsAtStartup(bool atStartup);

}  // namespace klv
