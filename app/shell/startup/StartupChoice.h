// Which database start-up connects: the command line, the machine-wide hand-over value, the
// recent databases, else the sample database the user may accept; and making the sample.
#pragma once

#include <QString>

namespace klv {

struct DatabaseChoice {
    QString path;                 // empty: the connect lets the user choose
    bool sampleAccepted = false;  // the user wants the sample database at path
};

// The sample database: "MyCab.KLV" in the folder "MyCabs" of the documents folder.
QString SampleDatabasePath();

// Takes the command-line database when one was given; else "CurDB" when it names an existing
// file (the value is deleted then); else the first of the recent databases "0".."2" that names
// an existing file, stopping at the first empty value; else asks whether to create the sample
// database (creating its folder on Yes). A path that names no file is no choice.
DatabaseChoice ChooseStartupDatabase(const QString& commandLineDatabase);

// Creates the sample database at path with its cabinet and folders, unless a file is already
// there (then it is used unchanged). False when it could not be made (already reported).
bool CreateSampleDatabase(const QString& path);

}  // namespace klv
