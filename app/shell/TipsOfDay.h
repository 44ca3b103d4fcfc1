// The tips of the day: the lines of "TIPOFDAY.TXT" beside the program, shown one at a time in
// file order across runs.
#pragma once

#include <QString>
#include <QStringList>

namespace klv {

class TipsOfDay {
public:
    // Starts after the tip shown last time ("Current Tip").
    TipsOfDay();

    // Reads every line of the file (an empty line is an empty tip) and moves to the next tip.
    // False when the file is missing.
    bool LoadTips(const QString& sFile);
    // Moves on by one, from the last tip back to the first.
    void ShowNextTip();
    // The current tip, or nothing when no tips were read.
    bool hasTips() const { return !tips_.isEmpty(); }
    QString currentTip() const;
    int currentNumber() const { return current_; }
    // Stores the number shown last, for the next run.
    void save() const;

    // The text shown when the tips file is missing.
    static QString MissingFileText();
    // The tips file beside the program.
    static QString TipsFilePath();

private:
    QStringList tips_;
    int current_ = 0;
};

// Whether start-up shows the tips: the user's choice, "Show Tips at Startup".
bool ShowTipsAtStartupWanted();
void SetShowTipsAtStartup(bool show);

}  // namespace klv
