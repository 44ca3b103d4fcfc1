// What start-up does with the path named on the command line.
#pragma once

#include <QString>

namespace klv {

struct CommandLineOutcome {
    // True when the program ends at once: the path was handed to the desktop or refused.
    bool quit = false;
    // The document database to connect (an absolute path), or empty.
    QString databasePath;
};

// A document database (extension "klv", any case) becomes the start-up database; a stored
// compressed or encrypted file is refused; anything else, a missing file included, is handed
// to ShellOpen (which reports what goes wrong) and the program ends. An empty argument does nothing.
CommandLineOutcome HandleCommandLine(const QString& argument);

}  // namespace klv
