#include "app/shell/quicklinks/ui/addtofav.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeView>
#include <cmath>

#include "app/common/BusyPointer.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/shell/quicklinks/QuickLinks.h"
#include "app/storage/opening/OpenObject.h"
#include "platform/dao/JetErrors.h"
#include "platform/error/NumberedError.h"
#include "platform/prompt/Prompt.h"

namespace klv {

namespace {

// The designed layout, in pixels: the list over a row of three buttons.
constexpr int kWidth = 520;
constexpr int kHeight = 320;
constexpr int kListTop = 8;
constexpr int kListLeft = 8;
constexpr int kListHeight = 256;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 28;

QAction* entry(QMenu* menu, const char* name) {
    if (!menu) return nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String(name)) return a;
    return nullptr;
}

}  // namespace

addtofav::addtofav(QWidget* owner, QMenu* popup) : QDialog(owner), popup_(popup) {
    setObjectName(QStringLiteral("addtofav"));
    setWindowTitle(QStringLiteral("KLV QuickLinks"));
    // Sizeable, without a maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    resize(kWidth, kHeight);

    ListView1 = Named(new QTreeView(this), "ListView1");
    ListView1->setModel(&model_);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->setGeometry(kListLeft, kListTop, kWidth - 2 * kListLeft, kListHeight);
    Command1 = CommandButton(this, "Command1", "&Open", "Press to open selected Quicklinks.");
    Command2 = CommandButton(this, "Command2", "&Remove", "Press to remove from Quicklinks list.");
    Command3 = CommandButton(this, "Command3", "Refresh", "Press to refresh Quinklinks list.");
    for (QPushButton* b : {Command1, Command2, Command3}) b->resize(kButtonWidth, kButtonHeight);

    // The space below the list and the margin around the buttons in it, kept for resizing.
    gap_ = kHeight - kListHeight - kListTop;
    margin_ = int(std::lround((gap_ - kButtonHeight) / 2.0));

    {
        BusyPointer busy;
        // Name a quarter of the list, Type a quarter, Description the rest; the ID and the
        // three blank columns take no room.
        // The list's inside: the three columns fill it without a scroll bar.
        const int width = ListView1->width() - 2 * ListView1->frameWidth();
        ListView1->header()->resizeSection(QuickLinksModel::Name, width / 4);
        ListView1->header()->resizeSection(QuickLinksModel::Type, width / 4);
        ListView1->header()->resizeSection(QuickLinksModel::Description, width / 2);
        for (int c :
             {QuickLinksModel::Blank1, QuickLinksModel::Blank2, QuickLinksModel::Blank3, QuickLinksModel::ID})
            ListView1->setColumnHidden(c, true);
        // Description takes what the others leave, so no scroll bar appears for a few pixels.
        ListView1->header()->setStretchLastSection(true);
        LoadQuickLinks();
    }
    resize_.InitFormResize(this, ListView1);
    resize_.InitSecListView(ListView1);
    setMinimumHeight(kHeight);
    loaded_ = true;
    if (owner) move(owner->window()->geometry().center() - rect().center());

    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateCommands(); });
    connect(ListView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { updateCommands(); });
    ListView1->installEventFilter(this);
    connect(ListView1, &QTreeView::doubleClicked, this,
            [this] { RunGuarded(QStringLiteral("addtofav.ListView1_DblClick"), [&] { Command1_Click(); }); });
    connect(ListView1, &QTreeView::customContextMenuRequested, this,
            [this](const QPoint& at) { showPopup(ListView1->viewport()->mapToGlobal(at)); });
    connect(Command1, &QPushButton::clicked, this,
            [this] { RunGuarded(QStringLiteral("addtofav.Command1"), [&] { Command1_Click(); }); });
    connect(Command2, &QPushButton::clicked, this,
            [this] { RunGuarded(QStringLiteral("addtofav.Command2"), [&] { Command2_Click(); }); });
    connect(Command3, &QPushButton::clicked, this,
            [this] { RunGuarded(QStringLiteral("addtofav.Command3"), [&] { Command3_Click(); }); });
}

bool addtofav::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListView1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Taken here, so the dialog's default button does not open the rows a second time.
            if (!selectedRows().isEmpty())
                RunGuarded(QStringLiteral("addtofav.ListView1_KeyDown"), [&] { Command1_Click(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void addtofav::LoadQuickLinks() {
    std::optional<QVector<ItemRow>> rows = klv::LoadQuickLinks(&images_);
    if (!rows) return;
    model_.setRows(std::move(*rows));
    updateCommands();
}

QList<int> addtofav::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& i : ListView1->selectionModel()->selectedRows()) rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<qint32> addtofav::selectedObjectIds() const {
    QList<qint32> ids;
    for (int r : selectedRows()) ids << model_.row(r).id;
    return ids;
}

void addtofav::Command1_Click() {
    QList<ListRow> rows;
    const QList<int> selected = selectedRows();
    for (int r = 0; r < model_.rowCount(); ++r)
        rows << ListRow{model_.row(r).name, selected.contains(r), model_.row(r).id};
    OpenSelectedObjects(rows);
}

void addtofav::Command2_Click() {
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) return;
    try {
        RemoveQuickLinks(selectedObjectIds());
    } catch (const NumberedError& e) {
        // A read-only database says why; any other failure leaves the list as it was.
        if (e.number() == dao::jet::ReadOnly)
            MsgBox(e.description(), MsgButtons::OK, MsgIcon::None, QString(), this);
        return;
    }
    model_.removeRowsAt(rows);
    updateCommands();
}

void addtofav::updateCommands() {
    const QModelIndex current = ListView1->currentIndex();
    const bool on = model_.rowCount() > 0 && current.isValid() &&
                    ListView1->selectionModel()->isRowSelected(current.row(), QModelIndex());
    // Taking a quick link off changes the database: not on one opened read-only.
    const bool writable = !dbstate().DbReadOnly;
    Command1->setEnabled(on);
    Command2->setEnabled(on && writable);
    for (const auto& [name, enabled] : {std::pair{"addFav_open", on}, std::pair{"addFav_annotate", on},
                                        std::pair{"AddFav_remove", on && writable}}) {
        QAction* a = entry(popup_, name);
        if (a) a->setEnabled(enabled && !a->property("klvUnavailable").toBool());
    }
}

void addtofav::showPopup(const QPoint& at) {
    updateCommands();
    if (popup_) popup_->exec(at);
}

void addtofav::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (!loaded_) return;
    const int h = height();
    const int w = width();
    // The list keeps the gap below it; the buttons sit in the gap, each centred in a third.
    Quietly([&] { ListView1->resize(ListView1->width(), qMax(0, h - gap_ - kListTop)); });
    Quietly([&] {
        const int top = h - gap_ + margin_;
        const int free = (w - 3 * kButtonWidth) / 3;
        Command1->move(free / 2, top);
        Command2->move(w / 3 + free / 2, top);
        Command3->move(2 * w / 3 + free / 2, top);
    });
    Quietly([&] { resize_.Resize(this, ListView1, {1, 2, 3}, true); });
    // Scaled by the same ratio, the stretched Description overshoots the list; it takes what
    // Name and Type leave.
    Quietly([&] {
        const int left = ListView1->viewport()->width() -
                         ListView1->header()->sectionSize(QuickLinksModel::Name) -
                         ListView1->header()->sectionSize(QuickLinksModel::Type);
        ListView1->header()->resizeSection(QuickLinksModel::Description,
                                           qMax(left, ListView1->header()->minimumSectionSize()));
    });
}

void addtofav::done(int result) {
    QDialog::done(result);
    BringOwnerToFront(this);
}

}  // namespace klv
