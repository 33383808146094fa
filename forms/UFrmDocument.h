#pragma once
// A document typed in one go: the header (date, the current project, the supplier with the
// delivery note and who delivered, or the team with who took it and where it is used, remark),
// then its lines, each entered in the row under the grid (the item found by pinyin, the
// quantity, for a receipt the unit price; Enter walks them and adds the line) with its amount
// worked out as it is typed and the totals under the grid. 保存 stores the whole document in
// one transaction and shows its number; 打印 prints the saved document.
#include "UDM_Documents.h"
#include "UDM_Parties.h"

#include <QDialog>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TFrmDocument : public QDialog {
    Q_OBJECT
public:
    // Receipt or Issue; the kind decides the header and whether a price is typed.
    TFrmDocument(TDocumentKind kind, QWidget* owner = nullptr);

    void addLineClick();
    void deleteLineClick();
    void btnsaveClick();
    void btnprintClick();

    const TDocument& document() const { return m_doc; }

    // Header
    QDateEdit* DTPRQ;
    QComboBox* CbbParty;     // 供应商 or 领料班组/单位: the list's names, or a new one typed
    QLineEdit* EdtParty1;    // 送货单号 or 领料人
    QLineEdit* EdtParty2;    // 送货人 or 使用部位
    QLineEdit* EdtBZ;
    QLabel* LbNumber;        // the number once saved
    // The row a line is typed in
    QComboBox* CbbItem;      // "名称 规格型号 单位", jumps by typed pinyin
    QLineEdit* EdtSL;
    QLabel* LbSLHint;
    QLineEdit* EdtDJ;        // unit price (receipts); the average cost shown for issues
    QLabel* LbJE;            // the amount as the quantity is typed
    QPushButton* BtnAddLine;
    QPushButton* BtnDelLine;
    // Lines and totals
    QTableWidget* GridLines;
    QLabel* LbTotal;
    QPushButton* btnsave;
    QPushButton* btnprint;
    QPushButton* btnclose;

private:
    bool receipt() const { return m_kind == TDocumentKind::Receipt; }
    void loadItems();
    // The typed line's unit price: the typed one, or for an issue the item's average now.
    std::optional<TDecimal> linePrice();
    void showLineAmount();
    void showTotal();
    void lockSaved();

    struct Item {
        QString number, name, model, unit;
    };
    TDocumentKind m_kind;
    std::vector<Item> m_items;          // the catalogue, in the order CbbItem lists it
    std::vector<Item> m_lineItems;      // each line's item, for the grid and the print
    TDocument m_doc;
};
