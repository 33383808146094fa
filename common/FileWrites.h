#pragma once
// Files the program writes beside their target under a temporary name and renames into place:
// what a failed write is called, and what a killed write left behind.
#include <QDateTime>
#include <QString>

// The reason for a failed write in the user's words: a full disk (or a file larger than the
// system lets this user write) is "磁盘空间不足"; otherwise the system's own words, or
// "无法写入磁盘" where the system gave none (Qt says "Unknown error" after a failed flush).
QString WriteFailureText(int errorCode, const QString& systemText = QString());

// Removes temporaries of our own naming beside `target` ("<name>.tmp", "<name>.XXXXXXXX.tmp",
// and the journals of the first) that are older than a minute: a write killed half-way never
// cleans up, and a write of the same target running right now keeps touching its file.
void RemoveStaleTemporaries(const QString& target, const QDateTime& now = QDateTime::currentDateTime());
