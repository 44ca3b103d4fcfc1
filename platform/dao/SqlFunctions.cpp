#include "platform/dao/SqlFunctions.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QDateTime>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/dao/JetLikeSet.h"
#include "platform/dao/JetText.h"
#include "platform/dao/SchemaSql.h"
#include "platform/dao/SqliteErrors.h"
#include "platform/rtf/RtfPlainText.h"

namespace dao::detail {

namespace {

int collate(void*, int na, const void* a, int nb, const void* b) {
    return jettext::compareUtf8(static_cast<const unsigned char*>(a), na,
                                static_cast<const unsigned char*>(b), nb);
}

// The compiled form of a LIKE pattern, kept by where its text lies and checked against the text:
// SQLite's own per-call cache (auxdata) is found by walking every value cached for the whole
// statement, so a statement of a thousand LIKE terms walked a thousand entries for each term of
// each row. Every pattern of a statement stays compiled however many it has (a pasted page of
// words); what earlier statements left goes when there are many more than one holds.
const jettext::LikePattern& compiledLike(const unsigned char* text, int bytes) {
    struct Compiled {
        QByteArray text;
        jettext::LikePattern pattern;
    };
    constexpr size_t kMostKept = size_t(1) << 16;
    thread_local std::unordered_map<const unsigned char*, Compiled> cache;
    auto it = cache.find(text);
    if (it == cache.end()) {
        if (cache.size() >= kMostKept) cache.clear();
        it = cache.try_emplace(text).first;
    } else if (it->second.text.size() == bytes &&
               std::memcmp(it->second.text.constData(), text, size_t(bytes)) == 0) {
        return it->second.pattern;
    }
    thread_local std::vector<char32_t> cps;
    jettext::decodeUtf8(text, bytes, cps);
    it->second.pattern = jettext::LikePattern::compile(cps.data(), cps.size());
    it->second.text = QByteArray(reinterpret_cast<const char*>(text), bytes);
    return it->second.pattern;
}

// The steps of one call, asking the connection's stop check (none for a handle without one).
jettext::Steps stepsOf(sqlite3_context* ctx) {
    const auto* stop = static_cast<const FunctionStop*>(sqlite3_user_data(ctx));
    return stop && stop->ask ? jettext::Steps(stop->ask, stop->arg) : jettext::Steps();
}

// Ends the statement as the engine's progress handler does.
void endStopped(sqlite3_context* ctx) { sqlite3_result_error_code(ctx, SQLITE_INTERRUPT); }

// A pattern longer than the engine's limit is refused, as the engine's own LIKE refuses it.
bool refusedPattern(sqlite3_context* ctx, int bytes) {
    if (bytes <= jettext::kMaxLikePatternBytes) return false;
    const QByteArray message = patternTooLongMessage(bytes).toUtf8();
    sqlite3_result_error(ctx, message.constData(), static_cast<int>(message.size()));
    return true;
}

// like(pattern, text): X LIKE Y calls like(Y, X).
void likeFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const unsigned char* patternText = sqlite3_value_text(argv[0]);
    const int patternBytes = sqlite3_value_bytes(argv[0]);
    if (refusedPattern(ctx, patternBytes)) return;
    const jettext::LikePattern& pattern = compiledLike(patternText, patternBytes);
    if (!pattern.valid) {
        sqlite3_result_error(ctx, kInvalidPattern, -1);
        return;
    }
    thread_local std::vector<char32_t> scratch;
    const unsigned char* text = sqlite3_value_text(argv[1]);
    jettext::Steps steps = stepsOf(ctx);
    const bool match = jettext::likeMatchUtf8(text, sqlite3_value_bytes(argv[1]), pattern, scratch, steps);
    if (steps.stopped()) return endStopped(ctx);
    sqlite3_result_int(ctx, match ? 1 : 0);
}

// klv_likeset(text, set): whether text matches the set of grouped patterns (jetLikeSetValue), in one
// pass over the text for all the words of a search. The set is read once per statement and kept
// with its argument.
void likeSet(sqlite3_context* ctx, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    jettext::Steps steps = stepsOf(ctx);
    auto* set = static_cast<jettext::LikeSet*>(sqlite3_get_auxdata(ctx, 1));
    std::unique_ptr<jettext::LikeSet> read;
    if (!set) {
        jettext::LikeSet::Refusal refusal;
        read =
            jettext::LikeSet::read(sqlite3_value_text(argv[1]), sqlite3_value_bytes(argv[1]), refusal, steps);
        if (refusal.kind == jettext::LikeSet::Refusal::TooLong) {
            refusedPattern(ctx, int(refusal.bytes));
            return;
        }
        if (refusal.kind == jettext::LikeSet::Refusal::SetTooLong) {
            const QByteArray message = setTooLongMessage(refusal.bytes).toUtf8();
            sqlite3_result_error(ctx, message.constData(), static_cast<int>(message.size()));
            return;
        }
        if (refusal.kind != jettext::LikeSet::Refusal::None) {
            sqlite3_result_error(ctx, kInvalidPattern, -1);
            return;
        }
        if (!read) return endStopped(ctx);
        set = read.get();
    }
    const bool match = set->match(sqlite3_value_text(argv[0]), sqlite3_value_bytes(argv[0]), steps);
    // Kept for the next row; the engine may free it at once, so it is handed over last.
    if (read)
        sqlite3_set_auxdata(ctx, 1, read.release(),
                            [](void* p) { delete static_cast<jettext::LikeSet*>(p); });
    if (steps.stopped()) return endStopped(ctx);
    sqlite3_result_int(ctx, match ? 1 : 0);
}

// A set too large for memory (its words' automaton takes a few tens of bytes for each of their
// characters) ends the statement as the engine's own lack of memory does, never inside the engine.
void likeSetFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    try {
        likeSet(ctx, argv);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    }
}

// The index range of a LIKE pattern's literal prefix; false (and a Null result, or the error) for a
// Null pattern or one the engine refuses.
bool likeBoundsOf(sqlite3_context* ctx, sqlite3_value** argv, jettext::LikeBounds& b) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return false;
    }
    const unsigned char* pattern = sqlite3_value_text(argv[0]);
    const int bytes = sqlite3_value_bytes(argv[0]);
    if (refusedPattern(ctx, bytes)) return false;
    b = jettext::likeBounds(pattern, bytes);
    return true;
}

void likeLowFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    jettext::LikeBounds b;
    if (!likeBoundsOf(ctx, argv, b)) return;
    sqlite3_result_text(ctx, b.lower.constData(), static_cast<int>(b.lower.size()), SQLITE_TRANSIENT);
}

void likeHighFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    jettext::LikeBounds b;
    if (!likeBoundsOf(ctx, argv, b)) return;
    if (b.hasUpper) {
        sqlite3_result_text(ctx, b.upper.constData(), static_cast<int>(b.upper.size()), SQLITE_TRANSIENT);
    } else {
        // Every text sorts before a blob: no upper limit.
        sqlite3_result_zeroblob(ctx, 0);
    }
}

// PlainText(text): the text a rich text shows; any other text as it is, without a copy.
void plainTextFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = static_cast<const char*>(static_cast<const void*>(sqlite3_value_text(argv[0])));
    const int bytes = sqlite3_value_bytes(argv[0]);
    if (bytes < 5 || std::memcmp(text, "{\\rtf", 5) != 0) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    thread_local QString plain;
    jettext::Steps steps = stepsOf(ctx);
    const rtf::StopAsk stop{[](void* s) { return !static_cast<jettext::Steps*>(s)->goOn(); }, &steps};
    if (!rtf::RtfToPlainText(QByteArrayView(text, bytes), plain, -1, stop)) return endStopped(ctx);
    sqlite3_result_text16(ctx, plain.utf16(), static_cast<int>(plain.size() * 2), SQLITE_TRANSIENT);
}

// klv_fold(text): every character folded as LIKE compares it; what the text index holds.
void foldFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    thread_local QByteArray out;
    const unsigned char* text = sqlite3_value_text(argv[0]);
    const int bytes = sqlite3_value_bytes(argv[0]);
    jettext::Steps steps = stepsOf(ctx);
    out.clear();
    int i = 0;
    while (i < bytes) {
        const int end = bytes - i > jettext::Steps::kEvery ? i + jettext::Steps::kEvery : bytes;
        while (i < end) jettext::appendUtf8(out, jettext::fold(jettext::nextCodePoint(text, bytes, i)));
        if (i < bytes && !steps.goOn()) return endStopped(ctx);
    }
    sqlite3_result_text(ctx, out.constData(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

void nowFunc(sqlite3_context* ctx, int, sqlite3_value**) {
    const QByteArray s =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    sqlite3_result_text(ctx, s.constData(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

}  // namespace

int registerSqlFunctions(sqlite3* db, const FunctionStop* stop) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    void* const app = const_cast<FunctionStop*>(stop);
    const struct {
        const char* name;
        int args;
        int flags;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    } functions[] = {
        {"like", 2, flags, likeFunc},           {"klv_likelo", 1, flags, likeLowFunc},
        {"klv_likehi", 1, flags, likeHighFunc}, {"PlainText", 1, flags, plainTextFunc},
        {"klv_fold", 1, flags, foldFunc},       {"now", 0, SQLITE_UTF8, nowFunc},
        {"klv_likeset", 2, flags, likeSetFunc},
    };
    int rc = sqlite3_create_collation(db, schema::kCollation, SQLITE_UTF8, nullptr, collate);
    for (const auto& f : functions) {
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function(db, f.name, f.args, f.flags, app, f.fn, nullptr, nullptr);
    }
    return rc;
}

}  // namespace dao::detail
