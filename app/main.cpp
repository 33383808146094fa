#include "Startup.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The title is not made the display name: Qt would append it to every dialog's caption.
    QApplication::setApplicationName(QStringLiteral("Tallyvane"));
    InstallChineseFonts();
    return RunProgram();
}
