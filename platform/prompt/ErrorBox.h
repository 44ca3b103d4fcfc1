#pragma once

// The error boxes shown wherever an unexpected error is reported. All go through
// the current prompt with an OK button, no icon and the program title.

#include <QString>

namespace klv {

// A number as the program's number-to-text conversion writes it where a box
// asks for it: one leading blank before a number that is not negative.
QString NumberWithSign(long long number);

// "Error #<n> at line <line> . <description> . reported by <source>"; without a line
// "Error #<n>: <description> . reported by <source>". A description that ends in a full stop
// is followed by " reported by" alone.
QString StandardErrorText(long long number, const QString& line, const QString& description,
                          const QString& source);
// "Error #" and the number with its leading blank, ":" and the description:
// the form the open and query routines show.
QString NumberedErrorText(long long number, const QString& description);
// The number, ":" and the description: the short form of the query routines and
// of the log file's lines.
QString ShortErrorText(long long number, const QString& description);

void ShowStandardError(long long number, const QString& line, const QString& description,
                       const QString& source);
void ShowNumberedError(long long number, const QString& description);
void ShowShortError(long long number, const QString& description);

}  // namespace klv
