#include "app/search/SearchIndex.h"

#include "app/common/CurrentDatabase.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"

namespace klv {

const dao::TextIndexSpec& ObjectTextIndex() {
    static const dao::TextIndexSpec spec{
        "__klv_text_object",
        "Object",
        "ObjectID",
        {QStringLiteral("ObjectName"), QStringLiteral("Keywords"), QStringLiteral("Description")},
        {QStringLiteral("Description")},
        false,
        nullptr,
        nullptr,
        {}};
    return spec;
}

const dao::TextIndexSpec& AnnotationTextIndex() {
    static const dao::TextIndexSpec spec{"__klv_text_annotation",
                                         "Annotation",
                                         "ObjectID",
                                         {QStringLiteral("Annotation")},
                                         {QStringLiteral("Annotation")},
                                         true,
                                         "Object",
                                         "ObjectID",
                                         {QStringLiteral("MasterID"), QStringLiteral("ObjectType")}};
    return spec;
}

SearchIndexKeeper& SearchIndexKeeper::instance() {
    static SearchIndexKeeper keeper;
    return keeper;
}

SearchIndexKeeper::SearchIndexKeeper() {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!stepOnce()) timer_.stop();
    });
    // Another catalogue, or none: the build of this one goes on at its next search.
    connect(&currentDatabase(), &CurrentDatabase::closed, this, [this] {
        timer_.stop();
        db_.reset();
    });
}

void SearchIndexKeeper::keep(const dao::DatabasePtr& db) {
    // A catalogue the user has read-only is never written, also when its file could be.
    if (!db || db->ReadOnly() || dbstate().DbReadOnly) return;
    // Kept already: its indexes were made; the steps go on.
    if (db_.lock() == db) {
        timer_.start();
        return;
    }
    try {
        for (const dao::TextIndexSpec* spec : {&ObjectTextIndex(), &AnnotationTextIndex()})
            dao::TextIndex::create(*db, *spec);
    } catch (const dao::DaoError&) {
        // A catalogue that cannot take the index (locked, full) is searched by reading its rows.
        return;
    }
    db_ = db;
    timer_.start();
}

void SearchIndexKeeper::finish() {
    for (;;) {
        const dao::DatabasePtr db = db_.lock();
        if (!db || db->TransactionLevel() > 0 || !stepOnce()) break;
    }
    timer_.stop();
}

bool SearchIndexKeeper::stepOnce() {
    const dao::DatabasePtr db = db_.lock();
    if (!db || !db->IsOpen()) return false;
    // Never inside someone's transaction: try again a little later.
    if (db->TransactionLevel() > 0) {
        timer_.setInterval(kRetryMs);
        return true;
    }
    timer_.setInterval(0);
    try {
        bool ready = true;
        for (const dao::TextIndexSpec* spec : {&ObjectTextIndex(), &AnnotationTextIndex()}) {
            if (ready) ready = dao::TextIndex::step(*db, *spec, kStepKeys);
        }
        return !ready;
    } catch (const dao::DaoError&) {
        // Busy or failing: the search reads every row meanwhile; the next search tries again.
        return false;
    }
}

}  // namespace klv
