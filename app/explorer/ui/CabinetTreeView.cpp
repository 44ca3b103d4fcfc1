#include "app/explorer/ui/CabinetTreeView.h"

#include <QTreeView>

#include "app/explorer/CabinetTreeFill.h"
#include "app/explorer/CabinetTreeModel.h"

namespace klv {

namespace {

CabinetTreeModel* modelOf(QTreeView* tree) {
    return tree ? qobject_cast<CabinetTreeModel*>(tree->model()) : nullptr;
}

}  // namespace

void FillCabinetTree(const QString& databasePath, const QString& connect, QTreeView* tree) {
    CabinetTreeModel* model = modelOf(tree);
    if (!model) return;
    const std::optional<QString> first = FillCabinetTree(databasePath, connect, *model);
    if (!first || first->isEmpty()) return;
    const QModelIndex index = model->indexOfKey(*first);
    tree->setCurrentIndex(index);
    tree->scrollTo(index);
}

void FillFolderBranch(const QString& key, const QString& databasePath, const QString& connect,
                      QTreeView* tree) {
    if (CabinetTreeModel* model = modelOf(tree)) FillFolderBranch(key, databasePath, connect, *model);
}

}  // namespace klv
