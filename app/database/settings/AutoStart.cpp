#include "app/database/settings/AutoStart.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include "platform/fso/Fso.h"
#include "platform/prompt/Prompt.h"
#include "platform/registry/Registry.h"
#include "platform/shell/SpecialFolders.h"

namespace klv {

namespace {

// String-level escapes of a desktop entry value.
QString unescapeValue(const QString& v) {
    QString out;
    for (int i = 0; i < v.size(); ++i) {
        const QChar c = v.at(i);
        if (c != QLatin1Char('\\') || i + 1 == v.size()) {
            out += c;
            continue;
        }
        const QChar n = v.at(++i);
        if (n == QLatin1Char('s'))
            out += QLatin1Char(' ');
        else if (n == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (n == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (n == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else
            out += n;
    }
    return out;
}

QString escapeValue(const QString& v) {
    QString out;
    for (QChar c : v) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

}  // namespace

QString AutoStartEntryPath() { return UserConfigFolder() + QStringLiteral("/autostart/klv.desktop"); }

QString ReadAutoStart() {
    QString text;
    if (!fso::ReadTextFile(AutoStartEntryPath(), &text)) return QString();
    bool inEntry = false;
    QString exec;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || line.startsWith(QLatin1Char('#'))) continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = unescapeValue(line.mid(eq + 1).trimmed());
        // A hidden entry is one the user switched off in the desktop's own settings.
        if (key == QLatin1String("Hidden") && value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return QString();
        if (key == QLatin1String("Exec")) exec = value;
    }
    return exec;
}

bool WriteAutoStart(const QString& command) {
    const QString path = AutoStartEntryPath();
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Klv\n"
                             "Exec=%1\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n")
                             .arg(escapeValue(command));
    if (!fso::CreateFolder(fso::GetParentFolderName(path)) || !fso::WriteTextFile(path, text)) {
        MsgBox(QStringLiteral("Error in updating the Registry."), MsgButtons::OK, MsgIcon::Critical);
        return false;
    }
    return true;
}

void DeleteAutoStart() {
    if (fso::FileExists(AutoStartEntryPath())) (void)fso::DeleteFile(AutoStartEntryPath(), true);
}

QString AutoStartCommand() {
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (name.isEmpty()) name = QStringLiteral("klv");
    const QString path = AppFolder() + name;
    // Exec quoting: inside double quotes, ", `, $ and \ take a backslash; % is a field code.
    QString quoted;
    for (QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void ApplyAutoStart(bool checked) {
    const QString current = ReadAutoStart();
    if (checked) {
        if (current.isEmpty()) WriteAutoStart(AutoStartCommand());
    } else if (!current.isEmpty()) {
        DeleteAutoStart();
    }
}

}  // namespace klv
