// Moving a standalone file to a server: the file's rows copied into an empty server database,
// with the program's schema made there, all in one transaction.
#include "UDM_Maintenance.h"

#include "EngineError.h"
#include "MaintenanceStmt.h"
#include "SqlDialect.h"
#include "SqlServerCopy.h"
#include "UDM.h"

#include <algorithm>
#include <optional>
#include <sqlite3.h>
#include <vector>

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

// Copies one table's rows with the server's COPY; returns their count. A stored REAL goes as
// the double it is (its shortest exact text), not as the file's formatted text; anything else
// as the engine's text, NULL as NULL.
qint64 copyRows(TConnection& file, TConnection& server, const QString& table,
                const QStringList& columns, const TRowProgress& progress) {
    const int width = int(columns.size());
    TStatement read(file, QStringLiteral("select %1 from %2").arg(columns.join(QLatin1Char(',')), table));
    detail::TableProgress counted(file, table, progress);
    TServerCopy copy(server, table, columns);
    qint64 rows = 0;
    while (read.step()) {
        for (int c = 0; c < width; ++c) {
            if (read.isStoredReal(c))
                copy.addReal(read.real(c));
            else if (read.isNull(c))
                copy.addNull();
            else {
                const std::string text = read.text(c);
                copy.addText(text.data(), text.size());
            }
        }
        copy.endRow();
        counted.row();
        ++rows;
    }
    copy.finish();
    counted.done();
    return rows;
}

} // namespace

qint64 CopyFileToServer(const QString& fileName, const QString& connInfo,
                        const TRowProgress& progress) {
    const TDatabaseFileInfo info = InspectDatabaseFile(fileName, true);
    if (!info.problem.isEmpty())
        throw TMaintenanceError(info.problem, info.detail);
    detail::Closer closer{OpenWorkingFile(fileName)};
    RequireProgramSchema(closer.db);
    TConnection file;
    file.attach(closer.db);
    // The server gets balances that agree with their movements, or nothing.
    const auto differences = CheckBalances(file, false, progress);
    if (!differences.empty())
        throw TAppError(QStringLiteral("文件中有 %1 处库存与出入库记录不符，请先在“数据维护”中核对并"
                                       "修复，再复制到服务器。")
                            .arg(differences.size()));

    TConnection server;
    EngineError::OpenServer(server, connInfo);
    if (!Dialect::HasNoTables(server))
        throw TAppError(QStringLiteral("服务器上的数据库不是空的：只能复制到一个空的数据库中。"));
    qint64 rows = 0;
    server.exec(QStringLiteral("begin"));
    // The delivered rows the schema script adds (the first user...) are the file's to give.
    server.execScript(Dialect::ServerSchemaScript(TDbSession::SchemaAdditions()));
    const QStringList tables = fileTables(file);
    for (const QString& table : tables) {
        if (!Dialect::HasTable(server, table))
            throw TAppError(QStringLiteral("文件中的表“%1”不是本程序的表，无法复制。").arg(table));
        server.exec(QStringLiteral("delete from ") + table);
        const QStringList columns = columnsOf(file, table);
        rows += copyRows(file, server, table, columns, progress);
        // New rows the server numbers itself go on after the copied ones.
        for (const QString& column : columns)
            if (Dialect::IsIntegerKey(file, table, column))
                server.exec(Dialect::RestartNumbering(table, column));
    }
    server.exec(QStringLiteral("commit"));
    // The planner knows nothing of rows that arrived in one go until the server's own
    // housekeeping comes round; until then it would plan the lists for a few hundred rows.
    // The copy itself has succeeded either way.
    try {
        if (!tables.isEmpty())
            server.exec(QStringLiteral("analyze ") + tables.join(QStringLiteral(", ")));
    } catch (const TDbError&) {
    }
    return rows;
}

} // namespace Maintenance
