/*
 * Builds the page that explains where new documents are copied and stacks one side panel for each
 * catalogue below the text. It has no logic of its own: callers reach the two panels through
 * target() and source() and work with them directly.
 */
#include "app/sync/ui/SyncRootsPage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/common/ui/DialogKit.h"
#include "app/sync/ui/SyncSidePanel.h"

namespace klv {

namespace {

const char* const kLabel4 =
    "Synchronize will copy new documents/files to either database. Based on your selections, you need to "
    "specify the root directory relative to which new documents will be copied.  A portable database has all "
    "files copied relative to the database directory.  This lets you, for instance using removable media "
    "such "
    "as a zip, flash drive, to move the database  from one computer to another.  You can create a portable "
    "database on a hard drive to later burn to CD, using your CD burning software.  ";

}  // namespace

// The panels are created in the initializer list with this page as their Qt parent, which works
// because the QGroupBox base is already built by then. The parent deletes them, so the page needs
// no destructor. The flag tells each panel its side: true is the target.
SyncRootsPage::SyncRootsPage(QWidget* parent)
    : QGroupBox(QStringLiteral("Set source and target document root directories and media info"), parent),
      target_(new SyncSidePanel(true, this)),
      source_(new SyncSidePanel(false, this)) {
    setObjectName(QStringLiteral("Frame3"));
    setToolTip(
        QStringLiteral("Set directory and media information for copying electronic documents to the "
                       "specified media."));
    auto* label4 = Named(new QLabel(QString::fromLatin1(kLabel4), this), "Label4");
    label4->setWordWrap(true);
    label4->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label4);
    layout->addWidget(target_);
    layout->addWidget(source_);
    // Takes up the spare height, so the panels stay at the top together when the window grows.
    layout->addStretch(1);
}

}  // namespace klv
