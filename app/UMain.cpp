#include "UMain.h"

TFrmMain::TFrmMain(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("TallyvaneV1.0【单机版】"));
    resize(1340, 740);
}
