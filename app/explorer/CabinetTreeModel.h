// The cabinet and folder tree's model: one node per cabinet or folder, keyed by its container
// path, children in alphabetical order of their text.
#pragma once

// Keys are compared without regard to case, as the database compares container paths, so two
// rows whose paths differ only in case share one node: the second is not added. A node's
// picture is its image key in the tree's image list ("cabinet", "folder", "ofolder").

#include <QAbstractItemModel>
#include <QHash>
#include <QStringList>
#include <memory>
#include <vector>

namespace klv {

class ImageList;

class CabinetTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole, ImageRole, TagRole };

    // sortRoots: the root nodes too are kept in alphabetical order; otherwise they stay in the
    // order they were added. images must outlive the model.
    explicit CabinetTreeModel(ImageList* images = nullptr, bool sortRoots = true, QObject* parent = nullptr);
    ~CabinetTreeModel() override;

    // Adds a node below the node keyed parentKey (empty: a root node). False, and nothing added,
    // when the key is already in the tree or the parent is not.
    bool addNode(const QString& parentKey, const QString& key, const QString& text, const QString& image,
                 const QString& tag);
    // Removes the node's children and everything below them.
    void removeChildren(const QString& key);
    // Removes the node with everything below it; a key not in the tree is no fault.
    void removeNode(const QString& key);
    void clear();
    // Many nodes at once: views hear of them in one reset at the end.
    void beginBatch();
    void endBatch();

    bool contains(const QString& key) const { return nodes_.contains(fold(key)); }
    bool isEmpty() const { return roots_.empty(); }
    int nodeCount() const { return int(nodes_.size()); }
    // The key of the first node added since the tree was last emptied; empty when none.
    QString firstKey() const;
    // The key as the node was added with it (the lookup ignores case); empty when none.
    QString keyOf(const QString& key) const;
    QString keyOf(const QModelIndex& index) const;
    QModelIndex indexOfKey(const QString& key) const;
    QString textOf(const QString& key) const;
    QString imageOf(const QString& key) const;
    QString tagOf(const QString& key) const;
    // The parent's key; empty for a root node or a key not in the tree.
    QString parentKeyOf(const QString& key) const;
    bool hasParent(const QString& key) const { return !parentKeyOf(key).isEmpty(); }
    QStringList childKeys(const QString& key) const;
    QStringList rootKeys() const;
    // The texts from the root down, joined by "\" (no "\" at the end).
    QString fullPath(const QString& key) const;
    // True when key lies below ancestor (not the node itself).
    bool isBelow(const QString& key, const QString& ancestor) const;
    void setImage(const QString& key, const QString& image);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Node {
        QString key;
        QString text;
        QString folded;  // the text as siblings are ordered by it
        QString image;
        QString tag;
        Node* parent = nullptr;
        int row = 0;
        std::vector<std::unique_ptr<Node>> children;
    };

    static QString fold(const QString& key) { return key.toCaseFolded(); }
    Node* find(const QString& key) const { return nodes_.value(fold(key)); }
    std::vector<std::unique_ptr<Node>>& siblingsOf(Node* parent) {
        return parent ? parent->children : roots_;
    }
    const std::vector<std::unique_ptr<Node>>& siblingsOf(Node* parent) const {
        return parent ? parent->children : roots_;
    }
    QModelIndex indexOf(Node* node) const;
    void forget(Node* node);

    ImageList* images_;
    bool sortRoots_;
    std::vector<std::unique_ptr<Node>> roots_;
    QHash<QString, Node*> nodes_;
    QString firstKey_;
    int batch_ = 0;
};

}  // namespace klv
