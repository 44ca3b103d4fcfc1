// The global keyword list of a document database (table GKeywords): keeping, listing and
// dropping keywords. The keyword editing of the dialogs over their list controls is
// ClsKeywordCtrls (ui/).
#pragma once

// Keywords travel to the engine as bound values only. The table compares keywords without
// regard to case, so "Tax" and "tax" are one keyword there. Each member opens its database
// through OpenKlvDatabase (which makes the path current) and keeps nothing. No member
// throws an engine error; what each one shows is said at the member.

#include <QString>
#include <QStringList>

namespace klv {

// What the table took of a change.
struct KeywordTableChange {
    bool opened = false;    // the database opened
    bool complete = false;  // every keyword was taken
    // The keywords the table accepted, in the order given: kept (or kept already), or
    // dropped. A list shows a change only for these.
    QStringList accepted;
};

// Keeps each non-empty keyword the table does not hold yet (in any letter case), creating
// the table when the database has none. The first engine error ends the change; keywords
// taken before it stay. Only a read-only refusal (3027) is shown: its description in an OK
// box, once.
KeywordTableChange KeepGKeywords(const QString& path, const QStringList& keywords);

// Drops every row equal to each keyword (any letter case). A keyword whose delete fails is
// passed over and not accepted; a missing table holds no keyword, so every keyword counts as
// dropped. A read-only refusal (3027) is shown once, as above, and ends the change, since no
// later delete could succeed.
KeywordTableChange DropGKeywords(const QString& path, const QStringList& keywords);

class ClsKeyword {
public:
    // True when every keyword was processed. DBPassword is not read: the open routine always
    // passes the document database's connect text.
    bool AddKeywordsToGKeywordList(const QString& DBPath, const QString& DBPassword,
                                   const QStringList& Keywords);

    // Every kept keyword, in ascending order; empty when the database does not open or has
    // no table. Another engine error shows "<number>:<description>" in an OK box and returns
    // the keywords read before it.
    QStringList GetGKeywordList(const QString& DBPath, const QString& DBPassword);

    // True when the database opened.
    bool RemoveKeywordsFromGKeywordList(const QString& DBPath, const QString& DBPassword,
                                        const QStringList& Keywords);
};

}  // namespace klv
