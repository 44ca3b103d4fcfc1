// A small window that embeds the editor control the way a host dialog does: a caption,
// the editor and a field beside it to take the focus away. For the tests and for a look at
// the control by hand; not part of the program.
#pragma once

#include <QWidget>

class QLineEdit;
class txtCtrl;

class DemoHost : public QWidget {
public:
    DemoHost();

    // Makes the program's widget prompt the process's prompt, as Klv does at start, so the
    // editor's Find, Open and Save ask the user in dialogs.
    static void UseWidgetPrompt();

    txtCtrl& editor() const { return *txtCtrl1_; }
    QLineEdit& other() const { return *other_; }
    // How often the editor reported that it got the focus.
    int touches() const { return touches_; }

private:
    txtCtrl* txtCtrl1_;
    QLineEdit* other_;
    int touches_ = 0;
};
