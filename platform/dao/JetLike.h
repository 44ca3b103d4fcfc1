#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace dao {

// The engine's LIKE: "*" any run, "?" one character, "#" one digit, "[abc]" / "[a-z]" one of a
// set, "[!abc]" one not in it; letters match without regard to case, for all of Unicode. A range
// whose start sorts after its end ("[c-a]") is refused (3075), as the engine refuses it; so is a
// pattern longer than the engine takes (more than 50,000 bytes in UTF-8).
bool jetLike(QStringView text, QStringView pattern);

// The text comparison of the engine's sort order: case-insensitive for all of Unicode.
// <0, 0, >0 like strcmp.
int jetCompare(QStringView a, QStringView b);

// The value of a set of LIKE patterns in groups, as klv_likeset(text, set) takes it: true when text
// matches every pattern of some group, the groups read in one pass over the text. Each pattern is
// written as "|" (it starts a group) or "&" (it joins the group before), its length in code points,
// ":" and the pattern itself. A value longer than klv_likeset takes (kMaxLikeSetBytes in UTF-8) is
// refused (3075), as a long pattern is.
QString jetLikeSetValue(const QList<QStringList>& groups);

// The literal start of a LIKE pattern (before its first wildcard or set).
QString jetLikePrefix(QStringView pattern);

}  // namespace dao
