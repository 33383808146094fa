#pragma once
// The stock count: the current project's items still in stock (above zero), for a physical
// count. Reads only.
#include "UFrmListBase.h"

class TFrmKCPD : public TFrmListBase {
    Q_OBJECT
public:
    explicit TFrmKCPD(QWidget* owner = nullptr);

    static std::vector<GridColumn> CountColumns();

    void btncloseClick();
    // "打印盘点表": every listed item with its book quantity and empty columns to fill in.
    void BtnPrintSheetClick();

    QPushButton* btnclose;
    QPushButton* BtnPrintSheet;

protected:
    QStringList printTitleLines() const override;
    void readList(const QString& fragment) override;
    QString wholeListFragment() const override;
    QString searchFragment(int kind, const QString& text) const override;
};
