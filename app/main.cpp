#include "DialogService.h"
#include "UDM.h"
#include "UMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TDMProject dm;
    DMProject = &dm;
    TFrmMain w;
    w.show();
    return app.exec();
}
