// The five pages of the quick search window: by name, by dates, by keywords, by description and
// by annotation text. Each is a frame ("Frame1(i)") with its type box ("Combo<i+1>") and its input,
// and hands the window the search it asks for.
#pragma once

#include <QDateTime>
#include <QGroupBox>

#include "app/search/QuickSearch.h"

class QComboBox;
class QDateEdit;
class QFormLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;

namespace klv {

class QuickSearchPage : public QGroupBox {
    Q_OBJECT
public:
    // The type box's text: "All" or the one kind asked for.
    QString filterBy() const;
    // The control that takes the focus when the page's tab is chosen.
    virtual QWidget* input() const = 0;
    // Whether the web search applies to the page's words.
    virtual bool offersWebSearch() const { return false; }

signals:
    // Enter in a box of the page that asks for the search.
    void findRequested();

protected:
    // The page of tab (QuickSearchPages::Tab).
    QuickSearchPage(QWidget* parent, int tab);
    QFormLayout* form() const { return form_; }

private:
    QFormLayout* form_;
    QComboBox* Combo;
};

// A page of words: the name (one line), the keywords, the description or the annotation text.
// Enter in the keywords' or the description's box asks for the search, as in the name's; in the
// annotation's box it starts a new line, as annotations have lines.
class WordsSearchPage : public QuickSearchPage {
    Q_OBJECT
public:
    WordsSearchPage(QWidget* parent, SearchField field);
    QWidget* input() const override;
    bool offersWebSearch() const override;
    SearchField field() const { return field_; }
    QString text() const;

protected:
    void setText(const QString& text);

private:
    SearchField field_;
    QLineEdit* line_ = nullptr;        // the name's box
    QPlainTextEdit* lines_ = nullptr;  // the other fields' box of several lines
};

class KeywordSearchPage : public WordsSearchPage {
    Q_OBJECT
public:
    explicit KeywordSearchPage(QWidget* parent);
    using WordsSearchPage::setText;

signals:
    // "Select Keywords - Global List" was pressed.
    void selectKeywords();
};

class DateSearchPage : public QuickSearchPage {
    Q_OBJECT
public:
    explicit DateSearchPage(QWidget* parent);
    QWidget* input() const override;
    // From today at the present time of day to the same time tomorrow.
    void reset(const QDateTime& now);
    QDateTime from() const;
    QDateTime to() const;

private:
    QDateEdit* DTPickerFromDate;
    QTimeEdit* DTPickerFromTime;
    QDateEdit* DTPickerToDate;
    QTimeEdit* DTPickerToTime;
};

// The pages in tab order, made on parent.
struct QuickSearchPages {
    enum Tab { Name, Date, Keyword, Description, Annotation, Count };
    explicit QuickSearchPages(QWidget* parent);
    QuickSearchPage* page(int tab) const { return pages[tab]; }
    // The tab's caption ("&Name").
    static QString caption(int tab);

    WordsSearchPage* name;
    DateSearchPage* date;
    KeywordSearchPage* keywords;
    WordsSearchPage* description;
    WordsSearchPage* annotation;
    QuickSearchPage* pages[Count];
};

}  // namespace klv
