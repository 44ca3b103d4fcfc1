#pragma once

// The prompt in its widget form: message boxes, input boxes, file and folder
// dialogs and the key prompt as Qt dialogs. The program installs it at start.

#include "platform/prompt/Prompt.h"

namespace klv {

class WidgetPrompt : public Prompt {
public:
    MsgResult message(const MessageRequest& request) override;
    std::optional<QString> input(const InputRequest& request) override;
    std::optional<QStringList> files(const FileDialogRequest& request) override;
    std::optional<QString> folder(const FolderRequest& request) override;
    std::optional<QString> secret(const SecretRequest& request) override;
};

// Installs one process-wide WidgetPrompt as the current prompt.
void InstallWidgetPrompt();

}  // namespace klv
