// The rows a quick search that reads every row leaves past its first range (all of them while the
// text index is built), read on a connection and thread of its own while the window goes on.
#pragma once

// The masters found come to the owner's thread in batches, the first as soon as it is found, the
// rest gathered for a tenth of a second at a time, each master with the columns a list shows of
// it (read with its row), each batch with whether more are to come; the last says none, with
// whether any row matched at all. Letting go of the object stops the read at once (its statement
// ends at the engine's next check) and drops what it had not handed yet. An error of the read comes as
// failed(), once, and ends it.

#include <QObject>
#include <memory>

#include "app/search/QuickSearch.h"
#include "platform/dao/DaoTypes.h"

namespace klv {

class QuickSearchScan : public QObject {
    Q_OBJECT
public:
    // Starts at once; db is the catalogue the first part was read from.
    QuickSearchScan(const dao::DatabasePtr& db, TextSearch search, RowsLeft left, QObject* parent = nullptr);
    ~QuickSearchScan() override;
    // A catalogue another connection may read (not one opened for its connection alone).
    static bool canRead(const dao::DatabasePtr& db);

signals:
    void found(const QList<ListedColumns>& rows, bool more);
    // The last: whether any row of the part read here matched, of whatever type.
    void finished(bool matchedAny);
    void failed(int number, const QString& description, const QString& source);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace klv
