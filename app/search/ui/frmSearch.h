// "Advanced Search": eight criteria rows joined by AND, OR, NOT and OR NOT, run over the
// current database and further catalogues the user adds, with the items found listed below.
#pragma once

// While it exists bit 4 of OpenWindowFlags is set, so the main window's item pop-up and
// commands act on the selected rows of its list; only rows of the current database are ever
// selected for them or opened. The criteria reach the search as values (AdvancedCriteria); the
// row boxes only show them. A search yields between batches of rows; while it runs a second
// search and closing the window are refused.

#include <QDialog>
#include <QPointer>

#include "app/explorer/ImageList.h"
#include "app/explorer/ItemRows.h"
#include "app/search/MultiDatabaseSearch.h"
#include "app/search/SearchResultRows.h"
#include "app/storage/layers/TransformStoredFile.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace klv {

class frmS_name;
class frmS_Date;
class frmS_comments;
class frmS_Keywords;
class frmS_status;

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
    void addDatabase();      // Multiple Databases, or the comma key in its box
    // Double-click and Enter: opens the selected rows of the current database.
    void openSelected();

    // The dialogs, made at their first opening (nothing before).
    frmS_name* nameDialog();
    frmS_Date* dateDialog();
    frmS_Keywords* keywordsDialog();
    frmS_comments* commentsDialog();
    frmS_status* statusDialog();

    QCheckBox* Check[8] = {};
    QPushButton* Command[10] = {};  // Command1 .. Command10 at [0] .. [9]
    QLineEdit* txt_Name = nullptr;
    QLineEdit* txt_Date = nullptr;
    QLineEdit* txt_Keywords = nullptr;
    QLineEdit* txt_Comments = nullptr;
    QComboBox* VolLabels = nullptr;
    QComboBox* VolNames = nullptr;
    QLineEdit* txt_status = nullptr;
    QLineEdit* txtExDB = nullptr;
    QComboBox* Combo[5] = {};
    QTreeView* ListView1 = nullptr;

signals:
    // The right button was pressed over rows of the current database: the main window shows
    // its item pop-up there.
    void popupRequested(const QPoint& globalPos);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void wire();
    void runDialog(int row);
    void fillMedia(QComboBox* box, MediaList which);
    void untick(int row);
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
    std::optional<NameCriterion> name_;
    std::optional<DateCriterion> date_;
    QString keywords_;
    QString description_;
    QPointer<frmS_name> nameDialog_;
    QPointer<frmS_Date> dateDialog_;
    QPointer<frmS_Keywords> keywordsDialog_;
    QPointer<frmS_comments> commentsDialog_;
    QPointer<frmS_status> statusDialog_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    int baseHeight_ = 0;
};

}  // namespace klv
