// "Select Search Keywords": builds a keyword expression from the global keyword list of the
// current database with "<= AND" and "<= OR".
#pragma once

// SelectKeywordString belongs to the object: the caller reads it after the modal dialog closed.
// OK sets it to the sanitized expression; Cancel and the close box leave it unset, so that the
// caller's own box keeps its text.

#include <QDialog>
#include <optional>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace klv {

class frmGetS_Keywords : public QDialog {
    Q_OBJECT
public:
    explicit frmGetS_Keywords(QWidget* owner);

    // The expression of the last OK; nothing after Cancel or the close box.
    std::optional<QString> SelectKeywordString;

    // Shows the picker modally over owner; the expression on OK, nothing otherwise.
    static std::optional<QString> Choose(QWidget* owner);

    QLineEdit* Text1 = nullptr;
    QListWidget* lstGlobalKeywords = nullptr;
    QPushButton* cmdAddAndKeyword = nullptr;
    QPushButton* cmdAddOrKeyword = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void loadKeywords();
};

}  // namespace klv
