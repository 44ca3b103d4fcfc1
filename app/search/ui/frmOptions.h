// The quick search window "Search": finds items of the current database by name, date range,
// keywords, description or annotation text, narrowed to a type and a cabinet or folder.
#pragma once

// While it exists bit 2 of OpenWindowFlags is set, so the main window's item commands, its
// pop-up and the command state take their rows from List1. Its rows follow item news. The
// pickers are members so tests can answer them; tests find the controls by their names.

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/WriteTransaction.h"
#include "app/explorer/ImageList.h"
#include "app/explorer/ItemRows.h"
#include "app/search/QuickSearch.h"
#include "app/search/QuickSearchScan.h"
#include "app/search/SearchResultRows.h"
#include "app/storage/layers/TransformStoredFile.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace klv {

class PagedFrame;
struct QuickSearchPages;

class frmOptions : public QDialog {
    Q_OBJECT
public:
    explicit frmOptions(QWidget* owner);
    ~frmOptions() override;

    // The answers of the folder and keyword pickers (nothing: cancelled).
    std::function<std::optional<QString>(QWidget*)> chooseFolder;
    std::function<std::optional<QString>(QWidget*)> chooseKeywords;

    // The rows the item commands act on, and what they are to the command mask.
    QList<ListRow> selectedListRows() const;
    SelectionKinds selectedKinds() const;
    // The list's columns.
    struct Col {
        enum { Name, Status, Location, Description, Blank1, Blank2, ID };
    };
    SearchResultRows& rows() { return model_; }
    // The page cache the current catalogue keeps while the window is open.
    static constexpr int kPageCacheKiB = 64 * 1024;

    void Command2_Click();  // Find Now
    void Command3_Click();  // Clear
    // A search is still reading rows beside the window (every row read: no index answers yet).
    bool searching() const { return scan_ != nullptr; }

signals:
    // The right button was pressed over the list: the main window shows its item pop-up there.
    void popupRequested(const QPoint& globalPos);
    // The first rows of a search found through the text index are on the screen; the rest follow.
    void firstRowsDrawn();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    void wire();
    void TabStrip1_Click(int index);
    void resetDates();
    void find();
    void showList(bool shown);
    // The rows a search that reads every row left (past its first ones, or all while the index is
    // built), read beside the window.
    void scanRest(const dao::DatabasePtr& db, const TextSearch& search, const RowsLeft& left, bool matched);
    void scanEnded(bool matched);
    void List1_ColumnClick(int column);

    PagedFrame* Tabs = nullptr;  // TabStrip1 over the five frames Frame1(0) .. Frame1(4)
    std::unique_ptr<QuickSearchPages> tabs_;
    QPushButton* Command1 = nullptr;  // Select Folder
    QLabel* SearchLoc = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QCheckBox* ChkWeb = nullptr;
    QRadioButton* OpGoogle = nullptr;
    QRadioButton* OpYahoo = nullptr;
    QRadioButton* OpMSN = nullptr;
    QTreeView* List1 = nullptr;

    ImageList images_{QStringLiteral("frmOptions")};
    // The type filter of the search that filled the list: a row is shown only as what it found.
    QString listedType_ = QString::fromLatin1(kAllTypes);
    SearchResultRows model_{{SearchResultRows::Name, SearchResultRows::Status, SearchResultRows::Location,
                             SearchResultRows::Description, SearchResultRows::Blank, SearchResultRows::Blank,
                             SearchResultRows::ID},
                            [this](const ObjectRecord& record, const QString& dbPath) {
                                return FoundAs(record, listedType_) ? QuickResultRowOf(record, dbPath)
                                                                    : std::nullopt;
                            },
                            &images_};
    // A search reads the pages of every row it checks; kept in memory, a search repeated or
    // narrowed reads them once.
    std::optional<PageCacheAtLeast> pages_;
    std::unique_ptr<QuickSearchScan> scan_;
    QButtonGroup* services_ = nullptr;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace klv
