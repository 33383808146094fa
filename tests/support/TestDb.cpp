#include "TestDb.h"

#include "UDM.h"

#include <QFile>
#include <sqlite3.h>
#include <stdexcept>

QString SchemaScriptPath() { return QStringLiteral(TALLYVANE_SCHEMA_SQL); }

void ExecOnFile(const QString& dbPath, const QString& statements) {
    sqlite3* db = nullptr;
    if (sqlite3_open(dbPath.toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open test database");
    }
    char* err = nullptr;
    const int rc = sqlite3_exec(db, statements.toUtf8().constData(), nullptr, nullptr, &err);
    const std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("fixture statements failed: " + message);
}

QString CreateFreshDatabase(const QTemporaryDir& dir, const QString& name) {
    QFile script(SchemaScriptPath());
    if (!script.open(QIODevice::ReadOnly))
        throw std::runtime_error("schema script missing");
    const QString path = dir.filePath(name);
    ExecOnFile(path, QString::fromUtf8(script.readAll()) + QLatin1Char('\n') +
                         TDMProject::SchemaAdditions().join(QStringLiteral(";\n")) +
                         QLatin1Char(';'));
    return path;
}
