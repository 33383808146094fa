#include "Startup.h"

#include "DialogService.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "UDM.h"
#include "UMain.h"

#include <QApplication>
#include <QFont>
#include <memory>

void InstallChineseFonts() {
#ifndef Q_OS_WIN
    const QStringList song = {QStringLiteral("AR PL UMing CN"), QStringLiteral("SimSun"),
                              QStringLiteral("WenQuanYi Zen Hei")};
    QFont::insertSubstitutions(QStringLiteral("宋体"), song);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), song);
    QFont font = QApplication::font();
    font.setFamilies({font.family(), QStringLiteral("WenQuanYi Zen Hei")});
    QApplication::setFont(font);
#endif
}

int RunProgram(const TStartupOptions& options) {
    TSingleInstance instance(kProgramTitle, options.lockFolder);
    // A guard that cannot be made (no writable folder) keeps nobody out: the database
    // itself copes with two users.
    if (instance.tryAcquire() == TSingleInstance::Result::HeldElsewhere) {
        Dialogs().messageBox(
            nullptr, QStringLiteral("\"") + kProgramTitle + QStringLiteral("\"已经在运行！"),
            QStringLiteral("提示"), MsgIcon::Information, MsgButtons::Ok);
        return 0;
    }

    TDMProject dm(options.dbFile, QString(),
                  [](const QString& text) { ShowError(nullptr, text); });
    DMProject = &dm;

    std::unique_ptr<TSettingsStore> settings =
        options.settingsFile.isEmpty() ? std::make_unique<TSettingsStore>()
                                       : std::make_unique<TSettingsStore>(options.settingsFile);
    int code = 0;
    {
        TFrmMain mainWindow(*settings, options.logFolder);
        if (!mainWindow.runLoginGate())
            return 0; // the main window never appeared
        // The loop ends when the confirmed close hides the last window.
        QApplication::setQuitOnLastWindowClosed(true);
        code = QApplication::exec();
    } // the main window goes first (freeing the run log), then the data module
    return code;
}
