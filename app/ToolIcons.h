#pragma once
// Pictures of the main window's tool bar, drawn at start-up so no image files need shipping.
#include <QIcon>

enum class ToolIcon { Projects, StockIn, StockOut, Catalogue, StockCount, Password, Exit };

QIcon MakeToolIcon(ToolIcon kind);
