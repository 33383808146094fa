#include "Pinyin.h"
#include "SqlDialect.h"
#include "UDM_Session.h"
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

QStringList TDbSession::NamesByPinyin(const QString& text) {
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

QString TDbSession::SearchCondition(const TListSearch& search) {
    if (search.empty())
        return QString();
    // A field name of the list, never text a statement could be bent by.
    for (const QChar c : search.column)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            throw TAppError(QStringLiteral("“%1”不是有效的字段名").arg(search.column));
    return ColumnContains(*this, search.column, search.text);
}

QString ColumnContains(TDbSession& db, const QString& column, const QString& text) {
    const TEngine engine = db.ASQLite3DB.engine();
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
    if (attempt([&] { names = db.NamesByPinyin(text); }))
        return like;
    if (names.isEmpty())
        return like;
    return QStringLiteral("(") + like + QStringLiteral(" or ") + column +
           QStringLiteral(" = any(") + QuotedStr(arrayLiteral(names)) + QStringLiteral("::text[]))");
}
