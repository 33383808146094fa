#pragma once
// 回收站: what a delete took away, kept in its operation-log line so it can be brought back.
// A log value is a compact JSON object: a record's columns ({"SSXH":"5",...}), or for a delete
// the rows it removed by table ({"StockStorage":[{...}],"StockList":[{...}],...}). A restore
// re-applies them through the movement writes and their guards, in one transaction, and is
// logged itself; table RecycleRestore remembers which delete lines were restored.
#include "UDM_Session.h"

#include <QJsonArray>
#include <QList>
#include <utility>

class TRecycleBinData : public virtual TDbSession {
public:
    // The delete lines that can still be restored, newest first; a 材料员 sees only their own.
    // Searched by OLSJ, OLYH, OLDZ, OLHTBH or OLJL. Failures are shown and leave it empty.
    void Read_RecycleBin(TQuery& list, const TListSearch& search);
    // Brings back what log line logNo deleted: "" when done, else the reason (shown). Nothing
    // changes when a number is taken meanwhile, the stock would fall below zero on some day,
    // the line was restored before, or the user may not restore it.
    QString Restore_Deleted(qint64 logNo);
};

namespace LoggedRows {

// The rows of table matching condition, each a JSON object of its columns (stored text, NULL as
// null). Throws TDbError.
QJsonArray Read(TConnection& db, const QString& table, const QString& condition);
// Rows of several tables as one log value: what a delete is about to remove, or what a write
// made. Parts whose table is missing (an addition a file could not get) are left out.
QString ByTable(TConnection& db, const QList<std::pair<QString, QString>>& parts);

// The log value of a movement's delete: the record, and when it is half of a transfer the
// other half and the link, which go with it.
QString MovementDelete(TConnection& db, bool storageIn, const QString& recordNo);
// The log value of a project's delete: the project, its movements, balances, transfer links
// and stock limits.
QString ProjectDelete(TConnection& db, const QString& projectNo);
// The log value of the overview's delete: the balance row and the item's movements in the
// project with their transfer links.
QString ItemHistoryDelete(TConnection& db, const QString& balanceRowNo, const QString& itemNo,
                          const QString& projectNo);

} // namespace LoggedRows

// A log value as lines a person reads: "COL=value" a line for a record; for a delete a line
// "入库记录=N" per table and one line per row. Text in the older "A=1；B=2" form, one field
// a line; any other text as it is.
QString LogValuesText(const QString& stored);
