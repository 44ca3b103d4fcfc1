// The about window: the program's title, version and a short notice.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace klv {

class AboutLg : public QDialog {
    Q_OBJECT
public:
    explicit AboutLg(QWidget* parent = nullptr);

    // "Ledgerly Ver.<major>.<minor>.<revision>", without leading zeros.
    static QString VersionText();

private:
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Command1 = nullptr;
};

}  // namespace klv
