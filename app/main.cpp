// Klv program entry point.
#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("KLV"));
    // The main window is not built yet; say so rather than pretend.
    QTextStream(stderr) << "Klv: the main window is not available in this build yet.\n";
    return 0;
}
