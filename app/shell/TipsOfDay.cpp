#include "app/shell/TipsOfDay.h"

#include <QFile>

#include "app/database/settings/KlvSettings.h"
#include "platform/shell/SpecialFolders.h"

namespace klv {

TipsOfDay::TipsOfDay() : current_(ReadCurrentTip()) {}

bool TipsOfDay::LoadTips(const QString& sFile) {
    if (sFile.isEmpty()) return false;
    QFile file(sFile);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    tips_ = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    ShowNextTip();
    return true;
}

void TipsOfDay::ShowNextTip() {
    ++current_;
    if (current_ > tips_.size()) current_ = 1;
}

QString TipsOfDay::currentTip() const {
    if (current_ < 1 || current_ > tips_.size()) return QString();
    return tips_.at(current_ - 1);
}

void TipsOfDay::save() const { WriteSetting(settings::CurrentTip, QString::number(current_)); }

QString TipsOfDay::MissingFileText() {
    return QStringLiteral("That the ") + QStringLiteral("TIPOFDAY.TXT") +
           QStringLiteral(" file was not found? ") + QStringLiteral("\r\n\r\n") +
           QStringLiteral("Create a text file named ") + QStringLiteral("TIPOFDAY.TXT") +
           QStringLiteral(" using NotePad with 1 tip per line. ") +
           QStringLiteral("Then place it in the same directory as the application. ");
}

QString TipsOfDay::TipsFilePath() { return AppFolder() + QStringLiteral("TIPOFDAY.TXT"); }

bool ShowTipsAtStartupWanted() { return ReadShowTipsAtStartup(); }

void SetShowTipsAtStartup(bool show) {
    WriteSetting(settings::ShowTipsAtStartup, show ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace klv
