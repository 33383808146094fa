#pragma once
// The main window: tool bar to every other window, the stock overview page, the status bar.
#include <QMainWindow>

class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmMain(QWidget* parent = nullptr);
};
