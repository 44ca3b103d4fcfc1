/*
 * Builds the five pages of the quick search window from two tables, one for the tabs' texts and
 * one for the boxes that take words. The base page makes the frame and type box, and the derived
 * pages add their inputs to its form. The pages do no searching: they report text, dates and type
 * when asked, and send signals for Enter in a box or for the keyword list. QuickSearchPages
 * creates them all on one parent and keeps them in tab order.
 */
#include "app/search/ui/QuickSearchPages.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>

#include "app/common/ui/DialogKit.h"
#include "app/database/ObjectTypes.h"
#include "app/search/SearchText.h"

namespace klv {

namespace {

// The tabs in order: caption, frame caption and the frame's tip.
const struct {
    // The tab number is the index into this table, so its entries must stay in the order of
    // QuickSearchPages::Tab.
    const char* caption;
    const char* frame;
    const char* tip;
} kTabs[] = {
    {"&Name", "By Name", "Enter full name, partial name with wild card caharacter."},
    {"&Date", "By registration dates.", "Enter start and end date to search by registration dates."},
    {"&Keyword", "By keywords", ""},
    {"De&scription", "By description", "Enter full or partial title/description with wild card caharacter."},
    {"&Annotations", "By Annotation", ""},
};

// The words' boxes: name, label, tip and the most characters they take (0: no limit).
const struct {
    // Entries are looked up by field, not by position; tab leads from there into kTabs. The date
    // page has no entry because it takes no words.
    SearchField field;
    int tab;
    const char* name;
    const char* label;
    const char* tip;
    int max;
} kBoxes[] = {
    {SearchField::Name, QuickSearchPages::Name, "Text1",
     "Name:", "Enter text in name to search for. Use \"*\" for wild character search.", 0},
    {SearchField::Keywords, QuickSearchPages::Keyword, "Text2", "Keywords",
     "Enter text in keyword to search for. Use \"*\" for wild character search.", 255},
    {SearchField::Description, QuickSearchPages::Description, "Text3", "Description",
     "Enter text in title/description to search for. Use \"*\" for wild character search.", 255},
    {SearchField::Annotation, QuickSearchPages::Annotation, "Text7", "Annotation text", "", 0},
};

}  // namespace

// tab indexes kTabs unchecked and must be from 0 to 4. The object names count differently: tab 0
// gives "Frame1(0)" but "Combo1".
QuickSearchPage::QuickSearchPage(QWidget* parent, int tab)
    : QGroupBox(QString::fromLatin1(kTabs[tab].frame), parent) {
    setObjectName(QStringLiteral("Frame1(%1)").arg(tab));
    setToolTip(QString::fromLatin1(kTabs[tab].tip));
    form_ = new QFormLayout(this);
    Combo = new QComboBox(this);
    Combo->setObjectName(QStringLiteral("Combo%1").arg(tab + 1));
    Combo->addItems({QString::fromLatin1(kAllTypes), QString::fromLatin1(objtype::ElectronicFiles),
                     QString::fromLatin1(objtype::Memo), QString::fromLatin1(objtype::InternetLinks)});
    // Only the annotation page's box takes a typed type.
    const bool annotation = tab == QuickSearchPages::Annotation;
    // On this page filterBy() can therefore return any text, while on the others it is one of the
    // four items.
    Combo->setEditable(annotation);
    if (!annotation) Combo->setToolTip(QStringLiteral("Set type of object to search for."));
    form_->addRow(QStringLiteral("Type:"), Combo);
}

QString QuickSearchPage::filterBy() const { return Combo->currentText(); }

WordsSearchPage::WordsSearchPage(QWidget* parent, SearchField field)
    : QuickSearchPage(parent,
                      [field] {
                          // The base class is constructed before field_ is set, so the lookup has
                          // to use the constructor's parameter. A field without an entry falls
                          // back to the Name tab, and the loop below would then give it no box.
                          for (const auto& b : kBoxes)
                              if (b.field == field) return b.tab;
                          return int(QuickSearchPages::Name);
                      }()),
      field_(field) {
    for (const auto& b : kBoxes) {
        // Exactly one entry matches, so just one of line_ and lines_ is set; the other stays null,
        // and input(), text() and setText() choose by that.
        if (b.field != field) continue;
        QWidget* box;
        if (field == SearchField::Name) {
            box = line_ = Named(new QLineEdit(this), b.name, QString::fromLatin1(b.tip));
        } else {
            // A limit of 0 takes the plain box: the annotation has none, while keywords and
            // description stop at 255 characters.
            lines_ = Named(b.max > 0 ? LimitedTextBox(this, b.max) : new QPlainTextEdit(this), b.name,
                           QString::fromLatin1(b.tip));
            // Tab moves on to the next control instead of typing a tab character into the search
            // words.
            lines_->setTabChangesFocus(true);
            // Room for three lines of the current font plus 10 pixels: a line spacing of 16 gives
            // a height of 58.
            lines_->setFixedHeight(lines_->fontMetrics().lineSpacing() * 3 + 10);
            box = lines_;
        }
        form()->addRow(QString::fromLatin1(b.label), box);
    }
    // A line break typed there would stay unseen and find nothing: Enter searches instead.
    if (offersWebSearch()) OnKey(lines_, {Qt::Key_Return, Qt::Key_Enter}, [this] { emit findRequested(); });
}

QWidget* WordsSearchPage::input() const { return line_ ? static_cast<QWidget*>(line_) : lines_; }

bool WordsSearchPage::offersWebSearch() const {
    return field_ == SearchField::Keywords || field_ == SearchField::Description;
}

QString WordsSearchPage::text() const {
    // A pasted line break would otherwise reach the search as part of a word; "red", a break and
    // "car" are read as "red car".
    if (line_) return OneLineSearchText(line_->text());
    // Annotations have lines; the other boxes search on Enter and take one line of words.
    return field_ == SearchField::Annotation ? lines_->toPlainText()
                                             : OneLineSearchText(lines_->toPlainText());
}

void WordsSearchPage::setText(const QString& text) {
    if (line_)
        line_->setText(text);
    else
        lines_->setPlainText(text);
}

KeywordSearchPage::KeywordSearchPage(QWidget* parent) : WordsSearchPage(parent, SearchField::Keywords) {
    QPushButton* select =
        CommandButton(this, "CmdSelectKeywords", QStringLiteral("Select Keywords - Global List"),
                      QStringLiteral("Press to select keywords from Global List"));
    form()->addRow(QString(), select);
    // One signal is passed on as another: the page doesn't open the list itself, and whoever
    // handles selectKeywords can put the result back through setText.
    connect(select, &QPushButton::clicked, this, &KeywordSearchPage::selectKeywords);
}

DateSearchPage::DateSearchPage(QWidget* parent) : QuickSearchPage(parent, QuickSearchPages::Date) {
    const auto dateEdit = [this](const char* name, const QString& tip) {
        auto* d = Named(new QDateEdit(this), name, tip);
        d->setCalendarPopup(true);
        return d;
    };
    const auto timeEdit = [this](const char* name) {
        auto* t = Named(new QTimeEdit(this), name);
        // Seconds are shown so that the user can see and change them, as they are part of what
        // from() and to() return.
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return t;
    };
    DTPickerFromDate = dateEdit("DTPickerFromDate", QStringLiteral("Start date."));
    DTPickerFromTime = timeEdit("DTPickerFromTime");
    DTPickerToDate = dateEdit("DTPickerToDate", QStringLiteral("End date."));
    DTPickerToTime = timeEdit("DTPickerToTime");
    auto* from = new QHBoxLayout;
    from->addWidget(DTPickerFromDate);
    from->addWidget(DTPickerFromTime);
    auto* to = new QHBoxLayout;
    to->addWidget(DTPickerToDate);
    to->addWidget(DTPickerToTime);
    form()->addRow(QStringLiteral("From"), from);
    form()->addRow(QStringLiteral("To"), to);
}

QWidget* DateSearchPage::input() const { return DTPickerFromDate; }

void DateSearchPage::reset(const QDateTime& now) {
    DTPickerFromDate->setDate(now.date());
    DTPickerFromTime->setTime(now.time());
    // addDays carries over month ends: 31 January at 14:30:15 gives 1 February at 14:30:15 as the
    // end.
    DTPickerToDate->setDate(now.date().addDays(1));
    DTPickerToTime->setTime(now.time());
}

// Date and time come from two separate controls and are joined as local time, since no time zone
// is given.
QDateTime DateSearchPage::from() const {
    return QDateTime(DTPickerFromDate->date(), DTPickerFromTime->time());
}

QDateTime DateSearchPage::to() const { return QDateTime(DTPickerToDate->date(), DTPickerToTime->time()); }

// pages is declared last in the struct and so is filled after the five pointers it copies. Its
// order must match Tab, because page() uses the tab number as index. The parent widget owns the
// pages; this struct deletes nothing.
QuickSearchPages::QuickSearchPages(QWidget* parent)
    : name(new WordsSearchPage(parent, SearchField::Name)),
      date(new DateSearchPage(parent)),
      keywords(new KeywordSearchPage(parent)),
      description(new WordsSearchPage(parent, SearchField::Description)),
      annotation(new WordsSearchPage(parent, SearchField::Annotation)),
      pages{name, date, keywords, description, annotation} {}

// Usable before any page exists, as it reads only the table; tab must be below Count.
QString QuickSearchPages::caption(int tab) { return QString::fromLatin1(kTabs[tab].caption); }

}  // namespace klv
