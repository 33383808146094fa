// Moving a standalone file to a server: the file's rows copied into an empty server database,
// with the program's schema made there, all in one transaction.
#include "UDM_Maintenance.h"

#include "EngineError.h"
#include "MaintenanceStmt.h"
#include "SqlDialect.h"
#include "UDM.h"

#include <algorithm>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace Maintenance {

using detail::BlockInsert;
using detail::BlockStatements;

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

// One value read from the file: NULL, a stored REAL (copied as the double it is, not as
// formatted text) or the engine's text of anything else.
struct Cell {
    enum { Null, Real, Text } kind = Null;
    double real = 0;
    QByteArray text;
};

// Copies one table's rows; returns their count.
qint64 copyRows(TConnection& file, TConnection& server, const QString& table,
                const QStringList& columns) {
    const int width = int(columns.size());
    // Well below the server's 65535 parameters of a statement.
    const int blockRows = std::max(1, std::min(200, 30000 / std::max(1, width)));
    TStatement read(file, QStringLiteral("select %1 from %2").arg(columns.join(QLatin1Char(',')), table));
    BlockStatements blocks(server, blockRows,
                           [&](int rows) { return BlockInsert(table, columns, rows); });
    std::vector<Cell> cells;
    cells.reserve(size_t(blockRows * width));
    const auto flush = [&] {
        const int rowsHere = int(cells.size()) / std::max(1, width);
        if (rowsHere == 0)
            return;
        TStatement& insert = blocks.forRows(rowsHere);
        for (size_t i = 0; i < cells.size(); ++i) {
            const int index = int(i) + 1;
            switch (cells[i].kind) {
            case Cell::Null: insert.bindNull(index); break;
            case Cell::Real: insert.bind(index, cells[i].real); break;
            case Cell::Text: insert.bindText(index, cells[i].text); break;
            }
        }
        insert.step();
        cells.clear();
    };
    qint64 rows = 0;
    while (read.step()) {
        for (int c = 0; c < width; ++c) {
            Cell cell;
            if (read.isStoredReal(c)) {
                cell.kind = Cell::Real;
                cell.real = read.real(c);
            } else if (!read.isNull(c)) {
                cell.kind = Cell::Text;
                cell.text = QByteArray::fromStdString(read.text(c));
            }
            cells.push_back(std::move(cell));
        }
        ++rows;
        if (int(cells.size()) == blockRows * width)
            flush();
    }
    flush();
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
        rows += copyRows(file, server, table, columns);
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
