#include "app/database/associations/ui/Associate.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/database/associations/ClsAssociate.h"
#include "app/database/settings/KlvSettings.h"

namespace klv {

namespace {

const QString kSource = QStringLiteral("Associate");
// The width of Associate.AType: a longer type could never be stored.
constexpr int kTypeWidth = 32;

}  // namespace

Associate::Associate(QWidget* owner, qint32 primaryObjectId, const QList<qint32>& pastedObjectIds)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      primaryObjectId_(primaryObjectId),
      pastedObjectIds_(pastedObjectIds) {
    setObjectName(QStringLiteral("Associate"));
    setWindowTitle(QStringLiteral("Associate"));
    setModal(true);

    lblInfo = new QLabel(
        QStringLiteral("Pasting on an object, creates an assoction between the objects.  You can specify a "
                       "type for the association."),
        this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    lblInfo->setFixedWidth(330);

    cbAssociationType = new QComboBox(this);
    cbAssociationType->setObjectName(QStringLiteral("cbAssociationType"));
    cbAssociationType->setEditable(true);
    // The typed type is used as it stands; it does not join the list.
    cbAssociationType->setInsertPolicy(QComboBox::NoInsert);
    cbAssociationType->lineEdit()->setMaxLength(kTypeWidth);

    const OkCancelRow buttons = MakeOkCancelRow(this, {.okAccepts = false, .autoDefault = true});
    cmdOK = buttons.ok;
    cmdCancel = buttons.cancel;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo);
    layout->addWidget(cbAssociationType);
    layout->addSpacing(6);
    layout->addLayout(buttons.layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOK, &QPushButton::clicked, this, [this] { ok(); });

    load();
}

void Associate::load() {
    RunGuarded(kSource, [this] {
        cbAssociationType->clear();
        cbAssociationType->addItems(
            ClsAssociate().GetAssociations(dbstate().CurrentDbPath, DatabaseConnectText()));
    });
    cbAssociationType->setEditText(QString::fromLatin1(kNoAssociationType));
}

void Associate::ok() {
    RunGuarded(kSource, [this] {
        AssociatePasted(primaryObjectId_, pastedObjectIds_, cbAssociationType->currentText());
    });
    accept();
}

int ShowAssociateDialog(QWidget* owner, qint32 primaryObjectId, const QList<qint32>& pastedObjectIds) {
    Associate dialog(owner, primaryObjectId, pastedObjectIds);
    return dialog.exec();
}

}  // namespace klv
