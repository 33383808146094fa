#pragma once
// Pictures of the tool bars (main window and list windows), drawn at start-up so no image
// files need shipping.
#include <QIcon>

class QToolBar;
class QToolButton;

enum class ToolIcon {
    Projects, StockIn, StockOut, Catalogue, StockCount, Password, Exit,
    // list windows
    Add, Edit, Delete, Close, Save,
    // data maintenance
    Maintenance,
    // reports
    Reports,
    // safety stock
    Warnings,
    // user management
    Users,
    // the operation log
    OperationLog,
};

QIcon MakeToolIcon(ToolIcon kind);

// A large tool-bar button, picture above caption, appended to bar.
QToolButton* AddToolButton(QToolBar* bar, const QString& name, const QString& caption,
                           ToolIcon icon);
