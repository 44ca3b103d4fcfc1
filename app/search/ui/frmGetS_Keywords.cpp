/*
 * Runs a modal picker that joins words from the current database's global list into a search
 * expression. The list is filled on show and again on activation; the two join buttons work on the
 * text box, and OK puts its sanitized text into SelectKeywordString before closing. Choose wraps
 * the whole exchange and returns that member.
 */
#include "app/search/ui/frmGetS_Keywords.h"

#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "app/common/CurrentDatabase.h"
#include "app/common/HandlerGuard.h"
#include "app/common/ui/DialogKit.h"
#include "app/database/keywords/ClsKeyword.h"
#include "app/database/keywords/ui/ClsKeywordCtrls.h"
#include "app/search/WebSearch.h"

namespace klv {

namespace {

const char* kTextTip = "Set keywords to search for.  Use \"*\" to include wild card character search.";

// A list of one column under its header, as a list view in report mode shows it.
class HeadedList : public QListWidget {
public:
    HeadedList(const QString& title, QWidget* parent) : QListWidget(parent) {
        auto* columns = new QStandardItemModel(0, 1, this);
        // The header view needs a model with a section to label; this one has a column and no
        // rows, so the list's own items stay apart from it.
        columns->setHorizontalHeaderLabels({title});
        header_ = new QHeaderView(Qt::Horizontal, this);
        header_->setModel(columns);
        header_->setStretchLastSection(true);
        header_->setSectionsClickable(false);
    }

protected:
    void updateGeometries() override {
        QListWidget::updateGeometries();
        // The header stands in a margin above the rows, as a tree view's does.
        const int height = header_->sizeHint().height();
        setViewportMargins(0, height, 0, 0);
        // Read after the margin is set, since the margin moves the viewport. With a 1 pixel frame
        // and a 24 pixel header, the rows start at 25 and the header at 1.
        const QRect rows = viewport()->geometry();
        header_->setGeometry(rows.left(), rows.top() - height, rows.width(), height);
    }

private:
    QHeaderView* header_ = nullptr;
};

}  // namespace

frmGetS_Keywords::frmGetS_Keywords(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmGetS_Keywords"));
    setWindowTitle(QStringLiteral("Select Search Keywords"));
    // Replaces the window's whole set of flags, so the title bar and close button must be named
    // here. It is done before the dialog is shown, because changing the flags hides a visible
    // window.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    auto* label1 = new QLabel(QStringLiteral("Keywords"), this);
    // Several lines: a line break typed stays in the box and becomes a blank on OK.
    Text1 = Named(LimitedTextBox(this, 255), "Text1", QString::fromLatin1(kTextTip));
    label1->setBuddy(Text1);
    auto* label2 = new QLabel(QStringLiteral("Global Keyword List"), this);
    lstGlobalKeywords = Named(new HeadedList(QStringLiteral("Global Kewords"), this), "lstGlobalKeywords",
                              QStringLiteral("Select keywords from list to assign to an item."));
    // Several rows can be selected, so one press of either join button can cover more than one
    // keyword.
    lstGlobalKeywords->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstGlobalKeywords->setMinimumHeight(180);
    QPushButton* addAnd = CommandButton(this, "cmdAddAndKeyword", QStringLiteral("<= AND"),
                                        QStringLiteral("Press to add selected keywords to the other list."));
    QPushButton* addOr = CommandButton(this, "cmdAddOrKeyword", QStringLiteral("<= OR"));
    const OkCancelRow buttons =
        MakeOkCancelRow(this, {.okName = "Command1",
                               .okCaption = QStringLiteral("&OK"),
                               .okTip = QStringLiteral("Press to accept and set search criteria."),
                               .cancelName = "Command2",
                               .cancelCaption = QStringLiteral("&Cancel"),
                               .cancelTip = QStringLiteral("Press to cancel and exit."),
                               .okAccepts = false});

    auto* grid = new QGridLayout(this);
    grid->addWidget(label1, 0, 0);
    grid->addWidget(label2, 0, 2);
    grid->addWidget(Text1, 1, 0);
    auto* middle = new QVBoxLayout;
    middle->addWidget(addAnd);
    middle->addWidget(addOr);
    middle->addStretch();
    grid->addLayout(middle, 1, 1);
    grid->addWidget(lstGlobalKeywords, 1, 2);
    grid->setColumnMinimumWidth(0, 220);
    grid->addLayout(buttons.layout, 2, 0, 1, 3);

    connect(addAnd, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("cmdAddAndKeyword_Click"), [this] {
            ClsKeywordCtrls().AddGlobalKeywordsToATextBoxCtrl(lstGlobalKeywords, Text1,
                                                              QStringLiteral("AND"));
        });
    });
    connect(addOr, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("cmdAddOrKeyword_Click"), [this] {
            ClsKeywordCtrls().AddGlobalKeywordsToATextBoxCtrl(lstGlobalKeywords, Text1, QStringLiteral("OR"));
        });
    });
    // The text is stored before accept(), which ends the exec() in Choose: the member is read
    // there straight after.
    connect(buttons.ok, &QPushButton::clicked, this, [this] {
        SelectKeywordString = SanitizeKeywordText(Text1->toPlainText());
        accept();
    });
}

// The result code of exec() is not looked at, because only the OK handler fills the optional. OK
// on an empty box still returns a value, so a caller can tell it from Cancel.
std::optional<QString> frmGetS_Keywords::Choose(QWidget* owner) {
    frmGetS_Keywords dialog(owner);
    dialog.exec();
    return dialog.SelectKeywordString;
}

// The path is read anew on each call instead of being kept from the constructor, so the list
// follows the database that is current at that moment.
void frmGetS_Keywords::loadKeywords() {
    // Keywords added elsewhere meanwhile join the list each time the picker is activated.
    const QString path = dbstate().CurrentDbPath;
    ClsKeywordCtrls().InitKeywordList(lstGlobalKeywords, ClsKeyword().GetGKeywordList(path, QString()));
}

void frmGetS_Keywords::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    loadKeywords();
}

void frmGetS_Keywords::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // ActivationChange comes both when the window gains activation and when it loses it; the
    // isActiveWindow() test leaves out the loss.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) loadKeywords();
}

}  // namespace klv
