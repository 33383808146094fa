#include "Pinyin.h"
#include "SqlDialect.h"
#include "UDM.h"
#include "UDMAttempt.h"

namespace {

// The names as one PostgreSQL array literal: every element quoted, its quotes and
// backslashes escaped, so no name can end the literal or the statement.
QString arrayLiteral(const QStringList& names) {
    QString literal = QStringLiteral("{");
    for (const QString& name : names) {
        if (literal.size() > 1)
            literal += QLatin1Char(',');
        QString element = name;
        element.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        element.replace(QLatin1Char('"'), QLatin1String("\\\""));
        literal += QLatin1Char('"') + element + QLatin1Char('"');
    }
    return literal + QLatin1Char('}');
}

} // namespace

QStringList TDMProject::NamesByPinyin(const QString& text) {
    const std::string query = Pinyin::LowerQuery(text.toStdString());
    QStringList found;
    if (query.empty())
        return found;
    // Names only ever live in the catalogue; the lists show them through their views.
    TQuery names(ASQLite3DB);
    names.setSQL(QStringLiteral("select distinct SBMC from StockBase where SBMC is not null"));
    names.Open();
    for (int r = 0; r < names.RecordCount(); ++r) {
        const QString name = names.ValueText(r, 0);
        const QByteArray bytes = name.toUtf8();
        if (Pinyin::MatchesUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size())), query))
            found << name;
    }
    names.Close();
    return found;
}

QString ColumnContains(const QString& column, const QString& text) {
    const TEngine engine = DMProject ? DMProject->ASQLite3DB.engine() : TEngine::SQLite;
    const QString like = column + QLatin1Char(' ') + Dialect::Like(engine) + QLatin1Char(' ') +
                         LikeContains(text);
    if (column != QLatin1String("SBMC") || !Pinyin::IsPinyinQuery(text))
        return like;
    if (engine == TEngine::SQLite)
        return QStringLiteral("(") + like + QStringLiteral(" or PinyinMatch(") + column +
               QStringLiteral(", ") + QuotedStr(text) + QStringLiteral("))");
    // A server cannot call our pinyin: the names are matched here and named in the statement.
    // Should reading them fail, the plain match stands and the list's own read reports the fault.
    QStringList names;
    if (DMProject && attempt([&] { names = DMProject->NamesByPinyin(text); }))
        return like;
    if (names.isEmpty())
        return like;
    return QStringLiteral("(") + like + QStringLiteral(" or ") + column +
           QStringLiteral(" = any(") + QuotedStr(arrayLiteral(names)) + QStringLiteral("::text[]))");
}
