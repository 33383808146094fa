// The counted sheet of a posted count: kept when the count is posted (the count's own rows
// are removed then), so 盘点记录 can print it again. The names, models and units are copied:
// the sheet shows what was counted even after the catalogue changed.
#include "UDM_StockTake.h"

#include "SqlDialect.h"
#include "UDMAttempt.h"
#include "UPublic.h"

namespace {

bool hasSheets(TConnection& db) { return Dialect::HasTable(db, QStringLiteral("StockCountSheet")); }

// Until its history line exists the sheet is filed under the count's number, negated: count
// numbers and history numbers never meet below zero.
QString pending(const QString& countNo) { return QStringLiteral("-") + BareNumber(countNo); }

// The balance as the engine turned it into text, in the program's shortest form ("21.4").
QString bookText(const QString& stored) {
    try {
        return TDecimal::parseStored(stored).toString();
    } catch (const EConvertError&) {
        return stored;
    }
}

} // namespace

void TStockCountData::KeepCountSheet(const QString& countNo, const QString& projectNo) {
    if (!hasSheets(ASQLite3DB))
        return; // a file whose additions failed posts without keeping the sheet
    TStatement keep(ASQLite3DB,
                    QStringLiteral("insert into StockCountSheet(PDBLSXH,PDBJCKXH,PDBMC,PDBGG,PDBDW,"
                                   "PDBZMSL,PDBSPSL) select ") +
                        pending(countNo) +
                        QStringLiteral(", r.PDMJCKXH, b.SBMC, b.SBGG, b.SBDW, l.SLKCL, r.PDMSPSL "
                                       "from StockCountRow r left join StockList l on "
                                       "l.SLJCKXH=r.PDMJCKXH and l.SLHTBH=?1 left join StockBase b "
                                       "on b.SBXH=r.PDMJCKXH where r.PDMPDXH=") +
                        BareNumber(countNo) + QStringLiteral(" order by r.PDMXH"));
    keep.bind(1, projectNo);
    keep.step();
}

void TStockCountData::AttachCountSheet(const QString& countNo, const QString& projectNo) {
    if (!hasSheets(ASQLite3DB))
        return;
    TStatement attach(ASQLite3DB,
                      QStringLiteral("update StockCountSheet set PDBLSXH=(select max(PDLSXH) from "
                                     "StockCountHistory where PDLSHTBH=?1) where PDBLSXH=") +
                          pending(countNo));
    attach.bind(1, projectNo);
    attach.step();
}

std::optional<std::vector<TStockCountData::TStockTakeRow>>
TStockCountData::Read_StockCountSheet(const QString& historyNo) {
    std::vector<TStockTakeRow> rows;
    const auto failure = attempt([&] {
        if (!hasSheets(ASQLite3DB))
            return;
        TStatement read(ASQLite3DB,
                        QStringLiteral("select PDBJCKXH, PDBMC, PDBGG, PDBDW, PDBZMSL, PDBSPSL from "
                                       "StockCountSheet where PDBLSXH=") +
                            BareNumber(historyNo) + QStringLiteral(" order by PDBXH"));
        while (read.step()) {
            TStockTakeRow row;
            row.itemNo = read.qtext(0);
            row.name = read.qtext(1);
            row.model = read.qtext(2);
            row.unit = read.qtext(3);
            row.book = read.isNull(4) ? QStringLiteral("0") : bookText(read.qtext(4));
            row.counted = read.qtext(5);
            rows.push_back(std::move(row));
        }
    });
    if (failure) {
        ReportFailure(QStringLiteral("Read_StockCountSheet"), QStringLiteral("盘点表读取失败！"),
                      *failure);
        return std::nullopt;
    }
    return rows;
}
