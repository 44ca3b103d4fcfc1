/*
 * Keeps a tree of nodes for Qt views. The nodes are owned through roots_ and each node's children,
 * while nodes_ maps case-folded keys to raw pointers into that tree, so a change has to keep both
 * in step. A QModelIndex carries the node's pointer, and the row stored in a node lets its index
 * be made without searching the siblings. Insertions and removals are announced one by one or,
 * between beginBatch() and endBatch(), as a single reset.
 */
#include "app/explorer/CabinetTreeModel.h"

#include "app/explorer/ImageList.h"

namespace klv {

CabinetTreeModel::CabinetTreeModel(ImageList* images, bool sortRoots, QObject* parent)
    : QAbstractItemModel(parent), images_(images), sortRoots_(sortRoots) {}

CabinetTreeModel::~CabinetTreeModel() = default;

bool CabinetTreeModel::addNode(const QString& parentKey, const QString& key, const QString& text,
                               const QString& image, const QString& tag) {
    if (key.isEmpty() || contains(key)) return false;
    Node* parent = nullptr;
    if (!parentKey.isEmpty()) {
        parent = find(parentKey);
        // A parent that is named but missing refuses the node; going on with a null parent would
        // make it a root.
        if (!parent) return false;
    }
    auto& siblings = siblingsOf(parent);
    int row = int(siblings.size());
    if (parent || sortRoots_) {
        // After every sibling whose text does not come later: equal texts keep the order added.
        const QString folded = text.toCaseFolded();
        // Binary search for the first sibling that sorts later. Adding "B" to "a", "b", "c": mid 1
        // is not later, so lo is 2; mid 2 is later, so hi is 2, and the node goes in at row 2,
        // behind the equal "b".
        int lo = 0;
        int hi = row;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (folded < siblings[mid]->folded)
                hi = mid;
            else
                lo = mid + 1;
        }
        row = lo;
    }
    auto node = std::make_unique<Node>();
    node->key = key;
    node->text = text;
    node->folded = text.toCaseFolded();
    node->image = image;
    node->tag = tag;
    node->parent = parent;
    // Qt wants this call before the siblings change and endInsertRows() after; inside a batch the
    // open reset stands in for both.
    if (!batch_) beginInsertRows(indexOf(parent), row, row);
    Node* added = node.get();
    siblings.insert(siblings.begin() + row, std::move(node));
    // The insertion shifted the later siblings; a stale row would give wrong indexes in indexOf().
    for (int i = row; i < int(siblings.size()); ++i) siblings[i]->row = i;
    nodes_.insert(fold(key), added);
    if (firstKey_.isEmpty()) firstKey_ = key;
    if (!batch_) endInsertRows();
    return true;
}

// Takes a whole subtree out of nodes_. It reads the nodes' keys, so it has to run before they are
// destroyed, or the lookup would keep dangling pointers.
void CabinetTreeModel::forget(Node* node) {
    for (const auto& child : node->children) forget(child.get());
    nodes_.remove(fold(node->key));
}

void CabinetTreeModel::removeChildren(const QString& key) {
    Node* node = find(key);
    // With no children the range below would be 0 to -1, which beginRemoveRows() does not allow.
    if (!node || node->children.empty()) return;
    if (!batch_) beginRemoveRows(indexOf(node), 0, int(node->children.size()) - 1);
    for (const auto& child : node->children) forget(child.get());
    node->children.clear();
    if (!batch_) endRemoveRows();
}

void CabinetTreeModel::removeNode(const QString& key) {
    Node* node = find(key);
    if (!node) return;
    Node* parent = node->parent;
    auto& siblings = siblingsOf(parent);
    // Copied, like the parent above, because the erase destroys the node while the row is still
    // needed for renumbering.
    const int row = node->row;
    if (!batch_) beginRemoveRows(indexOf(parent), row, row);
    forget(node);
    siblings.erase(siblings.begin() + row);
    for (int i = row; i < int(siblings.size()); ++i) siblings[i]->row = i;
    if (!batch_) endRemoveRows();
}

void CabinetTreeModel::clear() {
    if (!batch_) beginResetModel();
    roots_.clear();
    nodes_.clear();
    firstKey_.clear();
    if (!batch_) endResetModel();
}

void CabinetTreeModel::beginBatch() {
    // Batches nest: two begins and two ends take batch_ through 1, 2, 1, 0, and only the outermost
    // pair resets the model.
    if (batch_++ == 0) beginResetModel();
}

void CabinetTreeModel::endBatch() {
    // An end without a begin is ignored, so the count never drops below zero.
    if (batch_ > 0 && --batch_ == 0) endResetModel();
}

// firstKey_ can name a node removed since, so it is looked up before it is returned.
QString CabinetTreeModel::firstKey() const { return contains(firstKey_) ? keyOf(firstKey_) : QString(); }

QString CabinetTreeModel::keyOf(const QString& key) const {
    const Node* n = find(key);
    return n ? n->key : QString();
}

QString CabinetTreeModel::keyOf(const QModelIndex& index) const {
    if (!index.isValid()) return QString();
    // The index must come from this model and its node must still exist, as the pointer is
    // followed unchecked.
    return static_cast<const Node*>(index.internalPointer())->key;
}

QModelIndex CabinetTreeModel::indexOfKey(const QString& key) const { return indexOf(find(key)); }

QString CabinetTreeModel::textOf(const QString& key) const {
    const Node* n = find(key);
    return n ? n->text : QString();
}

QString CabinetTreeModel::imageOf(const QString& key) const {
    const Node* n = find(key);
    return n ? n->image : QString();
}

QString CabinetTreeModel::tagOf(const QString& key) const {
    const Node* n = find(key);
    return n ? n->tag : QString();
}

QString CabinetTreeModel::parentKeyOf(const QString& key) const {
    const Node* n = find(key);
    return n && n->parent ? n->parent->key : QString();
}

QStringList CabinetTreeModel::childKeys(const QString& key) const {
    QStringList keys;
    if (const Node* n = find(key)) {
        for (const auto& c : n->children) keys << c->key;
    }
    return keys;
}

QStringList CabinetTreeModel::rootKeys() const {
    QStringList keys;
    for (const auto& r : roots_) keys << r->key;
    return keys;
}

QString CabinetTreeModel::fullPath(const QString& key) const {
    QStringList texts;
    // Walks upwards and prepends: for "F" under root "C" the list is "F", then "C", "F", giving
    // "C\F".
    for (const Node* n = find(key); n; n = n->parent) texts.prepend(n->text);
    return texts.join(QLatin1Char('\\'));
}

bool CabinetTreeModel::isBelow(const QString& key, const QString& ancestor) const {
    const Node* a = find(ancestor);
    if (!a) return false;
    for (const Node* n = find(key); n; n = n->parent) {
        // Compares the parent, not the node itself, so a key is not below itself.
        if (n->parent == a) return true;
    }
    return false;
}

void CabinetTreeModel::setImage(const QString& key, const QString& image) {
    Node* n = find(key);
    if (!n || n->image == image) return;
    n->image = image;
    const QModelIndex i = indexOf(n);
    emit dataChanged(i, i, {Qt::DecorationRole, ImageRole});
}

QModelIndex CabinetTreeModel::indexOf(Node* node) const {
    // An invalid index stands for the root level in Qt, which is what a null parent means here.
    // None are made during a batch, when the views await the reset.
    if (!node || batch_) return QModelIndex();
    return createIndex(node->row, 0, node);
}

QModelIndex CabinetTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return QModelIndex();
    const auto& siblings =
        siblingsOf(parent.isValid() ? static_cast<Node*>(parent.internalPointer()) : nullptr);
    if (row >= int(siblings.size())) return QModelIndex();
    return createIndex(row, 0, siblings[row].get());
}

QModelIndex CabinetTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return QModelIndex();
    return indexOf(static_cast<Node*>(child.internalPointer())->parent);
}

int CabinetTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, by Qt's convention for tree models.
    if (parent.column() > 0) return 0;
    return int(siblingsOf(parent.isValid() ? static_cast<Node*>(parent.internalPointer()) : nullptr).size());
}

int CabinetTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant CabinetTreeModel::data(const QModelIndex& index, int role) const {
    // Also turns away indexes of another model or out of range, before the pointer is used.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const Node* n = static_cast<const Node*>(index.internalPointer());
    switch (role) {
        case Qt::DisplayRole:
            return n->text;
        case Qt::DecorationRole:
            return images_ ? QVariant(images_->icon(n->image)) : QVariant();
        case KeyRole:
            return n->key;
        case ImageRole:
            return n->image;
        case TagRole:
            return n->tag;
        default:
            return {};
    }
}

Qt::ItemFlags CabinetTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace klv
