#include "app/explorer/ExplorerDisplay.h"

#include <QSet>

#include "app/common/AppState.h"
#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/CabinetTreeFill.h"
#include "app/explorer/ContainerRows.h"
#include "app/explorer/RowRefresh.h"
#include "platform/dao/Recordset.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

dao::DatabasePtr currentDb() {
    const QString path = dbstate().CurrentDbPath;
    return path.isEmpty() ? dao::DatabasePtr() : OpenKlvDatabase(path);
}

const QString kCabinetImage = QLatin1String(iconkey::Cabinet);
const QString kFolderImage = QLatin1String(iconkey::Folder);
const QString kOpenFolderImage = QLatin1String(iconkey::OpenFolder);

}  // namespace

// Spans a routine that changes the tree; when the outermost one ends, the view is told which
// node is selected now.
class ExplorerDisplay::Change {
public:
    explicit Change(ExplorerDisplay& d) : d_(d) { ++d_.changes_; }
    ~Change() {
        if (--d_.changes_ == 0) emit d_.selectionChanged(d_.selectedKey());
    }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

private:
    ExplorerDisplay& d_;
};

ExplorerDisplay::ExplorerDisplay(QObject* parent)
    : QObject(parent), tree_(&images_, true), list_(&images_, openwindow::Explorer) {
    connect(&currentDatabase(), &CurrentDatabase::objectsChanged, this, [this](const QList<qint32>& ids) {
        RunGuarded(QStringLiteral("RefreshObjectRow"), [&] { RefreshObjects(ids); });
    });
}

ExplorerDisplay::~ExplorerDisplay() = default;

QString ExplorerDisplay::selectedKey() const { return tree_.keyOf(selected_); }

void ExplorerDisplay::selectNode(const QString& key) {
    const QString found = tree_.keyOf(key);
    if (found == selectedKey()) return;
    selected_ = found;
    if (!changing()) emit selectionChanged(found);
}

void ExplorerDisplay::setCurrentPath(const QString& path) {
    if (label2_ == path) return;
    label2_ = path;
    emit currentPathChanged(path);
}

QString ExplorerDisplay::selectedPath() const {
    const QString key = selectedKey();
    return key.isEmpty() ? QString() : tree_.fullPath(key) + QLatin1Char('\\');
}

void ExplorerDisplay::showFirstNodePath() {
    if (!tree_.isEmpty()) setCurrentPath(tree_.textOf(tree_.firstKey()) + QLatin1Char('\\'));
}

void ExplorerDisplay::Load() {
    Change change(*this);
    dbstate().OpenWindowFlags |= openwindow::Explorer;
    Quietly([&] {
        const dao::DatabasePtr db = currentDb();
        if (!db) return;
        AddCabinets(db, tree_, true);
        emit commandStateNeeded();
        showFirstNodePath();
    });
}

void ExplorerDisplay::Unload() {
    Quietly([&] { Clear(); });
    dbstate().OpenWindowFlags &= ~openwindow::Explorer;
    emit commandStateNeeded();
}

void ExplorerDisplay::Clear() {
    Change change(*this);
    list_.clear();
    tree_.clear();
    selected_.clear();
}

void ExplorerDisplay::InitDisplay() {
    Change change(*this);
    Clear();
    if (!dbstate().CurrentDbPath.isEmpty()) {
        const dao::DatabasePtr db = currentDb();
        // The label and the command state stay as they are.
        if (!db) return;
        AddCabinets(db, tree_, true);
        if (!tree_.isEmpty()) {
            treeclick(tree_.firstKey());
            selectNode(tree_.firstKey());
            appstate().SelectionFromTree = true;
        }
        emit displayFilled();
    }
    showFirstNodePath();
    emit commandStateNeeded();
}

void ExplorerDisplay::treeclick(const QString& key) {
    BusyPointer busy;
    list_.clear();
    if (!tree_.contains(key)) return;
    const QString path = tree_.fullPath(key) + QLatin1Char('\\');
    const dao::DatabasePtr db = currentDb();
    if (!db) return;
    const bool descending = sort_.SortOrder == 1;
    if (descending) sort_.Sorted = false;
    list_.setRows(
        LoadContainerRows(db, path, RowContext{&images_, dbstate().CurrentDbPath, filter_}, descending));
    // A text order chosen by a header click stays in force over an ascending fill.
    if (!descending && sort_.Sorted) list_.sortByText(sort_.SortKey, sort_.SortOrder);
    emit sortChanged();
}

bool ExplorerDisplay::rowExists(const dao::DatabasePtr& db, const QString& key) const {
    const QString parent = tree_.parentKeyOf(key);
    const QString text = tree_.textOf(key);
    const dao::RecordsetPtr rs =
        parent.isEmpty() ? QueryObjectsByNameAndType(db, text, QLatin1String(kCabinetTag), QString())
                         : QueryObjectsByContainerAndName(db, parent, text, QString());
    return !rs->IsEOF();
}

void ExplorerDisplay::recoverMissing(const dao::DatabasePtr& db, const QString& key) {
    QString name = tree_.textOf(key);
    QString current = key;
    bool missing = true;
    while (missing) {
        MsgBox(QStringLiteral("Folder: '") + name + QStringLiteral("' does not exist."));
        const QString parent = tree_.parentKeyOf(current);
        if (parent.isEmpty()) {
            name.clear();
            break;
        }
        current = parent;
        name = parent;
        missing = !rowExists(db, current);
    }
    Reselect(name);
}

void ExplorerDisplay::Reselect(const QString& path) {
    Change change(*this);
    InitTree(path);
    if (!tree_.contains(path)) {
        // Only the rebuild and the list's refill take effect.
        Node_refresh(path);
        return;
    }
    selectNode(path);
    NodeClick(path);
    Node_refresh(path);
}

void ExplorerDisplay::NodeClick(const QString& key) {
    Change change(*this);
    appstate().SelectionFromTree = true;
    if (!tree_.contains(key)) return;
    const dao::DatabasePtr db = currentDb();
    if (!db) return;
    if (!rowExists(db, key)) {
        recoverMissing(db, key);
    } else {
        // From here on a failing step is passed over.
        Quietly([&] {
            tree_.removeChildren(key);
            AddChildFolders(db, key, tree_);
        });
        const QString selected = selectedKey();
        if (!selected.isEmpty()) {
            const QString path = selectedPath();
            Quietly([&] {
                const QString current = tree_.keyOf(label2_);
                if (current.isEmpty() || tree_.imageOf(current) == kCabinetImage) return;
                if (label2_ == path)
                    tree_.setImage(current, kOpenFolderImage);
                else if (tree_.imageOf(current) == kOpenFolderImage)
                    tree_.setImage(current, kFolderImage);
            });
            if (label2_ != path) {
                if (tree_.imageOf(selected) != kCabinetImage) tree_.setImage(selected, kOpenFolderImage);
                treeclick(selected);
                setCurrentPath(path);
                sort_.Sorted = false;
                emit sortChanged();
            }
        }
    }
    emit commandStateNeeded();
}

void ExplorerDisplay::Node_refresh(const QString& strpath) {
    (void)strpath;  // the list always follows the tree's selected node
    Change change(*this);
    try {
        list_.clear();
        if (tree_.isEmpty()) return;
        if (selectedKey().isEmpty()) selectNode(tree_.firstKey());
        BusyPointer busy;
        treeclick(selectedKey());
    } catch (...) {
        ReportCurrentException(QStringLiteral("Node_refresh"));
    }
}

void ExplorerDisplay::InitTree(const QString& refreshpath) {
    Change change(*this);
    const dao::DatabasePtr db = currentDb();
    if (!db) return;
    // Without cabinets the tree and the list keep what they show.
    if (!QueryObjectsByType(db, QLatin1String(kCabinetTag), QString())->IsEOF()) {
        tree_.clear();
        list_.clear();
        selected_.clear();
        AddCabinets(db, tree_, true);
    }
    emit commandStateNeeded();
    if (!refreshpath.isEmpty())
        Node_refresh(refreshpath);
    else
        showFirstNodePath();
}

void ExplorerDisplay::Collapse(const QString& key) {
    Change change(*this);
    // The tree moves its selection up to a collapsed node that held it below.
    if (tree_.isBelow(selectedKey(), key)) selectNode(key);
    const QString selected = selectedKey();
    const QString path = selectedPath();
    Quietly([&] {
        const QString current = tree_.keyOf(label2_);
        if (current.isEmpty() || tree_.imageOf(current) == kCabinetImage) return;
        if (!selected.isEmpty() && label2_ == path)
            tree_.setImage(current, kOpenFolderImage);
        else if (tree_.imageOf(current) == kOpenFolderImage)
            tree_.setImage(current, kFolderImage);
    });
    if (tree_.imageOf(key) != kCabinetImage)
        tree_.setImage(key, tree_.keyOf(key) == selected ? kOpenFolderImage : kFolderImage);
    if (selected.isEmpty() || label2_ == path) return;
    setCurrentPath(path);
    treeclick(key);
}

void ExplorerDisplay::Expand(const QString& key) {
    if (!appstate().SelectionFromTree) return;
    NodeClick(key);
    const QString selected = selectedKey();
    if (!selected.isEmpty() && tree_.textOf(selected) == tree_.textOf(key)) emit commandStateNeeded();
}

void ExplorerDisplay::RefreshObjects(const QList<qint32>& ids) {
    const QSet<qint32> changed(ids.begin(), ids.end());
    QList<qint32> shown;
    for (const ItemRow& r : list_.rows()) {
        if (changed.contains(r.id) || changed.contains(r.masterId)) shown << r.id;
    }
    for (const qint32 id : shown) RefreshObjectRow(id, openwindow::Explorer);
}

void ExplorerDisplay::ColumnClick(int column) {
    if (column < 0 || column >= ItemListModel::ColumnCount) return;
    const bool isDate = ItemListModel::Headers().at(column) == QLatin1String("Date");
    auto toggle = [this] { sort_.SortOrder = sort_.SortOrder == 0 ? 1 : 0; };
    if (column == sort_.SortKey && (sort_.Sorted || isDate)) toggle();
    sort_.SortKey = column;
    if (column == 0) {
        // Every click on "Name" reverses the order and reads the folder again in it.
        toggle();
        treeclick(selectedKey());
        sort_.Sorted = false;
    } else if (isDate) {
        sort_.Sorted = false;
        list_.sortByDate(sort_.SortOrder);
    } else {
        sort_.Sorted = true;
        list_.sortByText(column, sort_.SortOrder);
    }
    emit sortChanged();
}

}  // namespace klv
