// The text indexes that let the quick search answer without reading every row, and the keeper
// that builds them in steps between the user's events.
#pragma once

// The indexes are made in a catalogue the first time it is searched while open for writing,
// then built in steps (a catalogue of a million items takes a while; the search reads every row
// until the build is done). Afterwards triggers in the file note changed rows and each search
// first catches up with them. See platform/dao/TextIndex.h.

#include <QObject>
#include <QTimer>
#include <memory>

#include "platform/dao/DaoTypes.h"
#include "platform/dao/TextIndex.h"

namespace klv {

// Object: ObjectName, Keywords, Description (columns 0, 1, 2) by ObjectID.
const dao::TextIndexSpec& ObjectTextIndex();
// Annotation: the annotations of each item together, by the item's ObjectID, with the item's
// MasterID and ObjectType (carried columns 0, 1). Not its ObjectContainer: a move of many items
// would rewrite as many rows here.
const dao::TextIndexSpec& AnnotationTextIndex();

class SearchIndexKeeper : public QObject {
    Q_OBJECT
public:
    static SearchIndexKeeper& instance();
    // Keys indexed per step.
    static constexpr int kStepKeys = 20000;
    // The wait before the next step while a transaction is open.
    static constexpr int kRetryMs = 200;

    // Makes the indexes of db when they are missing and builds them in steps from now on.
    void keep(const dao::DatabasePtr& db);
    // Runs the remaining steps now (benchmarks and tests); not while a transaction is open.
    void finish();
    bool building() const { return timer_.isActive(); }

private:
    SearchIndexKeeper();
    // One step; false when there is nothing left to do.
    bool stepOnce();

    QTimer timer_;
    std::weak_ptr<dao::Database> db_;
};

}  // namespace klv
