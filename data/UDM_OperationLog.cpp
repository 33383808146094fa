// The rights check every write starts with, and the operation log every write adds a line to
// inside its own transaction.
#include "UDM_Session.h"

#include "SqlDialect.h"
#include "UDMAttempt.h"

#include <QDateTime>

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
    TQuery q(ASQLite3DB);
    q.setSQL(QStringLiteral("select * from ") + table + QStringLiteral(" where ") + condition);
    q.Open();
    if (q.RecordCount() == 0)
        return QString();
    QStringList parts;
    for (int c = 0; c < q.FieldCount(); ++c)
        parts << Dialect::CanonicalName(q.Field(c).name) + QLatin1Char('=') + q.ValueText(0, c);
    return parts.join(QStringLiteral("；"));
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
