// The window that asks for an encryption key: the key typed twice, masked, 8 to 10 characters.
#pragma once

// The program reaches it only through the prompt layer (AskEncryptionKey), so tests script
// the key; InstallEncryptKeyBox() makes the widget prompt show it for that request.

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "platform/prompt/Prompt.h"

namespace klv {

class EncryptKeyBox : public QDialog {
    Q_OBJECT
public:
    explicit EncryptKeyBox(QWidget* parent = nullptr);

    // The accepted key: empty after Cancel, and before OK.
    QString Key;

private:
    void entryChanged(const QString& text);
    void ok();
    void cancel();
    void showEvent(QShowEvent* event) override;

    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QPushButton* Ok = nullptr;
    QPushButton* Cancel = nullptr;
};

// Shows EncryptKeyBox modally: the key, or nothing when none was accepted.
std::optional<QString> ShowEncryptKeyBox(const SecretRequest& request, QWidget* owner);

// Registers EncryptKeyBox with the widget prompt for the encryption key request.
void InstallEncryptKeyBox();

}  // namespace klv
