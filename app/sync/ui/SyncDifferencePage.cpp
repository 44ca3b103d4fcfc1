/*
 * Lays out a flat tree view over a difference model it is handed, with an explanation above it and
 * a line naming both catalogues and the direction between them. The page keeps no state of its own
 * beyond its widgets: the rows come from the model, and the texts from whoever calls the setters.
 * Clicks go out as signals without being acted on here, so the receiver decides what a click on a
 * row or a column header means and asks currentRow() which row it was. The same widgets serve for
 * choosing and for confirming; showConfirmationText() swaps the explanation, while locking the
 * list is not done here.
 */
#include "app/sync/ui/SyncDifferencePage.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/common/ui/DialogKit.h"
#include "app/sync/DifferenceModel.h"

namespace klv {

namespace {

const char* const kLabel3 =
    "The list box displays all selected items from the source compared to corresponding items in the "
    "destination database.  The arrow keys indicate the direction of the update.  Each item entry can have "
    "three parts, the item itself, the corresponding file/doc for an electronic document item and any "
    "annotations associated with the item.  All item entries are seperated by a row of asterisks (*).  By "
    "default, new or modified entries have been selected.  To deselect an entry click on the checkbox.  You "
    "can change the direction of update, to  restore an older entry. To change the direction of update, "
    "click on the direction arrow in the column header.";
const char* const kLabel9 =
    "The list box shows all entries to synchronize, including the deselected entries.  You cannot change "
    "your selections here, to change any of your selections, press the \"Prev\" button to go back and make "
    "changes.  Press \"Synchronize\" to go ahead and synchronize the two databases.  On completion, the "
    "listbox will again compare selected entries in the two databases and show differences in the two "
    "databases, if any.  You can select/deselect items to synchronize again.";

// The text goes through fromLatin1, so a character outside Latin-1 added to the constants above
// would come out garbled.
QLabel* wrapped(QWidget* parent, const char* name, const char* text) {
    auto* label = Named(new QLabel(QString::fromLatin1(text), parent), name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

SyncDifferencePage::SyncDifferencePage(DifferenceModel* model, QWidget* parent)
    : QGroupBox(QStringLiteral("Select entries to synchronize"), parent) {
    setObjectName(QStringLiteral("Frame2"));
    setToolTip(QStringLiteral("Set the items to be synchronized. "));
    Label3 = wrapped(this, "Label3", kLabel3);
    Label9 = wrapped(this, "Label9", kLabel9);
    lbSrcDB = Named(new QLabel(this), "lbSrcDB");
    lbFilterBy = Named(new QLabel(QStringLiteral("<=>"), this), "lbFilterBy");
    lbFilterBy->setAlignment(Qt::AlignCenter);
    lbDestDB = Named(new QLabel(this), "lbDestDB");
    lbDestDB->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Catalogue names are arbitrary text. Under QLabel's default automatic format, a name holding
    // something like <b> would be rendered as markup instead of being shown as it is.
    for (QLabel* l : {lbSrcDB, lbFilterBy, lbDestDB}) l->setTextFormat(Qt::PlainText);
    LstSelObjects = Named(new QTreeView(this), "LstSelObjects",
                          QStringLiteral("List of items compared in the two databases.  Select items to be "
                                         "synchronized."));
    LstSelObjects->setRootIsDecorated(false);
    // Lets the view measure one row and use that height for the rest, which keeps long lists
    // quick. It holds only while every row is equally high, so a model giving some rows taller
    // content would need this turned off.
    LstSelObjects->setUniformRowHeights(true);
    LstSelObjects->setAllColumnsShowFocus(true);
    LstSelObjects->setSelectionMode(QAbstractItemView::SingleSelection);
    // The model must be set before the header is arranged below: the header takes its sections
    // from the model's columns, and without them there is nothing to give a resize mode or width
    // to. The view does not take ownership of the model.
    LstSelObjects->setModel(model);
    QHeaderView* header = LstSelObjects->header();
    header->setSectionsClickable(true);
    // A tree view stretches its last column by default, which would override the width given to
    // whichever column comes last.
    header->setStretchLastSection(false);
    // The floor for dragged and stretched columns equals the narrowest width in the table below,
    // 40 for the direction, so that column can stay as narrow as set and the stretched names never
    // shrink to nothing.
    header->setMinimumSectionSize(40);
    // The kind, the dates and the direction keep their width; the names and paths share the rest,
    // however wide the window is made.
    const int dateWidth = LstSelObjects->fontMetrics().horizontalAdvance(QLocale().toString(
                              QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat)) +
                          24;
    // The date width is measured from a sample whose day, month and hour (28, 12, 23) take two
    // digits each, in the user's own short format and the view's font, plus 24 pixels of margin. A
    // sample such as 1 January would come out too narrow in locales that write no leading zeros.
    const struct {
        int column;
        int width;
    } fixed[] = {{DifferenceModel::KindColumn, 56},
                 {DifferenceModel::SourceDate, dateWidth},
                 {DifferenceModel::DirectionColumn, 40},
                 {DifferenceModel::TargetDate, dateWidth}};
    for (const auto& f : fixed) {
        header->setSectionResizeMode(f.column, QHeaderView::Interactive);
        LstSelObjects->setColumnWidth(f.column, f.width);
    }
    header->setSectionResizeMode(DifferenceModel::SourceName, QHeaderView::Stretch);
    header->setSectionResizeMode(DifferenceModel::TargetName, QHeaderView::Stretch);

    auto* names = new QHBoxLayout;
    names->addWidget(lbSrcDB, 1);
    names->addWidget(lbFilterBy, 0);
    names->addWidget(lbDestDB, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label3);
    layout->addWidget(Label9);
    layout->addLayout(names);
    layout->addWidget(LstSelObjects, 1);
    // Starts in the choosing state, the same as after showConfirmationText(false).
    Label9->hide();

    // The clicked index is dropped on the way: rowClicked() carries no row, and a receiver reads
    // it from currentRow(), which the mouse press has already moved.
    connect(LstSelObjects, &QTreeView::clicked, this, &SyncDifferencePage::rowClicked);
    connect(header, &QHeaderView::sectionClicked, this, &SyncDifferencePage::headerClicked);
}

void SyncDifferencePage::showConfirmationText(bool confirming) {
    Label3->setVisible(!confirming);
    Label9->setVisible(confirming);
}

void SyncDifferencePage::setSourceName(const QString& name) { lbSrcDB->setText(name); }
void SyncDifferencePage::setTargetName(const QString& name) { lbDestDB->setText(name); }
void SyncDifferencePage::setDirectionText(const QString& text) { lbFilterBy->setText(text); }

// Gives the view's current row, which is -1 as long as no row has become current.
int SyncDifferencePage::currentRow() const {
    const QModelIndex current = LstSelObjects->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Column 0 can stand for the whole row because a tree view selects by rows. It is the counterpart
// of currentRow(), so a row number taken from there can be put back here.
void SyncDifferencePage::selectRow(int row) {
    LstSelObjects->setCurrentIndex(LstSelObjects->model()->index(row, 0));
}

}  // namespace klv
