#include "app/explorer/ui/Form1.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/database/ObjectTypes.h"
#include "app/database/settings/KlvSettings.h"
#include "app/database/settings/LocaleObj.h"
#include "app/explorer/itemops/RenameObject.h"
#include "app/explorer/itemops/ui/LabelEditor.h"
#include "app/explorer/itemops/ui/TreeItemDrop.h"
#include "app/explorer/ui/ItemListView.h"

namespace klv {

namespace {

// Sizes are given in twips, 15 to a pixel.
constexpr double kTwipsPerPixel = 15.0;
// The splitter keeps the tree and the list this wide at least.
constexpr double kPaneMinimum = 1500;
// While dragged, the splitter stops this near to either edge.
constexpr int kDragMargin = 500;
constexpr int kSplitterWidth = 135;

int pixels(double twips) { return int(twips / kTwipsPerPixel + 0.5); }

QWidget* pane(QWidget* parent, QLabel* label, QWidget* view) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(label);
    layout->addWidget(view, 1);
    box->setMinimumWidth(pixels(kDragMargin));
    return box;
}

}  // namespace

Form1::Form1(const ShowItemsFilter& filter, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Ledgerly"));

    Label1 = new QLabel(QStringLiteral("All Cabinets"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setTextFormat(Qt::PlainText);
    Label2->setObjectName(QStringLiteral("Label2"));
    // A long path must not widen the list's pane.
    Label2->setMinimumWidth(1);
    Label2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    TreeView1 = new QTreeView(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setUniformRowHeights(true);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setModel(&state_.tree());
    TreeView1->setSelectionModel(&state_.treeSelection());

    List1 = new ItemListView(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setRootIsDecorated(false);
    List1->setItemsExpandable(false);
    List1->setUniformRowHeights(true);
    List1->setAllColumnsShowFocus(true);
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List1->setSortingEnabled(false);
    List1->setModel(&state_.list());
    List1->setSelectionModel(&state_.listSelection());
    buildColumns();

    ImgSplitter = new QSplitter(Qt::Horizontal, this);
    ImgSplitter->setObjectName(QStringLiteral("ImgSplitter"));
    ImgSplitter->setHandleWidth(pixels(kSplitterWidth));
    // The panes move when the bar is let go; meanwhile only a line shows where it will be.
    ImgSplitter->setOpaqueResize(false);
    ImgSplitter->setChildrenCollapsible(false);
    ImgSplitter->addWidget(pane(ImgSplitter, Label1, TreeView1));
    ImgSplitter->addWidget(pane(ImgSplitter, Label2, List1));
    ImgSplitter->setStretchFactor(1, 1);
    ImgSplitter->setSizes({pixels(3000), pixels(12000)});
    // The tip belongs to the handle, not to the tree and the list beside it.
    ImgSplitter->handle(1)->setToolTip(QStringLiteral("Resize the controls"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(ImgSplitter);

    connect(&state_, &ExplorerState::currentPathChanged, Label2, &QLabel::setText);
    // A large folder's rows come in steps: the label says how far reading is meanwhile.
    connect(&state_.list(), &ItemListModel::filling, this, [this](int read, int expected, bool done) {
        QString text = state_.currentPath();
        if (!done) {
            const QLocale locale;
            text += expected > 0
                        ? QStringLiteral("   (reading rows: %1 of %2)")
                              .arg(locale.toString(std::min(read, expected)), locale.toString(expected))
                        : QStringLiteral("   (reading rows: %1)").arg(locale.toString(read));
        }
        Label2->setText(text);
    });
    connect(&state_, &ExplorerState::commandStateNeeded, this, &Form1::commandStateNeeded);
    connect(&state_, &ExplorerState::commandStateNeeded, this, &Form1::markTreeSelection);
    connect(&state_, &ExplorerState::sortChanged, this, &Form1::showSortIndicator);
    // Expanding and collapsing reread the tree; they run after the view has finished its own step.
    connect(TreeView1, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        const QString key = state_.tree().keyOf(index);
        QTimer::singleShot(0, this, [this, key] {
            RunGuarded(QStringLiteral("TreeView1.Expand"), [&] { state_.Expand(key); });
        });
    });
    connect(TreeView1, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        const QString key = state_.tree().keyOf(index);
        QTimer::singleShot(0, this, [this, key] {
            RunGuarded(QStringLiteral("TreeView1.Collapse"), [&] { state_.Collapse(key); });
        });
    });
    connect(List1->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        RunGuarded(QStringLiteral("List1.ColumnClick"), [&] { state_.ColumnClick(section); });
    });
    connect(ImgSplitter, &QSplitter::splitterMoved, this, [this](int pos) { splitterReleased(pos); });
    TreeView1->viewport()->installEventFilter(this);
    TreeView1->installEventFilter(this);
    TreeView1->viewport()->setAcceptDrops(true);
    List1->viewport()->installEventFilter(this);
    List1->installEventFilter(this);
    // Each view's keys are bound beside it and act only while that view has the focus.
    const auto bind = [this](QWidget* view, Qt::Key key, auto handler) {
        new QShortcut(QKeySequence(key), view, this, handler, Qt::WidgetShortcut);
    };
    bind(TreeView1, Qt::Key_Delete, [this] { emit deleteKeyPressed(true); });
    bind(TreeView1, Qt::Key_F2, [this] { EditTreeLabel(); });
    bind(List1, Qt::Key_Delete, [this] { emit deleteKeyPressed(false); });
    bind(List1, Qt::Key_F2, [this] { EditListLabel(); });
    List1->viewport()->setAcceptDrops(true);

    // Item operations: items dropped onto nodes, the Delete key and F2 in both panes.
    new TreeItemDrop(TreeView1, &state_.tree());

    state_.ShowItems(filter);
    Label2->setText(state_.currentPath());
    state_.Load();
}

Form1::~Form1() {
    // Views first, so nothing draws the models while they are emptied.
    TreeView1->setModel(nullptr);
    List1->setModel(nullptr);
    state_.Unload();
}

void Form1::buildColumns() {
    const int widths[] = {2500, 1000, 1500, 1250, 7000, 0, 0};
    QHeaderView* header = List1->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    for (int c = 0; c < ItemListModel::ColumnCount; ++c) {
        if (widths[c] == 0)
            List1->setColumnHidden(c, true);
        else
            List1->setColumnWidth(c, pixels(widths[c]));
    }
    // A column is at least as wide as its longest usual text in the system's font: a date with
    // its time, the longest kinds of item, every status letter with a restored version's.
    WidenColumnFor(List1, ItemListModel::Status, {QStringLiteral("AMR(M-99)P")});
    WidenColumnFor(List1, ItemListModel::Date,
                   {FormatGeneralDate(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)))});
    WidenColumnFor(List1, ItemListModel::Type,
                   {QString::fromLatin1(objtype::InternetLinks),
                    QString::fromLatin1(objtype::ElectronicFiles), QStringLiteral("Word document"),
                    QString::fromLatin1(memotype::PaperDocs), QString::fromLatin1(memotype::MiscItems)});
    showSortIndicator();
}

void Form1::showSortIndicator() {
    const ListSortState& s = state_.sortState();
    List1->header()->setSortIndicator(s.SortKey, s.SortOrder == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == List1->viewport()) return listViewportEvent(event) || QWidget::eventFilter(watched, event);
    if (watched == List1) return listEvent(event) || QWidget::eventFilter(watched, event);
    if (watched == TreeView1->viewport() && externalDrag(event, false)) return true;
    if (watched == TreeView1->viewport() &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)) {
        treeMouse(static_cast<QMouseEvent*>(event));
    } else if (watched == TreeView1 && type == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            RunGuarded(QStringLiteral("TreeView1.KeyDown"), [&] { state_.Node_refresh(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::treeMouse(QMouseEvent* mouse) {
    const QString key = state_.tree().keyOf(TreeView1->indexAt(mouse->position().toPoint()));
    const bool onCurrent = !key.isEmpty() && key == state_.currentKey();
    if (mouse->type() == QEvent::MouseButtonPress) {
        // The view moves its current node on the press, and the state follows it; the release
        // clicks a node again only when it was current before.
        pressedOnCurrent_ = onCurrent;
        return;
    }
    RunGuarded(QStringLiteral("TreeView1.MouseUp"), [&] {
        if (key.isEmpty())
            state_.TakeSelectionInTree();
        else if (!onCurrent || pressedOnCurrent_)
            state_.NodeClick(key);
    });
    pressedOnCurrent_ = false;
    if (mouse->button() == Qt::RightButton && !state_.currentKey().isEmpty())
        emit popupMenuRequested(mouse->globalPosition().toPoint());
}

bool Form1::treeHasFocus() const { return TreeView1->hasFocus(); }

void Form1::EditListLabel() {
    const QModelIndex current = state_.listSelection().currentIndex();
    if (!current.isValid()) return;
    const QModelIndex name = current.siblingAtColumn(ItemListModel::Name);
    const qint32 id = name.data(ItemListModel::ObjectIdRole).toInt();
    QString text = name.data().toString();
    if (text.startsWith(QLatin1String(kAssociationMark))) text.remove(0, int(qstrlen(kAssociationMark)));
    EditLabel(List1, name, text, [id](const QString& newText) { return RenameObject(id, newText); });
}

void Form1::EditTreeLabel() {
    const QString key = state_.currentKey();
    const QModelIndex node = state_.tree().indexOfKey(key);
    if (!node.isValid()) return;
    EditLabel(TreeView1, node, state_.tree().textOf(key),
              [key](const QString& newText) { return RenameContainerAt(key, newText); });
}

void Form1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (pendingPane_ && isVisible()) {
        double x = *pendingPane_;
        pendingPane_.reset();
        applyPane(x);
    }
    if (ExplorerActive && !isMinimized()) emit resized();
}

void Form1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ExplorerActive = true;
    if (pendingPane_) {
        double x = *pendingPane_;
        pendingPane_.reset();
        applyPane(x);
    }
}

void Form1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) ExplorerActive = isActiveWindow();
}

void Form1::SizeControls(double& x) {
    if (!isVisible()) {
        pendingPane_ = x;
        return;
    }
    applyPane(x);
}

void Form1::applyPane(double& x) {
    const double width = ImgSplitter->width() * kTwipsPerPixel;
    if (x < kPaneMinimum) x = kPaneMinimum;
    // In a window narrower than twice the minimum this rule wins.
    if (x > width - kPaneMinimum) x = width - kPaneMinimum;
    const int tree = std::max(1, pixels(x));
    const int rest = std::max(1, ImgSplitter->width() - tree - ImgSplitter->handleWidth());
    ImgSplitter->setSizes({tree, rest});
}

void Form1::splitterReleased(int pos) {
    // pos is where the drag line was let go: the left edge of the bar.
    const double released = pos * kTwipsPerPixel;
    double x = released;
    applyPane(x);
    Quietly([&] { WriteSetting(settings::PaneWidth, QString::number(qRound(released))); });
}

}  // namespace klv
