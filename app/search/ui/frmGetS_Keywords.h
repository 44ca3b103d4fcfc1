// "Select Search Keywords": builds a keyword expression from the global keyword list of the
// current database with "<= AND" and "<= OR".
#pragma once

// SelectKeywordString belongs to the object: the caller reads it after the modal dialog closed.
// OK sets it to the sanitized expression; Cancel and the close box leave it unset, so that the
// caller's own box keeps its text. Its controls are private; tests find them by their names.

#include <QDialog>
#include <optional>

class QListWidget;
class QPlainTextEdit;

namespace klv {

class frmGetS_Keywords : public QDialog {
    Q_OBJECT
public:
    explicit frmGetS_Keywords(QWidget* owner);

    // The expression of the last OK; nothing after Cancel or the close box.
    std::optional<QString> SelectKeywordString;

    // Shows the picker modally over owner; the expression on OK, nothing otherwise.
    static std::optional<QString> Choose(QWidget* owner);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void loadKeywords();

    QPlainTextEdit* Text1 = nullptr;
    QListWidget* lstGlobalKeywords = nullptr;
};

}  // namespace klv
