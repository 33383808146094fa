// Moving a standalone file to a server: the file's rows copied into an empty server database,
// with the program's schema made there, all in one transaction.
#include "UDM_Maintenance.h"

#include "MaintenanceStmt.h"
#include "SqlDialect.h"
#include "UDM.h"

#include <sqlite3.h>

namespace Maintenance {

namespace {

QStringList fileTables(TConnection& file) {
    QStringList tables;
    TStatement s(file, QStringLiteral("select name from sqlite_schema where type='table' and "
                                      "name not like 'sqlite\\_%' escape '\\' order by name"));
    while (s.step())
        tables << s.qtext(0);
    return tables;
}

QStringList columnsOf(TConnection& file, const QString& table) {
    QStringList columns;
    TStatement s(file, QStringLiteral("select name from pragma_table_info(?1) order by cid"));
    s.bind(1, table);
    while (s.step())
        columns << s.qtext(0);
    return columns;
}

// Copies one table's rows; returns their count.
qint64 copyRows(TConnection& file, TConnection& server, const QString& table,
                const QStringList& columns) {
    QStringList parameters;
    for (int i = 1; i <= columns.size(); ++i)
        parameters << QStringLiteral("?%1").arg(i);
    const QString list = columns.join(QLatin1Char(','));
    TStatement read(file, QStringLiteral("select %1 from %2").arg(list, table));
    TStatement insert(server, QStringLiteral("insert into %1(%2) values(%3)")
                                  .arg(table, list, parameters.join(QLatin1Char(','))));
    qint64 rows = 0;
    while (read.step()) {
        insert.reset();
        for (int c = 0; c < columns.size(); ++c) {
            if (read.isNull(c))
                insert.bindNull(c + 1);
            else if (read.isStoredReal(c))
                insert.bind(c + 1, read.real(c)); // the quantity as stored, not as formatted
            else
                insert.bindText(c + 1, QByteArray::fromStdString(read.text(c)));
        }
        insert.step();
        ++rows;
    }
    return rows;
}

} // namespace

qint64 CopyFileToServer(const QString& fileName, const QString& connInfo) {
    const TDatabaseFileInfo info = InspectDatabaseFile(fileName, true);
    if (!info.problem.isEmpty())
        throw TMaintenanceError(info.problem, info.detail);
    detail::Closer closer{OpenWorkingFile(fileName)};
    RequireProgramSchema(closer.db);
    TConnection file;
    file.attach(closer.db);
    // The server gets balances that agree with their movements, or nothing.
    const auto differences = CheckBalances(file);
    if (!differences.empty())
        throw TAppError(QStringLiteral("文件中有 %1 处库存与出入库记录不符，请先在“数据维护”中核对并"
                                       "修复，再复制到服务器。")
                            .arg(differences.size()));

    TConnection server;
    server.openServer(connInfo);
    if (!Dialect::HasNoTables(server))
        throw TAppError(QStringLiteral("服务器上的数据库不是空的：只能复制到一个空的数据库中。"));
    qint64 rows = 0;
    server.exec(QStringLiteral("begin"));
    // The delivered rows the schema script adds (the first user...) are the file's to give.
    server.execScript(Dialect::ServerSchemaScript(TDMProject::SchemaAdditions()));
    for (const QString& table : fileTables(file)) {
        if (!Dialect::HasTable(server, table))
            throw TAppError(QStringLiteral("文件中的表“%1”不是本程序的表，无法复制。").arg(table));
        server.exec(QStringLiteral("delete from ") + table);
        const QStringList columns = columnsOf(file, table);
        rows += copyRows(file, server, table, columns);
        // New rows the server numbers itself go on after the copied ones.
        for (const QString& column : columns)
            if (Dialect::IsIntegerKey(file, table, column))
                server.exec(Dialect::RestartNumbering(table, column));
    }
    server.exec(QStringLiteral("commit"));
    return rows;
}

} // namespace Maintenance
