// The splash window shown while the program starts: one picture, no caption bar; a key press or
// losing the activation closes it.
#pragma once

#include <QWidget>

namespace klv {

class frmSplashA : public QWidget {
    Q_OBJECT
public:
    explicit frmSplashA(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
};

}  // namespace klv
