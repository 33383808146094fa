#pragma once
// The stock count: the current project's items still in stock (above zero), for a physical
// count; the count itself and its history are pages of forms/UFrmStockTake on tabs beside it.
#include "UFrmListBase.h"

class QLabel;
class TFrmStockTake;
class TFrmStockTakeHistory;

class TFrmKCPD : public TFrmListBase {
    Q_OBJECT
public:
    explicit TFrmKCPD(QWidget* owner = nullptr);

    static std::vector<GridColumn> CountColumns();

    void btncloseClick();
    // "打印盘点表": every listed item with its book quantity and empty columns to fill in, or
    // the count in progress with its counted quantities and differences.
    void BtnPrintSheetClick();
    void FormShow() override;

    QPushButton* btnclose;
    QPushButton* BtnPrintSheet;
    TFrmStockTake* StockTake;           // tab "实盘录入"
    TFrmStockTakeHistory* StockHistory; // tab "盘点记录"
    QLabel* LbPDNote; // why the two tabs are greyed (a file without the count's tables)

protected:
    QStringList printTitleLines() const override;
    void readList(const TListSearch& search) override;
    void reread() override;
};
