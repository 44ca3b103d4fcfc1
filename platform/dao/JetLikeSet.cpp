#include "platform/dao/JetLikeSet.h"

#include <algorithm>
#include <array>
#include <string>

namespace dao::jettext {

namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

inline unsigned char foldAscii(unsigned char b) { return b >= 'A' && b <= 'Z' ? b | 0x20 : b; }

}  // namespace

// Work that asks steps once every kEvery of its units (a character read, a comparison, a node, a
// group); false from the first time they said stop.
class LikeSet::Asking {
public:
    explicit Asking(Steps& steps) : steps_(steps) {}
    bool operator()() {
        if (--left_ > 0) return true;
        left_ = Steps::kEvery;
        return steps_.goOn();
    }

private:
    Steps& steps_;
    int left_ = Steps::kEvery;
};

// The runs' automaton (Aho-Corasick over the bytes of folded UTF-8): one step per byte of a text
// finds every run the text holds, however many runs there are. A run found in the folded bytes
// stands in the folded code points, as UTF-8 never finds a character's bytes inside another's.
struct LikeSet::Automaton {
    // Nodes in breadth-first order, node 0 the root; a node's children are consecutive, by byte.
    std::vector<std::uint32_t> firstChild;
    std::vector<std::uint16_t> childCount;
    std::vector<unsigned char> byte;  // on the edge into the node
    std::vector<std::uint32_t> fail;  // the longest proper suffix that is a node
    std::vector<std::uint32_t> ends;  // the run that ends at the node, or kNone
    std::vector<std::uint32_t> more;  // the nearest suffix node (fail, fail of fail, ...) where a run ends
    std::array<std::uint32_t, 256> fromRoot{};  // 0: none

    std::uint32_t child(std::uint32_t node, unsigned char b) const {
        if (node == 0) return fromRoot[b];
        const auto first = byte.begin() + firstChild[node];
        const auto last = first + childCount[node];
        const auto at = std::lower_bound(first, last, b);
        return at != last && *at == b ? std::uint32_t(at - byte.begin()) : 0;
    }

    // Builds the automaton of runs, asking all along: a set of many words takes long to build. A run
    // written more than once (a word in several groups) ends at one node: same[r] is the run that
    // stands there for run r. False once asked to stop.
    bool build(const std::vector<std::string>& runs, Asking& ask, std::vector<std::uint32_t>& same) {
        struct Stopped {};
        std::vector<std::uint32_t> order(runs.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        const auto bytesBefore = [&](std::uint32_t a, std::uint32_t b) {
            // The sort cannot be left otherwise; what it leaves is dropped.
            if (!ask()) throw Stopped{};
            return std::lexicographical_compare(
                runs[a].begin(), runs[a].end(), runs[b].begin(), runs[b].end(),
                [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
        };
        try {
            std::sort(order.begin(), order.end(), bytesBefore);
        } catch (const Stopped&) {
            return false;
        }
        // Each node stands for the runs order[lo, hi) that share its depth's first bytes. Made room for
        // at once, at most a node for each byte and the root, so that no copy of a growing table falls
        // between two questions; the pages are taken as they are written.
        struct Span {
            std::uint32_t lo, hi, depth;
        };
        size_t most = 1;
        for (const std::string& run : runs) most += run.size();
        std::vector<Span> spans;
        for (auto* table : {&firstChild, &fail, &ends, &more}) table->reserve(most);
        spans.reserve(most);
        byte.reserve(most);
        childCount.reserve(most);
        spans.push_back({0, std::uint32_t(order.size()), 0});
        byte.push_back(0);
        ends.push_back(kNone);
        for (std::uint32_t node = 0; node < spans.size(); ++node) {
            if (!ask()) return false;
            const Span span = spans[node];
            std::uint32_t k = span.lo;
            if (k < span.hi && runs[order[k]].size() == span.depth) {
                ends[node] = order[k];
                for (; k < span.hi && runs[order[k]].size() == span.depth; ++k) same[order[k]] = ends[node];
            }
            firstChild.push_back(std::uint32_t(spans.size()));
            while (k < span.hi) {
                const auto b = static_cast<unsigned char>(runs[order[k]][span.depth]);
                std::uint32_t j = k + 1;
                while (j < span.hi && static_cast<unsigned char>(runs[order[j]][span.depth]) == b) ++j;
                spans.push_back({k, j, span.depth + 1});
                byte.push_back(b);
                ends.push_back(kNone);
                k = j;
            }
            childCount.push_back(std::uint16_t(spans.size() - firstChild[node]));
        }
        for (std::uint32_t c = firstChild[0]; c < firstChild[0] + childCount[0]; ++c) fromRoot[byte[c]] = c;
        // The nodes' children come in the nodes' order: each child's links are written after its
        // parent's and every shorter suffix's.
        fail.push_back(0);
        more.push_back(kNone);
        for (std::uint32_t node = 0; node < spans.size(); ++node) {
            if (!ask()) return false;
            for (std::uint32_t c = firstChild[node]; c < firstChild[node] + childCount[node]; ++c) {
                std::uint32_t to = 0;
                if (node != 0) {
                    std::uint32_t f = fail[node];
                    to = child(f, byte[c]);
                    while (!to && f != 0) {
                        f = fail[f];
                        to = child(f, byte[c]);
                    }
                }
                fail.push_back(to);
                more.push_back(ends[to] != kNone ? to : more[to]);
            }
        }
        return true;
    }
};

LikeSet::LikeSet() = default;
LikeSet::~LikeSet() = default;

std::unique_ptr<LikeSet> LikeSet::read(const unsigned char* value, int bytes, Refusal& refusal,
                                       Steps& steps) {
    refusal = Refusal{};
    // As a pattern past the engine's limit is, a set too large to read in a moment is refused.
    if (bytes > kMaxLikeSetBytes) {
        refusal = Refusal{Refusal::SetTooLong, bytes};
        return nullptr;
    }
    std::unique_ptr<LikeSet> set(new LikeSet);
    Asking ask(steps);
    // A pattern takes three bytes at least ("|0:"). Room is made for as many at once, its pages taken
    // only as they are written, so that no copy of a growing table falls between two questions.
    const size_t most = size_t(bytes) / 3 + 1;
    set->terms_.reserve(most);
    set->groupAt_.reserve(most + 1);
    std::vector<std::string> runs;  // a pattern's run each, the same run again where a word repeats
    runs.reserve(most);
    std::vector<char32_t> cps;
    const auto malformed = [&] {
        refusal.kind = Refusal::Malformed;
        return nullptr;
    };
    int i = 0;
    while (i < bytes) {
        const unsigned char op = value[i++];
        if (op != '|' && (op != '&' || set->groupAt_.empty())) return malformed();
        qint64 count = 0;
        const int digitsAt = i;
        while (i < bytes && value[i] >= '0' && value[i] <= '9' && count <= bytes)
            count = count * 10 + (value[i++] - '0');
        if (i == digitsAt || i >= bytes || value[i++] != ':') return malformed();
        const int start = i;
        cps.clear();
        for (qint64 k = 0; k < count; ++k) {
            if (i >= bytes) return malformed();
            cps.push_back(nextCodePoint(value, bytes, i));
            if (!ask()) return nullptr;
        }
        // Each pattern as the engine's LIKE takes it: no longer than its limit, no reversed range.
        if (i - start > kMaxLikePatternBytes) {
            refusal = Refusal{Refusal::TooLong, i - start};
            return nullptr;
        }
        LikePattern pattern = LikePattern::compile(cps.data(), cps.size());
        if (!pattern.valid) {
            refusal.kind = Refusal::Invalid;
            return nullptr;
        }
        if (op == '|') set->groupAt_.push_back(std::uint32_t(set->terms_.size()));
        const auto& items = pattern.items;
        const bool oneRun =
            items.size() >= 3 && items.front().kind == LikePattern::Star &&
            items.back().kind == LikePattern::Star &&
            std::all_of(items.begin() + 1, items.end() - 1,
                        [](const LikePattern::Item& item) { return item.kind == LikePattern::Literal; });
        if (items.size() == 1 && items[0].kind == LikePattern::Star) {
            set->terms_.push_back({Term::Always, 0});
        } else if (oneRun) {
            QByteArray run;
            for (size_t k = 1; k + 1 < items.size(); ++k) appendUtf8(run, items[k].ch);
            set->terms_.push_back({Term::Run, std::uint32_t(runs.size())});
            runs.emplace_back(run.constData(), size_t(run.size()));
        } else {
            set->terms_.push_back({Term::Other, std::uint32_t(set->others_.size())});
            set->others_.push_back(std::move(pattern));
        }
    }
    std::vector<std::uint32_t> same(runs.size());
    set->runs_ = std::make_unique<Automaton>();
    if (!set->runs_->build(runs, ask, same)) return nullptr;
    for (Term& term : set->terms_) {
        if (!ask()) return nullptr;
        if (term.kind == Term::Run) term.index = same[term.index];
    }
    const auto groups = std::uint32_t(set->groupAt_.size());
    set->groupAt_.push_back(std::uint32_t(set->terms_.size()));
    // Which groups each run takes part in; the groups without a run are tried on every text.
    set->runGroupAt_.assign(runs.size() + 1, 0);
    std::vector<char> hasRun(groups, 0);
    for (std::uint32_t g = 0; g < groups; ++g) {
        if (!ask()) return nullptr;
        for (std::uint32_t t = set->groupAt_[g]; t < set->groupAt_[g + 1]; ++t) {
            if (set->terms_[t].kind != Term::Run) continue;
            ++set->runGroupAt_[set->terms_[t].index + 1];
            hasRun[g] = 1;
        }
    }
    for (size_t r = 0; r < runs.size(); ++r) set->runGroupAt_[r + 1] += set->runGroupAt_[r];
    set->runGroups_.resize(set->runGroupAt_.back());
    std::vector<std::uint32_t> filled(set->runGroupAt_.begin(), set->runGroupAt_.end() - 1);
    for (std::uint32_t g = 0; g < groups; ++g) {
        if (!ask()) return nullptr;
        if (!hasRun[g]) set->withoutRuns_.push_back(g);
        for (std::uint32_t t = set->groupAt_[g]; t < set->groupAt_[g + 1]; ++t) {
            if (set->terms_[t].kind == Term::Run) set->runGroups_[filled[set->terms_[t].index]++] = g;
        }
    }
    set->runSeen_.assign(runs.size(), 0);
    set->otherCall_.assign(set->others_.size(), 0);
    set->otherMatched_.assign(set->others_.size(), 0);
    return set;
}

bool LikeSet::groupMatches(std::uint32_t group, const unsigned char* text, int n, Steps& steps) {
    for (std::uint32_t t = groupAt_[group]; t < groupAt_[group + 1]; ++t) {
        if (--left_ <= 0) {
            if (!steps.goOn()) return false;
            left_ = Steps::kEvery;
        }
        const Term term = terms_[t];
        if (term.kind == Term::Run) {
            if (runSeen_[term.index] != call_) return false;
        } else if (term.kind == Term::Other) {
            if (otherCall_[term.index] != call_) {
                otherCall_[term.index] = call_;
                otherMatched_[term.index] = likeMatchUtf8(text, n, others_[term.index], scratch_, steps);
                if (steps.stopped()) return false;
            }
            if (!otherMatched_[term.index]) return false;
        }
    }
    return true;
}

bool LikeSet::match(const unsigned char* text, int n, Steps& steps) {
    if (++call_ == 0) {
        // Once in four thousand million texts: the marks start again.
        std::fill(runSeen_.begin(), runSeen_.end(), 0);
        std::fill(otherCall_.begin(), otherCall_.end(), 0);
        call_ = 1;
    }
    left_ = Steps::kEvery;
    const Automaton& a = *runs_;
    // The folded bytes: ASCII folded as it is read, any other text decoded and folded first.
    const unsigned char* bytes = text;
    int size = n;
    bool ascii = true;
    for (int i = 0; i < n && ascii; ++i) ascii = text[i] < 0x80;
    const bool anyRun = a.byte.size() > 1;
    if (anyRun && !ascii) {
        folded_.clear();
        int i = 0;
        while (i < n) {
            const int end = n - i > Steps::kEvery ? i + Steps::kEvery : n;
            while (i < end) appendUtf8(folded_, fold(nextCodePoint(text, n, i)));
            if (i < n && !steps.goOn()) return false;
        }
        bytes = reinterpret_cast<const unsigned char*>(folded_.constData());
        size = int(folded_.size());
    }
    if (anyRun) {
        std::uint32_t state = 0;
        int untilAsk = Steps::kEvery;
        for (int i = 0; i < size; ++i) {
            if (--untilAsk == 0) {
                if (!steps.goOn()) return false;
                untilAsk = Steps::kEvery;
            }
            const unsigned char b = ascii ? foldAscii(bytes[i]) : bytes[i];
            std::uint32_t to = a.child(state, b);
            while (!to && state != 0) {
                state = a.fail[state];
                to = a.child(state, b);
            }
            state = to;
            // Every run that ends here; once one was found before in this text, so were the shorter
            // ones after it.
            for (std::uint32_t node = a.ends[state] != kNone ? state : a.more[state]; node != kNone;
                 node = a.more[node]) {
                const std::uint32_t run = a.ends[node];
                if (runSeen_[run] == call_) break;
                runSeen_[run] = call_;
                for (std::uint32_t k = runGroupAt_[run]; k < runGroupAt_[run + 1]; ++k) {
                    if (groupMatches(runGroups_[k], text, n, steps)) return true;
                    if (steps.stopped()) return false;
                }
            }
        }
    }
    for (const std::uint32_t group : withoutRuns_) {
        if (groupMatches(group, text, n, steps)) return true;
        if (steps.stopped()) return false;
    }
    return false;
}

}  // namespace dao::jettext
