/*
 * Shows the cabinets and folders in a tree and returns the chosen one as a container path. The
 * Location label is more than display: showLocation writes the path of the current node into it,
 * and OK reads its text back as the answer. Both buttons end in finish, which stores the answer in
 * answer_ and in the application state; the close box bypasses finish and leaves answer_ empty.
 */
#include "app/explorer/itemops/ui/SelectFolder.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/common/AppState.h"
#include "app/common/CurrentDatabase.h"
#include "app/common/ui/DialogKit.h"
#include "app/explorer/itemops/ContainerPaths.h"
#include "app/explorer/ui/CabinetTreeView.h"

namespace klv {

SelectFolder::SelectFolder(QWidget* owner, const QString& explorerKey) : QDialog(owner) {
    setObjectName(QStringLiteral("SelectFolder"));
    setWindowTitle(QStringLiteral("Select Folder"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    Folders = new QTreeView(this);
    Folders->setObjectName(QStringLiteral("Folders"));
    Folders->setHeaderHidden(true);
    Folders->setUniformRowHeights(true);
    Folders->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Folders->setSelectionMode(QAbstractItemView::SingleSelection);
    // Must come before the connection to selectionModel() below: setModel gives the view a new
    // selection model, and a connection made earlier would stay on the old one.
    Folders->setModel(&model_);
    Location = new QLabel(this);
    Location->setTextFormat(Qt::PlainText);
    Location->setObjectName(QStringLiteral("Location"));
    Location->setMinimumWidth(1);
    // With the width ignored, a long path is cut off in the label instead of widening the dialog.
    Location->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Location->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const OkCancelRow buttons =
        MakeOkCancelRow(this, {.okName = "OK",
                               .okCaption = QStringLiteral("&Ok"),
                               .okTip = QStringLiteral("Press to select cabinet/folder."),
                               .cancelName = "Cancel",
                               .cancelCaption = QStringLiteral("&Cancel"),
                               .cancelTip = QStringLiteral("Press to cancel and exit."),
                               .okAccepts = false,
                               .cancelRejects = false,
                               .autoDefault = true});
    OK = buttons.ok;
    Cancel = buttons.cancel;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Folders, 1);
    layout->addWidget(Location);
    layout->addLayout(buttons.layout);
    resize(360, 380);

    connect(Folders->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { showLocation(current); });
    // Clicking the node that is already current emits no currentChanged. Without this connection
    // the first node, selected at the start with an empty location, could not be chosen by
    // clicking it.
    connect(Folders, &QTreeView::clicked, this, [this](const QModelIndex& index) { showLocation(index); });
    connect(OK, &QPushButton::clicked, this, [this] { finish(Location->text()); });
    connect(Cancel, &QPushButton::clicked, this, [this] { finish(QString()); });
    load(explorerKey);
}

// Members are destroyed before the base class deletes the child widgets, so the tree would outlive
// model_; it is detached first.
SelectFolder::~SelectFolder() { Folders->setModel(nullptr); }

void SelectFolder::load(const QString& explorerKey) {
    FillCabinetTree(dbstate().CurrentDbPath, QString(), Folders);
    // Node 1 is selected without a location until the explorer's folder is found.
    Location->clear();
    const QString start = NearestNodeKey(model_, explorerKey);
    // No node found for the explorer's folder or its ancestors: the location stays empty, and OK
    // then answers "" until a node is chosen.
    if (start.isEmpty()) return;
    const QModelIndex index = model_.indexOfKey(start);
    Folders->setCurrentIndex(index);
    Folders->scrollTo(index);
    // Needed although currentChanged is connected: if the start node was already current,
    // setCurrentIndex emits nothing and the cleared label would stay empty.
    showLocation(index);
}

void SelectFolder::showLocation(const QModelIndex& index) {
    const QString key = model_.keyOf(index);
    // A node whose full path is Cabinet\Folder is shown as Cabinet\Folder\. An index without a key
    // leaves the last location standing.
    if (!key.isEmpty()) Location->setText(model_.fullPath(key) + QLatin1Char('\\'));
}

void SelectFolder::finish(const QString& path) {
    answer_ = path;
    appstate().SelectedFolderPath = path;
    // OK without a location rejects just like Cancel. Choose does not look at the dialog code,
    // only at answer_, which is "" in both cases.
    if (path.isEmpty())
        reject();
    else
        accept();
}

void SelectFolder::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Goes through the button so that finish runs and the answer becomes "". The default
        // Escape of QDialog would reject directly and leave answer_ unset, as the close box does.
        Cancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

std::optional<QString> SelectFolder::Choose(QWidget* owner, const QString& explorerKey) {
    SelectFolder picker(owner, explorerKey);
    picker.exec();
    return picker.answer();
}

}  // namespace klv
