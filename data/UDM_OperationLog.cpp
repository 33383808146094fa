// The rights check every write starts with, and the operation log every write adds a line to
// inside its own transaction.
#include "UDM_Session.h"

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
    TStatement s(ASQLite3DB, QStringLiteral("insert into OperationLog (OLSJ, OLYH, OLDZ, OLHTBH, "
                                            "OLJL, OLQ, OLH) values (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
    s.bind(1, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    s.bind(2, LoginUserName);
    s.bind(3, action);
    s.bind(4, projectNo);
    s.bind(5, key);
    s.bind(6, before);
    s.bind(7, after);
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
    const auto failure = attempt([&] {
        const QString condition = SearchCondition(search);
        list.setSQL(QStringLiteral("select OLXH, OLSJ, OLYH, OLDZ, OLHTBH, OLJL, OLQ, OLH from "
                                   "OperationLog ") +
                    (condition.isEmpty() ? QString() : QStringLiteral("where ") + condition) +
                    QStringLiteral(" order by OLXH desc"));
        list.Open();
    });
    if (failure)
        ReportFailure(QStringLiteral("Read_OperationLog"), QStringLiteral("操作日志获取失败！"), *failure);
}
