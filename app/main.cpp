#include "CommandLine.h"
#include "Startup.h"

#include <QApplication>

int main(int argc, char** argv) {
    // A scheduled backup or check runs without a display: no widgets are ever made.
    if (IsBatchRun(argc, argv)) {
        QCoreApplication app(argc, argv);
        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        return RunBatch(ParseCommandLine(arguments));
    }
    QApplication app(argc, argv);
    // The title is not made the display name: Qt would append it to every dialog's caption.
    QApplication::setApplicationName(QStringLiteral("Tallyvane"));
    InstallChineseFonts();
    InstallChineseTranslations();
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    TStartupOptions options;
    options.dbFile = ParseCommandLine(arguments).dbFile;
    return RunProgram(options);
}
