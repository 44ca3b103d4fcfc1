// The note editor: a modal window around the rich-text editor control, in which a note's text
// is edited when an item opens it.
#pragma once

#include <QDialog>
#include <memory>

#include "app/storage/opening/OpenObject.h"
#include "platform/com/ComObject.h"

class QDialogButtonBox;

namespace klv {

class NoteEditorDialog : public QDialog, public NoteEditor {
    Q_OBJECT
public:
    // The editor control is created by its ProgID; throws ComError 429 when it cannot be.
    explicit NoteEditorDialog(QWidget* parent = nullptr);
    ~NoteEditorDialog() override;

    void SetContent(const QString& rtf) override;
    // Shows the window modally. OK keeps what was typed; Cancel or closing gives back the
    // text as it was set.
    void Run() override;
    QString Content() const override;

    // A note editor for the openers, owned by the main window's lifetime; nothing when the
    // editor control cannot be created.
    static std::unique_ptr<NoteEditor> Create(QWidget* parent);

private:
    com::ComObject control_;
    QWidget* editor_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QString given_;
    QString content_;
};

}  // namespace klv
