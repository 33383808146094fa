#pragma once
// Conversion between the program's QString texts and the GBK bytes written to the run log,
// .xls text cells and scrambled passwords. GB18030 is used for encoding: it writes the same
// bytes as GBK for every GBK character and still keeps every other character.
#include <QByteArray>
#include <QString>

namespace gbk {
QByteArray encode(const QString& text);
QString decode(const QByteArray& bytes);
} // namespace gbk
