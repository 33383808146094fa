#include "CommandLine.h"
#include "DataFolder.h"
#include "DialogService.h"
#include "Startup.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    // A scheduled backup or check runs without a display: no widgets are ever made.
    if (IsBatchRun(argc, argv)) {
        QCoreApplication app(argc, argv);
        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        TCommandLine command = ParseCommandLine(arguments);
        const TDataFolder data = ChooseDataFolder();
        if (!command.dbGiven && !command.serverGiven() && !data.portable) {
            if (!data.error.isEmpty()) {
                std::fprintf(stderr, "%s\n", data.error.toLocal8Bit().constData());
                return BatchUnreadable;
            }
            command.dbFile = data.folder + QStringLiteral("/XMDB.db");
        }
        return RunBatch(command);
    }
    // X11 names the windows' instance after this (WM_CLASS "tallyvane", the desktop entry's
    // StartupWMClass) rather than after the executable, which the build calls Tallyvane.
    if (qEnvironmentVariableIsEmpty("RESOURCE_NAME"))
        qputenv("RESOURCE_NAME", "tallyvane");
    QApplication app(argc, argv);
    // The title is not made the display name: Qt would append it to every dialog's caption.
    QApplication::setApplicationName(QStringLiteral("Tallyvane"));
    InstallChineseFonts();
    InstallChineseTranslations();
    InstallProgramIdentity();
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
    options.server = command.server;
    const TDataFolder data = ChooseDataFolder();
    if (!data.error.isEmpty() && !command.dbGiven && !command.serverGiven()) {
        ShowError(nullptr, QStringLiteral("无法准备数据文件夹：") + data.error);
        return BatchUnreadable;
    }
    UseDataFolder(data, options);
    return RunProgram(options);
}
