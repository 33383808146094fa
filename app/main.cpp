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
    // What is left once Qt took its own options; anything unknown was refused before.
    const TCommandLine command = ParseCommandLine(arguments);
    if (!command.error.isEmpty()) {
        WriteUsage(command.error);
        return BatchUnreadable;
    }
    TStartupOptions options;
    options.dbFile = command.dbFile;
    options.dbMustExist = command.dbGiven;
    return RunProgram(options);
}
