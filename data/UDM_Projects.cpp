// Projects: the project list, writing one project, and removing a project with all its data.
#include "UDM_Projects.h"

#include "MovementWrites.h"
#include "UDMAttempt.h"
#include "SqlDialect.h"
#include "UDM_CountRows.h"
#include "UDM_RecycleBin.h"
#include "WriteGuards.h"
#include "uProgLog.h"

namespace {

// Anything but twelve values would shift every column after the gap.
void requireTwelve(const QStringList& values) {
    // Compared with ProjectColumns, so the expected count follows that list. The message reports
    // both the expected and the actual count.
    if (values.size() != TProjectData::ProjectColumns().size())
        throw TAppError(QStringLiteral("项目信息应有%1项，实际为%2项")
                            .arg(TProjectData::ProjectColumns().size())
                            .arg(values.size()));
}

} // namespace

// Order matters: index 0 is the key PIHTBH. Insert_XM, Update_XM and Read_Project all match values
// to columns by position in this list.
const QStringList& TProjectData::ProjectColumns() {
    static const QStringList columns = {
        QStringLiteral("PIHTBH"), QStringLiteral("PIXMMC"),  QStringLiteral("PIQYDW"),
        QStringLiteral("PIYZF"),  QStringLiteral("PIQDRQ"),  QStringLiteral("PIHTFZR"),
        QStringLiteral("PIZBQ"),  QStringLiteral("PIXMCY"),  QStringLiteral("PISGRQ"),
        QStringLiteral("PIWGRQ"), QStringLiteral("PIYSRQ"),  QStringLiteral("PIBZ")};
    return columns;
}

void TProjectData::Read_XM_Info(TQuery& list, const TListSearch& search) {
    const auto failure = attempt([&] {
        const QString condition = SearchCondition(search);
        // select * returns every ProjectInfo column, so the list's fields follow the table, not
        // ProjectColumns.
        list.setSQL(QStringLiteral("select * from ProjectInfo ") +
                    (condition.isEmpty() ? QString() : QStringLiteral("where ") + condition) +
                    QStringLiteral(" order by PIHTBH"));
        list.Open();
    });
    if (failure)
        ReportFailure(QStringLiteral("Read_XM_Info"), QStringLiteral("项目管理数据获取失败！"),
                      *failure);
}

QString TProjectData::Insert_XM(const QStringList& values) {
    if (const QString refused = Refused(TRight::Projects, QStringLiteral("Insert_XM")); !refused.isEmpty())
        return refused;
    // A transaction of its own: on a server its commit carries the write's receipt.
    const QString error =
        InTransaction(QStringLiteral("Insert_XM"), QStringLiteral("项目管理数据添加失败！"), [&] {
            // Checked inside the transaction, so a wrong count fails through the same reporting as
            // a failed insert.
            requireTwelve(values);
            QStringList places;
            // Builds ?1 to ?12, one per column, so value i is bound to ProjectColumns()[i].
            for (int i = 1; i <= values.size(); ++i)
                places << QStringLiteral("?%1").arg(i);
            TStatement insert(ASQLite3DB, QStringLiteral("insert into ProjectInfo(") +
                                              ProjectColumns().join(QLatin1Char(',')) +
                                              QStringLiteral(") values (") +
                                              places.join(QLatin1Char(',')) + QStringLiteral(")"));
            // Every value is trimmed before it is stored, the key included.
            for (int i = 0; i < values.size(); ++i)
                insert.bind(i + 1, TrimText(values[i]));
            insert.step();
            // The trimmed key, as stored, names the log entry and finds the new row for the after
            // text.
            const QString number = TrimText(values[0]);
            LogOperation(QStringLiteral("项目添加"), number, number, QString(),
                         RowText(QStringLiteral("ProjectInfo"), QStringLiteral("PIHTBH=") + QuotedStr(number)));
        });
    if (error.isEmpty())
        emit Notifier.projectsChanged();
    return error;
}

QString TProjectData::Update_XM(const QStringList& values) {
    if (const QString refused = Refused(TRight::Projects, QStringLiteral("Update_XM")); !refused.isEmpty())
        return refused;
    // A transaction of its own: on a server its commit carries the write's receipt.
    const QString error =
        InTransaction(QStringLiteral("Update_XM"), QStringLiteral("项目管理数据更新失败！"), [&] {
            requireTwelve(values);
            // The key is matched as given, not trimmed, both here and in the where binding below.
            const QString project = QStringLiteral("PIHTBH=") + QuotedStr(values[0]);
            const QString before = RowText(QStringLiteral("ProjectInfo"), project);
            QStringList assignments;
            // Index 0, the key, is left out of the set list. The key is never changed; it only
            // selects the row.
            for (int i = 1; i < values.size(); ++i)
                assignments << ProjectColumns()[i] + QStringLiteral("=?%1").arg(i);
            // With twelve values the set list uses ?1 to ?11, and the key takes ?12
            // (values.size()), the number right after the last column.
            TStatement update(ASQLite3DB, QStringLiteral("update ProjectInfo set ") +
                                              assignments.join(QLatin1Char(',')) +
                                              QStringLiteral(" where PIHTBH=?%1").arg(values.size()));
            for (int i = 1; i < values.size(); ++i)
                update.bind(i, TrimText(values[i]));
            update.bind(int(values.size()), values[0]);
            update.step();
            LogOperation(QStringLiteral("项目修改"), values[0], values[0], before,
                         RowText(QStringLiteral("ProjectInfo"), project));
        });
    if (error.isEmpty()) {
        emit Notifier.projectsChanged();
        // The current project's name shows in the title and the overview's heading.
        if (values.value(0) == CurrentProjectNo) {
            CurrentProjectName = Read_ProjectName(CurrentProjectNo);
            emit Notifier.currentProjectChanged();
        }
    }
    return error;
}

QString TProjectData::Delete_XM(const QString& contractNo) {
    if (const QString refused = Refused(TRight::Projects, QStringLiteral("Delete_XM")); !refused.isEmpty())
        return refused;
    // Names the source in every cascade line written through LogFile.
    const QString source = QStringLiteral("TDMProject.Delete_XM");
    // Runs one delete of the cascade; the log entry tells that the project had such rows.
    // The count of deleted rows answers "were there any" without loading them all first.
    const auto deleteKind = [&](const QString& table, const QString& column, const QString& kind) {
        TStatement remove(ASQLite3DB, QStringLiteral("delete from ") + table +
                                          QStringLiteral(" where ") + column + QStringLiteral("=?1"));
        remove.bind(1, contractNo);
        remove.step();
        // changes() read right after the step counts this delete's rows alone.
        const qint64 removed = ASQLite3DB.changes();
        // The ProjectInfo and StockLimit deletes pass an empty kind and write no cascade line.
        // Without a LogFile, no line is written at all.
        if (removed > 0 && LogFile && !kind.isEmpty())
            LogFile->AddLog(3, source,
                            QStringLiteral("删除编号为") + contractNo + QStringLiteral("的") + kind +
                                QStringLiteral("信息！"));
        return removed;
    };
    const QString error =
        InTransaction(QStringLiteral("Delete_XM"), QStringLiteral("项目管理数据删除失败！"), [&] {
            // Movement writes into the project wait for the delete, then find the project gone.
            WriteGuards::LockProjectForDelete(*this, contractNo);
            // All that goes with the project, for 回收站.
            const QString before = LoggedRows::ProjectDelete(ASQLite3DB, contractNo);
            // The before text above was read while all these rows still existed. The deletes
            // follow, inside the same InTransaction call.
            deleteKind(QStringLiteral("ProjectInfo"), QStringLiteral("PIHTBH"), QString());
            deleteKind(QStringLiteral("StockExport"), QStringLiteral("SEHTBH"), QStringLiteral("出库"));
            deleteKind(QStringLiteral("StockStorage"), QStringLiteral("SSHTBH"), QStringLiteral("入库"));
            deleteKind(QStringLiteral("StockList"), QStringLiteral("SLHTBH"), QStringLiteral("库存总览"));
            // Its limits too: a later project under the same number starts without them.
            if (Dialect::HasTable(ASQLite3DB, QStringLiteral("StockLimit")))
                deleteKind(QStringLiteral("StockLimit"), QStringLiteral("YJHTBH"), QString());
            CountRows::ForgetProject(ASQLite3DB, contractNo);
            Transfers::DropLinksOfDeletedHalves(*this);
            LogOperation(QStringLiteral("项目删除"), contractNo, contractNo, before, QString());
        });
    if (error.isEmpty()) {
        emit Notifier.projectsChanged();
        // stockChanged is sent as well, because the project's stock rows were deleted with it.
        emit Notifier.stockChanged(contractNo);
    }
    return error;
}

std::optional<QStringList> TProjectData::Read_Project(const QString& contractNo) {
    // values stays empty when no row has this key. An empty list therefore means no such project,
    // while nullopt means the read failed.
    QStringList values;
    const auto failure = attempt([&] {
        TStatement s(ASQLite3DB, QStringLiteral("select ") + ProjectColumns().join(QLatin1Char(',')) +
                                     QStringLiteral(" from ProjectInfo where PIHTBH=?1"));
        s.bind(1, contractNo);
        if (s.step())
            for (int i = 0; i < ProjectColumns().size(); ++i)
                values << s.qtext(i);
    });
    if (failure) {
        ReportFailure(QStringLiteral("Read_Project"), QStringLiteral("读取数据错误！"), *failure);
        return std::nullopt;
    }
    return values;
}

std::optional<bool> TProjectData::Has_Project(const QString& contractNo) {
    bool found = false;
    const auto failure = attempt([&] {
        // select 1 returns a value only when a row exists, so found is true exactly then. nullopt
        // below keeps a failed read apart from an absent project.
        found = ASQLite3DB
                    .scalarText(QStringLiteral("select 1 from ProjectInfo where PIHTBH=?1"), {contractNo})
                    .has_value();
    });
    if (failure) {
        ReportFailure(QStringLiteral("Has_Project"), QStringLiteral("读取数据错误！"), *failure);
        return std::nullopt;
    }
    return found;
}

QString TProjectData::Read_ProjectName(const QString& contractNo) {
    QString name;
    const auto failure = attempt([&] {
        // A project without a row and a failed read both return an empty name; only the failure is
        // shown.
        name = ASQLite3DB
                   .scalarText(QStringLiteral("select PIXMMC from ProjectInfo where PIHTBH=?1"),
                               {contractNo})
                   .value_or(QString());
    });
    if (failure)
        ReportFailure(QStringLiteral("Read_ProjectName"), QStringLiteral("读取数据错误！"), *failure);
    return name;
}

QString TProjectData::Save_CurrentProject(const QString& contractNo) {
    // Shared by everyone on the file or server: choosing it is a change like any other.
    if (const QString refused = Refused(TRight::Projects, QStringLiteral("Save_CurrentProject")); !refused.isEmpty())
        return refused;
    const QString error =
        InTransaction(QStringLiteral("Save_CurrentProject"), QStringLiteral("更新数据错误！"), [&] {
            // value_or gives an empty before text when the ProjectNow row is missing.
            const QString before =
                ASQLite3DB.scalarText(QStringLiteral("select CurrentHTBH from ProjectNow where id=1"))
                    .value_or(QString());
            TStatement update(ASQLite3DB,
                              QStringLiteral("update ProjectNow set CurrentHTBH=?1 where id=1"));
            update.bind(1, contractNo);
            update.step();
            // Without its row the update succeeds yet stores nothing, and the next start would
            // silently return to the old project.
            if (ASQLite3DB.scalarText(QStringLiteral("select CurrentHTBH from ProjectNow where id=1")) !=
                contractNo)
                throw TAppError(QStringLiteral("当前项目的设置没有保存"));
            LogOperation(QStringLiteral("设为当前项目"), contractNo, contractNo, before, contractNo);
        });
    if (!error.isEmpty())
        return error;
    // The session's copies change only after the write succeeded, so a failed save keeps the old
    // current project.
    CurrentProjectNo = contractNo;
    CurrentProjectName = Read_ProjectName(contractNo);
    emit Notifier.currentProjectChanged();
    return QString();
}

std::optional<std::pair<QString, QString>> TProjectData::Read_CurrentProject() {
    std::pair<QString, QString> project;
    const auto failure = attempt([&] {
        TQuery q(ASQLite3DB);
        // With no ProjectNow row, first stays empty, and the name lookup below still runs with it.
        q.setSQL(QStringLiteral("select CurrentHTBH from ProjectNow where id=1"));
        q.Open();
        if (q.RecordCount() > 0)
            project.first = q.ValueText(0, 0);
        // The number is quoted into the SQL text. A number with no ProjectInfo row leaves the name
        // empty.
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
