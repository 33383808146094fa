// The rights check every write starts with, and the operation log every write adds a line to
// inside its own transaction.
#include "UDM_OperationLog.h"

#include "SqlDialect.h"
#include "UDMAttempt.h"
#include "UDM_RecycleBin.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

QString TDbSession::Refused(TRight right, const QString& operation) {
    if (May(right))
        return QString();
    const QString text = RefusalText(*m_role, right);
    ReportFailure(operation, QString(), text);
    return text;
}

void TDbSession::LogOperation(const QString& action, const QString& projectNo, const QString& key,
                              const QString& before, const QString& after) {
    // A file whose additions could not be made (no backup possible at the start) keeps working
    // without its log, as it does without the added indexes.
    if (!m_hasLog)
        m_hasLog = Dialect::HasTable(ASQLite3DB, QStringLiteral("OperationLog"));
    if (!*m_hasLog)
        return;
    TStatement s(ASQLite3DB, Dialect::LogLine(ASQLite3DB.engine()));
    s.bind(1, action);
    s.bind(2, projectNo);
    s.bind(3, key);
    s.bind(4, before);
    s.bind(5, after);
    if (!ASQLite3DB.isServer()) {
        s.bind(6, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        s.bind(7, LoginUserName);
    }
    s.step();
}

QString TDbSession::RowText(const QString& table, const QString& condition) {
    // Not read at all where there is no log to keep it.
    if (m_hasLog && !*m_hasLog)
        return QString();
    // JSON rather than "A=1；B=2": a remark may hold any text, and a delete's values are
    // read back to restore it.
    const QJsonArray rows = LoggedRows::Read(ASQLite3DB, table, condition);
    return rows.isEmpty() ? QString()
                          : QString::fromUtf8(QJsonDocument(rows.first().toObject()).toJson(QJsonDocument::Compact));
}

void TDbSession::Read_OperationLog(TQuery& list, const TListSearch& search) {
    TOperationLogFilter filter;
    filter.search = search;
    ::Read_OperationLog(*this, list, filter);
}

namespace {

// The lines naming one of the items: the catalogue's own lines by the item's number, the
// movements' by their record, while it exists.
QString itemCondition(TDbSession& db, const QString& text) {
    const QString items = QStringLiteral("select SBXH from StockBase where ") +
                          ColumnContains(db, QStringLiteral("SBMC"), text);
    return QStringLiteral("((OLDZ like '基础库%' and OLJL in (select cast(SBXH as text) from "
                          "StockBase where SBXH in (") + items +
           QStringLiteral("))) or (OLDZ like '入库%' and OLJL in (select cast(SSXH as text) from "
                          "StockStorage where SSJCKXH in (") + items +
           QStringLiteral("))) or (OLDZ like '出库%' and OLJL in (select cast(SEXH as text) from "
                          "StockExport where SEJCKXH in (") + items + QStringLiteral("))))");
}

} // namespace

void Read_OperationLog(TDbSession& db, TQuery& list, const TOperationLogFilter& filter) {
    const auto failure = attempt([&] {
        QStringList conditions;
        if (const QString c = db.SearchCondition(filter.search); !c.isEmpty())
            conditions << c;
        // The time is stored as "yyyy-MM-dd HH:mm:ss": days compare as text.
        if (filter.from.isValid())
            conditions << QStringLiteral("OLSJ >= ") +
                              QuotedStr(filter.from.toString(QStringLiteral("yyyy-MM-dd")));
        if (filter.to.isValid())
            conditions << QStringLiteral("OLSJ < ") +
                              QuotedStr(filter.to.addDays(1).toString(QStringLiteral("yyyy-MM-dd")));
        const std::pair<const char*, const QString*> texts[] = {
            {"OLYH", &filter.user}, {"OLDZ", &filter.action}, {"OLHTBH", &filter.projectNo}};
        for (const auto& [column, text] : texts)
            if (const QString t = TrimText(*text); !t.isEmpty())
                conditions << db.SearchCondition({QLatin1String(column), t});
        if (const QString item = TrimText(filter.item); !item.isEmpty())
            conditions << itemCondition(db, item);
        list.setSQL(QStringLiteral("select OLXH, OLSJ, OLYH, OLDZ, OLHTBH, OLJL, OLQ, OLH from "
                                   "OperationLog ") +
                    (conditions.isEmpty() ? QString()
                                          : QStringLiteral("where ") +
                                                conditions.join(QStringLiteral(" and "))) +
                    QStringLiteral(" order by OLXH desc"));
        list.Open();
    });
    if (failure)
        db.ReportFailure(QStringLiteral("Read_OperationLog"), QStringLiteral("操作日志获取失败！"),
                         *failure);
}
