#pragma once
// Fresh databases made from the delivered schema, in a temporary folder per test.
#include <QString>
#include <QTemporaryDir>

// Path of the delivered schema script (set by the build).
QString SchemaScriptPath();

// Creates a database file from the delivered schema and rows, with the schema additions a
// first start of the program makes (so opening it makes no backup); returns its path.
QString CreateFreshDatabase(const QTemporaryDir& dir, const QString& name = QStringLiteral("XMDB.db"));

// Runs extra statements on a database file (fixtures), outside the program's data module.
void ExecOnFile(const QString& dbPath, const QString& statements);
