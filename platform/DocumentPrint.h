#pragma once
// The printed form of one document (入库单, 领料单, 退料单, 退货单): its number, date, project and
// parties above the lines, the amounts, the total in figures and in capitals, and the
// signature lines of the people who hand the material over and take it.
#include "GridPrinter.h"
#include "UDM_Documents.h"

class QWidget;

// What the catalogue says of a line's item, in the order of the document's lines.
struct TPrintedItem {
    QString name, model, unit;
};

// The document as a table to paint; projectTitle is "项目：number name".
TPrintTable DocumentPrintTable(const TDocument& doc, const std::vector<TPrintedItem>& items,
                               const QString& projectTitle);
// Prints it as every print goes (preview, printer or PDF); false when cancelled.
bool PrintDocument(QWidget* window, const TDocument& doc, const std::vector<TPrintedItem>& items,
                   const QString& projectTitle);
