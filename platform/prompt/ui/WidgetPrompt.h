#pragma once

// The prompt in its widget form: message boxes, input boxes, file and folder
// dialogs, the key prompt and the printer dialog as Qt dialogs. The program installs it at start.

#include <functional>

#include "platform/prompt/Prompt.h"

class QWidget;

namespace klv {

class WidgetPrompt : public Prompt {
public:
    MsgResult message(const MessageRequest& request) override;
    std::optional<QString> input(const InputRequest& request) override;
    std::optional<QStringList> files(const FileDialogRequest& request) override;
    std::optional<QString> folder(const FolderRequest& request) override;
    std::optional<QString> secret(const SecretRequest& request) override;
    std::optional<PrinterChoice> printer(const PrinterRequest& request) override;
    // A small window with the text and Cancel, modal to the whole program while it is shown, so
    // only Cancel takes a press meanwhile; it is not waited in: the caller keeps the events going.
    std::unique_ptr<WaitNotice> wait(const WaitRequest& request) override;
};

// Installs one process-wide WidgetPrompt as the current prompt.
void InstallWidgetPrompt();

// A window that asks a secret its own way: it returns the secret, or nothing when cancelled.
using SecretForm = std::function<std::optional<QString>(const SecretRequest& request, QWidget* owner)>;
// Serves key prompts whose request names `name` as its form with that window (replacing an
// earlier one of that name); an empty form removes it again.
void RegisterSecretForm(const QString& name, SecretForm form);

}  // namespace klv
