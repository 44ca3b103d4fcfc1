// A set of LIKE patterns matched against a text in one pass: what a search of many words asks of each
// row. The patterns stand in groups; a text matches the set when it matches every pattern of some
// group, as "(x LIKE a AND x LIKE b) OR (x LIKE c)" reads it, with the same folding and wildcards.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dao/JetText.h"

namespace dao::jettext {

class LikeSet {
public:
    // Why a set's value was refused: a pattern past the engine's limit (bytes: its length), the whole
    // set past kMaxLikeSetBytes (bytes: its length), a pattern the engine refuses (a reversed range), or
    // a value not written by jetLikeSetValue.
    struct Refusal {
        enum Kind { None, TooLong, SetTooLong, Invalid, Malformed } kind = None;
        qint64 bytes = 0;
    };

    // Reads a set from the value jetLikeSetValue (JetLike.h) wrote, in UTF-8, its automaton built;
    // null and refusal set when refused, null alone once steps said stop (asked all along).
    static std::unique_ptr<LikeSet> read(const unsigned char* value, int bytes, Refusal& refusal,
                                         Steps& steps);

    // Whether text (UTF-8) matches; false also when steps said stop (see steps.stopped()).
    bool match(const unsigned char* text, int n, Steps& steps);

    LikeSet(const LikeSet&) = delete;
    LikeSet& operator=(const LikeSet&) = delete;
    ~LikeSet();

private:
    LikeSet();
    class Asking;
    struct Automaton;
    struct Term {
        enum Kind : unsigned char { Run, Always, Other } kind;
        std::uint32_t index;  // Run: the run; Other: the pattern in others_
    };

    bool groupMatches(std::uint32_t group, const unsigned char* text, int n, Steps& steps);

    std::unique_ptr<Automaton> runs_;        // the patterns that are one literal run between stars
    std::vector<LikePattern> others_;        // every other pattern, matched on its own
    std::vector<Term> terms_;                // the groups' terms, group after group
    std::vector<std::uint32_t> groupAt_;     // group g's terms: terms_[groupAt_[g]..groupAt_[g + 1])
    std::vector<std::uint32_t> runGroupAt_;  // the groups holding run r: runGroups_[runGroupAt_[r]..[r + 1])
    std::vector<std::uint32_t> runGroups_;
    std::vector<std::uint32_t> withoutRuns_;  // groups of no run, tried after every text

    // What the current text has shown, marked with its call's number so nothing is cleared per row.
    std::uint32_t call_ = 0;
    std::vector<std::uint32_t> runSeen_;    // per run
    std::vector<std::uint32_t> otherCall_;  // per other pattern: the call that matched it last
    std::vector<char> otherMatched_;        // and what it gave
    int left_ = 0;                          // terms tried before the next question to steps
    QByteArray folded_;                     // the text folded, for a text not all ASCII
    std::vector<char32_t> scratch_;
};

}  // namespace dao::jettext
