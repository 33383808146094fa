// Projects: the project list, writing one project, and removing a project with all its data.
#include "UDM.h"

#include "MovementWrites.h"
#include "UDMAttempt.h"
#include "UDM_CountRows.h"
#include "WriteGuards.h"
#include "uProgLog.h"

namespace {

// Anything but twelve values would shift every column after the gap.
void requireTwelve(const QStringList& values) {
    if (values.size() != TDMProject::ProjectColumns().size())
        throw TAppError(QStringLiteral("项目信息应有%1项，实际为%2项")
                            .arg(TDMProject::ProjectColumns().size())
                            .arg(values.size()));
}

} // namespace

const QStringList& TDMProject::ProjectColumns() {
    static const QStringList columns = {
        QStringLiteral("PIHTBH"), QStringLiteral("PIXMMC"),  QStringLiteral("PIQYDW"),
        QStringLiteral("PIYZF"),  QStringLiteral("PIQDRQ"),  QStringLiteral("PIHTFZR"),
        QStringLiteral("PIZBQ"),  QStringLiteral("PIXMCY"),  QStringLiteral("PISGRQ"),
        QStringLiteral("PIWGRQ"), QStringLiteral("PIYSRQ"),  QStringLiteral("PIBZ")};
    return columns;
}

void TDMProject::Read_XM_Info(const QString& filter) {
    const auto failure = attempt([&] {
        ASQLite3Query_XMGL.setSQL(QStringLiteral("select * from ProjectInfo ") + filter +
                                  QStringLiteral(" order by PIHTBH"));
        ASQLite3Query_XMGL.Open();
    });
    if (failure)
        ReportFailure(QStringLiteral("Read_XM_Info"), QStringLiteral("项目管理数据获取失败！"),
                      *failure);
}

QString TDMProject::Insert_XM(const QStringList& values) {
    // A transaction of its own: on a server its commit carries the write's receipt.
    return InTransaction(QStringLiteral("Insert_XM"), QStringLiteral("项目管理数据添加失败！"), [&] {
        requireTwelve(values);
        QStringList quoted;
        for (const QString& value : values)
            quoted << QuotedStr(TrimText(value));
        ASQLite3Query_XMGL.Close();
        ASQLite3Query_XMGL.setSQL(
            QStringLiteral("insert into ProjectInfo(") + ProjectColumns().join(QLatin1Char(',')) +
            QStringLiteral(")values(") + quoted.join(QLatin1Char(',')) + QStringLiteral(")"));
        ASQLite3Query_XMGL.ExecSQL();
    });
}

QString TDMProject::Update_XM(const QStringList& values) {
    // A transaction of its own: on a server its commit carries the write's receipt.
    return InTransaction(QStringLiteral("Update_XM"), QStringLiteral("项目管理数据更新失败！"), [&] {
        requireTwelve(values);
        QStringList assignments;
        for (int i = 1; i < values.size(); ++i)
            assignments << ProjectColumns()[i] + QLatin1Char('=') + QuotedStr(TrimText(values[i]));
        ASQLite3Query_XMGL.Close();
        ASQLite3Query_XMGL.setSQL(QStringLiteral("update ProjectInfo set ") +
                                  assignments.join(QLatin1Char(',')) +
                                  QStringLiteral(" where PIHTBH=") + QuotedStr(values[0]) +
                                  QStringLiteral(" "));
        ASQLite3Query_XMGL.ExecSQL();
    });
}

QString TDMProject::Delete_XM(const QString& contractNo) {
    const QString source = QStringLiteral("TDMProject.Delete_XM");
    const QString number = QuotedStr(contractNo);
    // Runs one delete of the cascade; the log entry tells that the project had such rows.
    // The count of deleted rows answers "were there any" without loading them all first.
    const auto deleteKind = [&](TQuery& query, const QString& table, const QString& column,
                                const QString& kind) {
        query.setSQL(QStringLiteral("delete from ") + table + QStringLiteral(" where ") + column +
                     QStringLiteral("=") + number + QStringLiteral(" "));
        query.ExecSQL();
        if (ASQLite3DB.changes() > 0 && LogFile)
            LogFile->AddLog(3, source,
                            QStringLiteral("删除编号为") + contractNo + QStringLiteral("的") + kind +
                                QStringLiteral("信息！"));
    };
    return InTransaction(QStringLiteral("Delete_XM"), QStringLiteral("项目管理数据删除失败！"), [&] {
        // Movement writes into the project wait for the delete, then find the project gone.
        WriteGuards::LockProjectForDelete(*this, contractNo);
        ASQLite3Query_XMGL.setSQL(QStringLiteral("delete from ProjectInfo where PIHTBH=") +
                                  number + QStringLiteral(" "));
        ASQLite3Query_XMGL.ExecSQL();
        deleteKind(ASQLite3Query_CK, QStringLiteral("StockExport"), QStringLiteral("SEHTBH"),
                   QStringLiteral("出库"));
        deleteKind(ASQLite3Query_RK, QStringLiteral("StockStorage"), QStringLiteral("SSHTBH"),
                   QStringLiteral("入库"));
        deleteKind(ASQLite3Query_KCZL, QStringLiteral("StockList"), QStringLiteral("SLHTBH"),
                   QStringLiteral("库存总览"));
        CountRows::ForgetProject(ASQLite3DB, contractNo);
        Transfers::DropLinksOfDeletedHalves(*this);
    });
}

std::optional<std::pair<QString, QString>> TDMProject::Read_CurrentProject() {
    std::pair<QString, QString> project;
    const auto failure = attempt([&] {
        TQuery q(ASQLite3DB);
        q.setSQL(QStringLiteral("select CurrentHTBH from ProjectNow where id=1"));
        q.Open();
        if (q.RecordCount() > 0)
            project.first = q.ValueText(0, 0);
        q.setSQL(QStringLiteral("select PIXMMC from ProjectInfo where PIHTBH=") +
                 QuotedStr(project.first));
        q.Open();
        if (q.RecordCount() > 0)
            project.second = q.ValueText(0, 0);
    });
    if (failure) {
        ReportFailure(QStringLiteral("Read_CurrentProject"), QStringLiteral("读取数据错误！"), *failure);
        return std::nullopt;
    }
    return project;
}
