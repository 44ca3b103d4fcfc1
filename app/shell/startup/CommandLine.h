// What start-up does with the path named on the command line.
#pragma once

#include <QString>

#include "app/storage/opening/HandOverWatch.h"

namespace klv {

struct CommandLineOutcome {
    // True when the program ends at once: the path was handed to the desktop or refused.
    bool quit = false;
    // The document database to connect (an absolute path), or empty.
    QString databasePath;
};

// The path is looked up under its plain and stored (".klc", ".kle") names. A document database
// (extension "klv", any case) becomes the start-up database; a stored one is decoded where it
// lies once the user agreed. Any other document is handed to ShellOpen, a stored one as a
// private plain copy, and the program ends; so does a missing file ("File not found.") or a
// refused key. A private copy is removed before this returns: once the application the desktop
// opened it with is done with it (HandOverWatch, within limits), at once when the desktop took
// none or said it found no application for it (within limits.desktopAnswer, which the program
// waits for before it ends). What was handed over is never deleted without asking. An empty argument does
// nothing.
CommandLineOutcome HandleCommandLine(const QString& argument,
                                     const HandOverLimits& limits = HandOverLimits());

}  // namespace klv
