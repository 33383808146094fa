#include "FileWrites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>

QString WriteFailureText(int errorCode, const QString& systemText) {
    if (errorCode == ENOSPC || errorCode == EFBIG
#ifdef EDQUOT
        || errorCode == EDQUOT
#endif
    )
        return QStringLiteral("磁盘空间不足");
    if (systemText.isEmpty() || systemText == QLatin1String("Unknown error"))
        return QStringLiteral("无法写入磁盘");
    return systemText;
}

void RemoveStaleTemporaries(const QString& target, const QDateTime& now) {
    const QFileInfo info(target);
    const QString name = info.fileName();
    if (name.isEmpty())
        return;
    const QRegularExpression ours(
        QLatin1Char('^') + QRegularExpression::escape(name) +
        QStringLiteral("(\\.[0-9a-f]{8})?\\.tmp(-journal|-wal|-shm)?$"));
    const QDir folder = info.absoluteDir();
    const QFileInfoList candidates =
        folder.entryInfoList({name + QStringLiteral(".*tmp*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : candidates)
        if (ours.match(file.fileName()).hasMatch() && file.lastModified().secsTo(now) > 60)
            QFile::remove(file.filePath());
}
