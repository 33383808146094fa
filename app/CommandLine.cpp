#include "CommandLine.h"

#include "SqlQuery.h"
#include "UDM_Maintenance.h"

#include <QDir>
#include <cstdio>
#include <sqlite3.h>

namespace {

void writeLine(FILE* stream, const QString& line) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

const QString kUsage = QStringLiteral(
    "用法：Tallyvane [--db 数据库文件] --backup 备份文件 | --check");

} // namespace

TCommandLine ParseCommandLine(const QStringList& arguments) {
    TCommandLine command;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const bool takesValue = arg == QLatin1String("--backup") || arg == QLatin1String("--db");
        if (takesValue && i + 1 >= arguments.size()) {
            // Still a run from the shell: it must say so and end, never open the windows.
            command.error = QStringLiteral("%1 缺少文件名").arg(arg);
            command.backup = command.backup || arg == QLatin1String("--backup");
            continue;
        }
        if (arg == QLatin1String("--backup")) {
            command.backup = true;
            command.backupFile = arguments[++i];
        } else if (arg == QLatin1String("--db")) {
            command.dbFile = arguments[++i];
        } else if (arg == QLatin1String("--check")) {
            command.check = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            command.error = QStringLiteral("未知的参数 %1").arg(arg);
        }
        // Anything else (the platform's own options) is left to the desktop program.
    }
    return command;
}

bool IsBatchRun(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return ParseCommandLine(arguments).batch();
}

int RunBatch(const TCommandLine& command) {
    if (!command.error.isEmpty()) {
        writeLine(stderr, command.error);
        writeLine(stderr, kUsage);
        return BatchUnreadable;
    }
    int code = BatchClean;
    if (command.backup) {
        const QString error = Maintenance::CopyDatabaseFile(command.dbFile, command.backupFile);
        if (!error.isEmpty()) {
            writeLine(stderr, error);
            return BatchUnreadable;
        }
        writeLine(stdout, QStringLiteral("已备份到 %1").arg(QDir::toNativeSeparators(command.backupFile)));
    }
    if (command.check) {
        sqlite3* db = nullptr;
        try {
            db = Maintenance::OpenReadOnly(command.dbFile);
            Maintenance::RequireProgramSchema(db);
            const auto differences = Maintenance::CheckBalances(db);
            for (const auto& d : differences)
                writeLine(stdout, Maintenance::DifferenceLine(d));
            if (!differences.empty())
                code = BatchDifferences;
        } catch (const TAppError& e) {
            writeLine(stderr, QStringLiteral("无法读取数据库文件：") + e.text());
            code = BatchUnreadable;
        }
        sqlite3_close_v2(db);
    }
    return code;
}
