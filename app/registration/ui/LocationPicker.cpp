/*
 * Builds a small modal dialog around the cabinet tree and turns the chosen node into a container
 * path. The constructor fills the model, picks a starting node and ties the Ok button to the
 * tree's current node. ok() stores the path and closes the dialog, and PickLocation() wraps one
 * whole run of it.
 */
#include "app/registration/ui/LocationPicker.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/explorer/CabinetTreeFill.h"

namespace klv {

LocationPicker::LocationPicker(const QString& preselect, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SelectFolder"));
    setWindowTitle(QStringLiteral("Select Folder"));
    auto* layout = new QVBoxLayout(this);
    TreeView1 = new QTreeView(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setModel(&model_);
    layout->addWidget(TreeView1);
    auto* buttons = new QDialogButtonBox(this);
    cmdOk = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    layout->addWidget(buttons);
    connect(cmdOk, &QPushButton::clicked, this, [this] { ok(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(TreeView1, &QTreeView::doubleClicked, this, [this] { ok(); });
    resize(360, 420);

    RunGuarded(QStringLiteral("SelectFolder.Load"), [&] {
        const std::optional<QString> first = FillCabinetTree(dbstate().CurrentDbPath, QString(), model_);
        QString key = model_.keyOf(preselect);
        // A preselect path that the tree does not hold has no key, so the first node found by the
        // fill is used; with an empty tree nothing becomes current.
        if (key.isEmpty() && first) key = *first;
        const QModelIndex index = model_.indexOfKey(key);
        if (!index.isValid()) return;
        TreeView1->setCurrentIndex(index);
        TreeView1->scrollTo(index);
    });
    // The starting node was set before the connection below exists, so the button's first state is
    // set by hand. The connection needs the selection model that setModel() created.
    cmdOk->setEnabled(TreeView1->currentIndex().isValid());
    connect(TreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& now) { cmdOk->setEnabled(now.isValid()); });
}

void LocationPicker::ok() {
    const QString key = model_.keyOf(TreeView1->currentIndex());
    // Without a current node the dialog stays open.
    if (key.isEmpty()) return;
    chosen_ = model_.fullPath(key) + QLatin1Char('\\');
    accept();
}

QString PickLocation(QWidget* owner, const QString& preselect) {
    LocationPicker picker(preselect, owner);
    // The result code is not needed: only ok() sets the path, so a cancelled run returns empty
    // text.
    picker.exec();
    return picker.SelectedFolderPath();
}

}  // namespace klv
