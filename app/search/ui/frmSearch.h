// "Advanced Search": eight criteria rows joined by AND, OR, NOT and OR NOT, run over the
// current database and further catalogues the user adds, with the items found listed below.
#pragma once

// While it exists bit 4 of OpenWindowFlags is set, so the main window's item pop-up and
// commands act on the selected rows of its list; only rows of the current database are ever
// selected for them or opened. The criteria reach the search as values (AdvancedCriteria); the
// row boxes only show them; each row is an object of its own (AdvancedSearchRows.h). A search
// yields between batches of rows; while it runs a second search and closing the window are
// refused. Tests find the controls by their names.

#include <QDialog>
#include <memory>
#include <vector>

#include "app/explorer/ImageList.h"
#include "app/explorer/ItemRows.h"
#include "app/search/MultiDatabaseSearch.h"
#include "app/search/SearchResultRows.h"
#include "app/storage/layers/TransformStoredFile.h"

class QPushButton;
class QTreeView;

namespace klv {

class CriterionRow;

class frmSearch : public QDialog {
    Q_OBJECT
public:
    explicit frmSearch(QWidget* owner);
    ~frmSearch() override;

    // What the rows and the status dialog say now.
    AdvancedCriteria criteria() const;
    const SearchDbList& databases() const { return databases_; }
    // The list's columns.
    struct Col {
        enum { Name, Status, Date, Location, Description, Database, ID };
    };
    SearchResultRows& rows() { return model_; }

    // The selected rows of the current database, for the item commands.
    QList<ListRow> selectedListRows() const;
    SelectionKinds selectedKinds() const;

    void Command9_Click();   // Search
    void Command10_Click();  // Clear Search
    // Double-click and Enter: opens the selected rows of the current database.
    void openSelected();

signals:
    // The right button was pressed over rows of the current database: the main window shows
    // its item pop-up there.
    void popupRequested(const QPoint& globalPos);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void build();
    void wire();
    void showList(bool shown);
    void sortBy(int column);
    void popupAt(const QPoint& pos);

    ImageList images_{QStringLiteral("frmsearch")};
    SearchResultRows model_{
        {SearchResultRows::Name, SearchResultRows::Status, SearchResultRows::Date, SearchResultRows::Location,
         SearchResultRows::Description, SearchResultRows::Database, SearchResultRows::ID},
        [](const ObjectRecord& r, const QString& dbPath) { return ResultRowOf(r, dbPath, true); },
        &images_};
    SearchDbList databases_;
    // The criteria rows top to bottom; they work on databases_, which outlives them.
    std::vector<std::unique_ptr<CriterionRow>> rows_;
    QPushButton* Command9 = nullptr;   // Search
    QPushButton* Command10 = nullptr;  // Clear Search
    QTreeView* ListView1 = nullptr;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    int baseHeight_ = 0;
};

}  // namespace klv
