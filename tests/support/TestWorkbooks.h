#pragma once
// Workbooks made while a test runs by writers nobody here wrote: Debian's python3-openpyxl
// (.xlsx) and python3-xlwt (.xls), and LibreOffice (a copy saved again in another format).
// Each returns "" when its writer is not installed; the test then skips.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace testwb {

// Rows of cells: a string is a text cell ("" leaves the cell empty), a number a number cell,
// {"date": "2024-03-15"} a date cell.
inline QString Write(const QString& path, const QJsonArray& rows) {
    const bool xlsx = path.endsWith(QLatin1String(".xlsx"));
    const char* script = xlsx ? R"py(
import datetime, json, sys, openpyxl
book = openpyxl.Workbook()
sheet = book.active
for r, row in enumerate(json.load(sys.stdin), start=1):
    for c, v in enumerate(row, start=1):
        if isinstance(v, dict):
            cell = sheet.cell(r, c, datetime.date.fromisoformat(v["date"]))
            cell.number_format = "yyyy-mm-dd"
        elif v != "":
            sheet.cell(r, c, v)
book.save(sys.argv[1])
)py"
                              : R"py(
import datetime, json, sys, xlwt
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Sheet1")
date = xlwt.easyxf(num_format_str="YYYY-MM-DD")
for r, row in enumerate(json.load(sys.stdin)):
    for c, v in enumerate(row):
        if isinstance(v, dict):
            sheet.write(r, c, datetime.date.fromisoformat(v["date"]), date)
        elif v != "":
            sheet.write(r, c, v)
book.save(sys.argv[1])
)py";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!python.waitForStarted())
        return QString();
    python.write(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    python.waitForFinished(60000);
    return python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0 &&
                   QFileInfo::exists(path)
               ? path
               : QString();
}

// The file saved again by LibreOffice as `format` ("xlsx", "xls") into outDir.
inline QString LibreOfficeCopy(const QString& source, const QString& format, const QString& outDir) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return QString();
    QTemporaryDir profile;
    QProcess lo;
    lo.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + profile.path(),
                       QStringLiteral("--headless"), QStringLiteral("--convert-to"), format,
                       QStringLiteral("--outdir"), outDir, source});
    lo.waitForFinished(180000);
    const QString out = QDir(outDir).filePath(QFileInfo(source).completeBaseName() +
                                              QLatin1Char('.') + format);
    return QFileInfo::exists(out) ? out : QString();
}

// An OLE2 container holding a stream named EncryptedPackage and no workbook stream: how a
// password-protected .xlsx is stored. xlwt's container writer makes it; the stream's name is
// changed in its directory entry.
inline QString EncryptedPackage(const QString& path) {
    const char* script = R"py(
import sys
import xlwt.CompoundDoc
xlwt.CompoundDoc.XlsDoc().save(sys.argv[1], bytes(8192))
raw = bytearray(open(sys.argv[1], "rb").read())
old = "Workbook".encode("utf-16-le") + b"\0\0"
new = "EncryptedPackage".encode("utf-16-le") + b"\0\0"
at = raw.find(old)
if at < 0:
    sys.exit(1)
raw[at:at + 64] = new + bytes(64 - len(new))
raw[at + 64:at + 66] = len(new).to_bytes(2, "little")
open(sys.argv[1], "wb").write(raw)
)py";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), path});
    python.waitForFinished(60000);
    return python.exitCode() == 0 && QFileInfo::exists(path) ? path : QString();
}

} // namespace testwb
