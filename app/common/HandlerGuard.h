// The one way errors are reported where a command or a window's handler ends: whatever was
// thrown is shown in an error box, and showing it never throws in turn, so no exception
// crosses the event loop or a routine that promises never to throw.
#pragma once

#include <QString>

namespace klv {

// The box a numbered error gets: the standard box names its source; the open routine shows
// the shorter numbered box.
enum class DaoErrorBox { Standard, Numbered };

// What becomes of a throw that is neither an engine error nor a std::exception.
enum class UnknownThrow {
    Ignore,  // nothing is shown
    Show     // the standard box with "Unexpected error."
};

// Shows the exception being handled: a disk that did not answer as its plain message; a numbered
// error (database, file, control) with its own number, description and source; any other std::exception as
// the reserved engine error 3000 with its text and source. Call it only inside a catch block. Never throws.
void ReportCurrentException(const QString& source, DaoErrorBox daoBox = DaoErrorBox::Standard,
                            UnknownThrow unknown = UnknownThrow::Ignore) noexcept;

// Runs fn and drops anything it throws: for clean-up and for showing a box while an error is
// already being handled.
template <typename Fn>
void Quietly(Fn&& fn) noexcept {
    try {
        fn();
    } catch (...) {
    }
}

// Runs a command or handler so that nothing it throws escapes: errors are reported as
// ReportCurrentException says, with its defaults.
template <typename Fn>
void RunGuarded(const QString& source, Fn&& fn) noexcept {
    try {
        fn();
    } catch (...) {
        ReportCurrentException(source);
    }
}

}  // namespace klv
