// The main window's commands that put things into the catalogue: the New dialog (File menu,
// toolbar, explorer pop-up, and after connecting an empty database) and the Register dialog
// (File menu, toolbar button and its menu, explorer pop-up, notification menu).
#include <QAction>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/explorer/ItemListActions.h"
#include "app/explorer/ui/Form1.h"
#include "app/mainwindow/ui/FrmMain.h"
#include "app/registration/ui/Register.h"
#include "app/registration/ui/newFolder.h"

namespace klv {

void FrmMain::ShowNewDialog() {
    // Modal without a loop of its own: connecting an empty database shows it and goes on.
    auto* dialog = new newFolder(registerExplorer(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this] { UpdateCommandState(); });
    dialog->open();
}

ExplorerState* FrmMain::registerExplorer() {
    Form1* form = explorer(false);
    return form && (dbstate().OpenWindowFlags & openwindow::Explorer) ? &form->state() : nullptr;
}

void FrmMain::ShowRegisterForType(int index) {
    runUpdatingCommandState([&] { klv::ShowRegisterForType(index, registerExplorer(), this); });
}

void FrmMain::wireRegister() {
    // Files and text another program drops on the explorer are registered where they fell.
    InstallDropRegistration([this](const QString& location, const DroppedData& dropped) {
        runUpdatingCommandState([&] {
            ExplorerState* state = registerExplorer();
            const QString container = location.isEmpty() ? QString() : location + QLatin1Char('\\');
            if (!dropped.files.isEmpty())
                RegisterDroppedFiles(dropped.files, container, state, this);
            else
                RegisterDroppedText(dropped.richText,
                                    dropped.hasPlainText ? std::optional(dropped.plainText) : std::nullopt,
                                    state, this);
        });
    });
    const auto newDialog = [this] { ShowNewDialog(); };
    on(QStringLiteral("mnufile_create"), newDialog);
    on(QStringLiteral("r1(18)"), newDialog);
    on(QStringLiteral("Toolbar2.Create"), [this, newDialog] { runToolbarButton(newDialog); });

    // The separator entries (index 1) have no command of their own.
    for (int i = 0; i < 9; ++i) {
        if (i == 1) continue;
        on(QStringLiteral("mnufile_registerspecific(%1)").arg(i), [this, i] { ShowRegisterForType(i); });
        on(QStringLiteral("r1_registerspecific(%1)").arg(i), [this, i] { ShowRegisterForType(i); });
        on(QStringLiteral("SysTrayRegisterSpecific(%1)").arg(i), [this, i] {
            RestoreFromTray();
            ShowRegisterForType(i);
        });
    }
    on(QStringLiteral("Toolbar2.Register"), [this] { runToolbarButton([this] { ShowRegisterForType(0); }); });
    // The button menu's entries count from 1; the dispatcher's index is one less.
    for (const char* key : {"Any", "EDocs", "ILink", "Notes", "Reminder", "ToDo", "PaperDocs", "MiscItems"}) {
        QAction* entry = command(QStringLiteral("Toolbar2.Register.") + QLatin1String(key));
        on(entry->objectName(), [this, entry] { ShowRegisterForType(entry->data().toInt() - 1); });
    }
}

}  // namespace klv
