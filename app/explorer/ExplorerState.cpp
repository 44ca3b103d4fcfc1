#include "app/explorer/ExplorerState.h"

#include <QTimer>
#include <algorithm>

#include "app/common/BusyPointer.h"
#include "app/common/HandlerGuard.h"
#include "app/database/OpenKlvDatabase.h"
#include "app/database/QueryStrings.h"
#include "app/explorer/CabinetTreeFill.h"
#include "app/explorer/ContainerRows.h"
#include "app/explorer/RowRefresh.h"
#include "app/explorer/itemops/ContainerPaths.h"
#include "platform/dao/Recordset.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

const QString kCabinetImage = QLatin1String(iconkey::Cabinet);
const QString kFolderImage = QLatin1String(iconkey::Folder);
const QString kOpenFolderImage = QLatin1String(iconkey::OpenFolder);

// Node keys, like container paths, are compared without regard to case.
bool sameKey(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The selection's ranges that hold whole rows, in the order of their first rows.
QItemSelection wholeRowRanges(const QItemSelectionModel& selection, int columns) {
    QItemSelection ranges;
    for (const QItemSelectionRange& range : selection.selection()) {
        if (range.left() == 0 && range.right() == columns - 1) ranges.append(range);
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const QItemSelectionRange& a, const QItemSelectionRange& b) { return a.top() < b.top(); });
    return ranges;
}

}  // namespace

ExplorerState::ExplorerState(QObject* parent) : QObject(parent), tree_(&images_, true), list_(&images_) {
    // The view moves the tree's current node itself (keys, a press): the state follows once
    // the view's event is done, never while the view is still working on its rows.
    auto queueFollow = [this] {
        if (followQueued_) return;
        followQueued_ = true;
        QTimer::singleShot(0, this, [this] { followTreeView(); });
    };
    connect(&treeSelection_, &QItemSelectionModel::currentChanged, this, queueFollow);
    connect(&treeSelection_, &QItemSelectionModel::selectionChanged, this, queueFollow);
    connect(&listSelection_, &QItemSelectionModel::selectionChanged, this, [this] {
        // Rows selected in the list take the selection from the tree.
        if (listSelection_.hasSelection()) selectionFromTree_ = false;
        emit commandStateNeeded();
    });
    connect(&currentDatabase(), &CurrentDatabase::objectsChanged, this, &ExplorerState::followNews);
    connect(&currentDatabase(), &CurrentDatabase::containersChanged, this, &ExplorerState::followContainers);
    // While the list goes on filling, a selection of every row takes in the rows that come:
    // Select All is all of the folder.
    connect(&list_, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this] { extendSelection_ = everyRowSelected(); });
    connect(&list_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        if (!extendSelection_) return;
        extendSelection_ = false;
        // As one range, as Select All makes it, so a sort keeps a selection of every row cheaply.
        Q_UNUSED(first);
        listSelection_.select(QItemSelection(list_.index(0, 0), list_.index(last, list_.columnCount() - 1)),
                              QItemSelectionModel::ClearAndSelect);
    });
    connect(&list_, &ItemListModel::filling, this, [this](int, int, bool done) {
        if (done && sortOwed_) applySort();
    });
}

bool ExplorerState::everyRowSelected() const {
    const int rows = list_.rowCount();
    if (rows == 0) return false;
    int next = 0;
    for (const QItemSelectionRange& range : wholeRowRanges(listSelection_, list_.columnCount())) {
        if (range.top() > next) return false;
        next = std::max(next, range.bottom() + 1);
    }
    return next >= rows;
}

void ExplorerState::applySort() {
    // A list still filling is sorted once it holds every row: sorting now would read the rest at
    // once, and the window would stop answering meanwhile.
    sortOwed_ = !list_.complete();
    if (sortOwed_) return;
    if (sort_.SortKey == 0 && !sort_.Sorted) return;  // the fill's own order
    if (ItemListModel::Headers().value(sort_.SortKey) == QLatin1String("Date"))
        list_.sortByDate(sort_.SortOrder);
    else if (sort_.Sorted)
        list_.sortByText(sort_.SortKey, sort_.SortOrder);
}

ExplorerState::~ExplorerState() = default;

QVector<int> ExplorerState::selectedRowNumbers() const {
    QVector<int> rows;
    int next = 0;  // ranges may overlap: each row once
    for (const QItemSelectionRange& range : wholeRowRanges(listSelection_, list_.columnCount())) {
        for (int r = std::max(next, range.top()); r <= range.bottom(); ++r) rows.append(r);
        next = std::max(next, range.bottom() + 1);
    }
    return rows;
}

QList<qint32> ExplorerState::selectedObjectIds() const {
    QList<qint32> ids;
    for (const int r : selectedRowNumbers()) ids << list_.objectIdAt(r);
    return ids;
}

SelectionKinds ExplorerState::selectedKinds() const {
    SelectionKinds kinds;
    for (const QItemSelectionRange& range : wholeRowRanges(listSelection_, list_.columnCount())) {
        for (int r = range.top(); r <= range.bottom() && !kinds.settled(); ++r) kinds.add(list_.kindAt(r));
    }
    return kinds;
}

void ExplorerState::setLabel(const QString& path) {
    if (label_ == path) return;
    label_ = path;
    emit currentPathChanged(path);
}

QString ExplorerState::nearestNode(const QString& key) const { return NearestNodeKey(tree_, key); }

void ExplorerState::selectCurrent() {
    const QModelIndex index = tree_.indexOfKey(current_);
    if (!index.isValid()) {
        if (treeSelection_.currentIndex().isValid() || treeSelection_.hasSelection()) treeSelection_.clear();
        return;
    }
    if (treeSelection_.currentIndex() != index || !treeSelection_.isSelected(index))
        treeSelection_.setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void ExplorerState::followTreeView() {
    followQueued_ = false;
    const QString key = tree_.keyOf(treeSelection_.currentIndex());
    if (!key.isEmpty() && !sameKey(key, current_))
        RunGuarded(QStringLiteral("TreeView1.NodeClick"), [&] { ShowFolder(key); });
    // A move the state did not take (no database, an error) is undone.
    selectCurrent();
}

void ExplorerState::TakeSelectionInTree() {
    selectionFromTree_ = true;
    listSelection_.clearSelection();
    selectCurrent();
    emit commandStateNeeded();
}

void ExplorerState::TakeSelectionInList() {
    if (!selectionFromTree_) return;
    selectionFromTree_ = false;
    emit commandStateNeeded();
}

void ExplorerState::ShowFolder(const QString& key) { showFolder(key, TakeSelection); }

void ExplorerState::ShowItems(const ShowItemsFilter& filter) {
    if (filter.kinds == filter_.kinds) return;
    filter_ = filter;
    if (!current_.isEmpty()) Node_refresh();
}

void ExplorerState::Node_refresh(const QString& strpath) {
    (void)strpath;  // the list always follows the current folder
    try {
        // A move of the view not followed yet is the user's choice of folder: it comes first.
        if (followQueued_) followTreeView();
        showFolder(current_, Refill);
    } catch (...) {
        ReportCurrentException(QStringLiteral("Node_refresh"));
    }
}

void ExplorerState::showFolder(const QString& wanted, int steps) {
    if (steps & TakeSelection) {
        selectionFromTree_ = true;
        listSelection_.clearSelection();
    }
    QString key = tree_.keyOf(wanted);
    if (key.isEmpty()) key = nearestNode(wanted);
    if (key.isEmpty()) key = tree_.firstKey();
    if (key.isEmpty()) {
        // Nothing to show.
        list_.clear();
        current_.clear();
        setLabel(QString());
        emit commandStateNeeded();
        return;
    }
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return;
    if (!(steps & Trusted) && !rowExists(db, key)) {
        recoverMissing(db, key);
        return;
    }
    const bool moved = !sameKey(key, current_);
    // A click reads the node's branch again; a refill of the current folder, or a tree just
    // read, is left as it is.
    if (!(steps & Trusted) && (moved || (steps & TakeSelection))) rereadBranch(db, key);
    // The folder left closes; the current one is open (a cabinet keeps its picture).
    if (moved && tree_.imageOf(current_) == kOpenFolderImage) tree_.setImage(current_, kFolderImage);
    if (tree_.imageOf(key) != kCabinetImage) tree_.setImage(key, kOpenFolderImage);
    current_ = key;
    selectCurrent();
    if (moved || (steps & Refill)) {
        BusyPointer busy;
        fillList(key);
        // A node made current shows its list in the order it was read in.
        if (moved) sort_.Sorted = false;
        emit sortChanged();
    }
    setLabel(tree_.fullPath(key) + QLatin1Char('\\'));
    emit commandStateNeeded();
}

void ExplorerState::rereadBranch(const dao::DatabasePtr& db, const QString& key) {
    // From here on a failing step is passed over.
    Quietly([&] {
        tree_.removeChildren(key);
        AddChildFolders(db, key, tree_);
    });
    // The current folder may have been among the nodes read again.
    selectCurrent();
}

void ExplorerState::fillList(const QString& key) {
    list_.clear();
    if (!tree_.contains(key)) return;
    const QString path = tree_.fullPath(key) + QLatin1Char('\\');
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return;
    const bool descending = sort_.SortOrder == 1;
    if (descending) sort_.Sorted = false;
    // The list reads its rows as it shows them, from the database it was filled from while
    // that stays current.
    const QString shown = dbstate().CurrentDbPath;
    auto database = [shown] {
        return dbstate().CurrentDbPath == shown ? OpenKlvDatabase(shown) : dao::DatabasePtr();
    };
    list_.setSource(std::make_unique<ContainerRowSource>(database, path, RowContext{&images_, shown, filter_},
                                                         descending, true));
    // A text order chosen by a header click stays in force over an ascending fill.
    sortOwed_ = false;
    if (!descending && sort_.Sorted) applySort();
}

bool ExplorerState::rowExists(const dao::DatabasePtr& db, const QString& key) const {
    const QString parent = tree_.parentKeyOf(key);
    const QString text = tree_.textOf(key);
    const dao::RecordsetPtr rs =
        parent.isEmpty() ? QueryObjectsByNameAndType(db, text, QLatin1String(objtype::Cabinet), QString())
                         : QueryObjectsByContainerAndName(db, parent, text, QString());
    return !rs->IsEOF();
}

void ExplorerState::recoverMissing(const dao::DatabasePtr& db, const QString& key) {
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

void ExplorerState::Load() {
    dbstate().OpenWindowFlags |= openwindow::Explorer;
    Quietly([&] { InitDisplay(); });
}

void ExplorerState::Unload() {
    Quietly([&] { Clear(); });
    dbstate().OpenWindowFlags &= ~openwindow::Explorer;
    emit commandStateNeeded();
}

void ExplorerState::Clear() {
    list_.clear();
    tree_.clear();
    current_.clear();
    setLabel(QString());
}

void ExplorerState::InitDisplay() {
    Clear();
    shownDb_ = dbstate().CurrentDbPath;
    if (!shownDb_.isEmpty()) {
        const dao::DatabasePtr db = OpenCurrentDatabase();
        if (!db) return;
        AddCabinets(db, tree_, true);
        if (!tree_.isEmpty()) showFolder(tree_.firstKey(), TakeSelection | Refill | Trusted);
    }
    emit commandStateNeeded();
}

void ExplorerState::InitTree(const QString& refreshpath) {
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return;
    // Without cabinets the tree and the list keep what they show.
    if (QueryObjectsByType(db, QLatin1String(objtype::Cabinet), QString())->IsEOF()) {
        emit commandStateNeeded();
        return;
    }
    // The folder shown before stays current when it is shown again.
    tree_.clear();
    list_.clear();
    AddCabinets(db, tree_, true);
    showFolder(refreshpath.isEmpty() ? tree_.firstKey() : refreshpath, TakeSelection | Refill | Trusted);
}

void ExplorerState::Collapse(const QString& key) {
    // The tree's selection moves up to a collapsed node that held it below.
    if (tree_.isBelow(current_, key)) ShowFolder(key);
}

void ExplorerState::Expand(const QString& key) {
    // An expansion that reveals the current folder is the view's own, made to show it.
    if (!selectionFromTree_ || !tree_.contains(key) || tree_.isBelow(current_, key)) return;
    const dao::DatabasePtr db = OpenCurrentDatabase();
    if (!db) return;
    if (!rowExists(db, key)) {
        recoverMissing(db, key);
        return;
    }
    rereadBranch(db, key);
    emit commandStateNeeded();
}

void ExplorerState::ColumnClick(int column) {
    if (column < 0 || column >= ItemListModel::ColumnCount) return;
    const bool isDate = ItemListModel::Headers().at(column) == QLatin1String("Date");
    auto toggle = [this] { sort_.SortOrder = sort_.SortOrder == 0 ? 1 : 0; };
    if (column == sort_.SortKey && (sort_.Sorted || isDate)) toggle();
    sort_.SortKey = column;
    if (column == 0) {
        // Every click on "Name" reverses the order and reads the folder again in it.
        toggle();
        fillList(current_);
        sort_.Sorted = false;
    } else if (isDate) {
        sort_.Sorted = false;
        applySort();
    } else {
        sort_.Sorted = true;
        applySort();
    }
    emit sortChanged();
}

void ExplorerState::followNews(const QList<qint32>& ids, ItemChange what) {
    // News of another database than the one shown is not for these rows.
    if (tree_.isEmpty() || dbstate().CurrentDbPath != shownDb_) return;
    RunGuarded(QStringLiteral("RefreshObjectRow"), [&] {
        const dao::DatabasePtr db = OpenCurrentDatabase();
        if (!db) return;
        if (what != ItemChange::Added) {
            RefreshListRows(db, list_, ids, RowContext{&images_, shownDb_, filter_});
            return;
        }
        bool inCurrent = false;
        for (const qint32 id : ids) {
            const std::optional<ObjectRecord> added = ReadObjectByID(db, id);
            if (!added) continue;
            AddContainerNode(*added, tree_);
            inCurrent = inCurrent || (!current_.isEmpty() && sameKey(added->ObjectContainer, current_));
        }
        // The list shows what was added to the current folder in its place.
        if (inCurrent) showFolder(current_, Refill | Trusted);
    });
}

void ExplorerState::followContainers(const QList<PathChange>& changes) {
    if (tree_.isEmpty() || dbstate().CurrentDbPath != shownDb_) return;
    RunGuarded(QStringLiteral("Form1.Node_refresh"), [&] {
        const dao::DatabasePtr db = OpenCurrentDatabase();
        if (!db) return;
        QString current = current_;
        bool gone = false;
        bool refill = false;
        for (const PathChange& c : changes) {
            if (c.oldPath == c.newPath) {
                refill = refill || sameKey(current, c.oldPath);
                continue;
            }
            // The containers it left and joined show other rows now.
            refill = refill || sameKey(current, ParentPath(c.oldPath)) ||
                     (!c.newPath.isEmpty() && sameKey(current, ParentPath(c.newPath)));
            tree_.removeNode(c.oldPath);
            if (!c.newPath.isEmpty()) {
                ObjectRecord moved;
                moved.ObjectContainer = ParentPath(c.newPath);
                moved.ObjectName = c.newPath.mid(moved.ObjectContainer.size()).chopped(1);
                moved.ObjectType =
                    QLatin1String(moved.ObjectContainer.isEmpty() ? objtype::Cabinet : objtype::Folder);
                if (AddContainerNode(moved, tree_)) Quietly([&] { AddChildFolders(db, c.newPath, tree_); });
            }
            if (!AtOrBelow(current, c.oldPath)) continue;
            if (c.newPath.isEmpty()) {
                gone = true;
                current = ParentPath(c.oldPath);
            } else {
                current = c.newPath + current.mid(c.oldPath.size());
            }
        }
        if (gone) {
            showFolder(current, TakeSelection | Refill);
        } else if (current != current_) {
            // The folder shown moved with its rows: the list keeps them.
            current_ = tree_.contains(current) ? tree_.keyOf(current) : current;
            showFolder(current_, Trusted | (refill ? Refill : 0));
        } else if (refill) {
            showFolder(current_, Refill | Trusted);
        } else {
            selectCurrent();
        }
    });
}

}  // namespace klv
