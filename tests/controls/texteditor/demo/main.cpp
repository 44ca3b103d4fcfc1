// Shows the demonstration host with a short formatted text in the editor, or with
// the file named on the command line.
#include <QApplication>

#include "DemoHost.h"
#include "controls/texteditor/txtCtrl.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    DemoHost::UseWidgetPrompt();
    DemoHost host;
    host.editor().setRTFText(QStringLiteral(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\f0\\fs18 Minutes of the {\\b archive} meeting\\par"
        "\\pard{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}\\fi-300\\li300 {\\i scanned} "
        "letters\\par"
        "\\pard{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}\\fi-300\\li300 {\\ul invoices} of "
        "2004\\par"
        "\\pard\\qc centred line\\par}"));
    if (argc > 1) host.editor().setFileName(QString::fromLocal8Bit(argv[1]));
    host.show();
    return app.exec();
}
