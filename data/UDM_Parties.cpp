// Suppliers and teams: two tables of the same shape, one set of operations over either.
#include "UDM_Parties.h"

#include "Pinyin.h"
#include "SqlDialect.h"
#include "UDMAttempt.h"

namespace {

// The table and its columns of a kind: key, name, contact, phone, remark.
struct PartyTable {
    const char* table;
    const char* id;
    const char* name;
    const char* contact;
    const char* phone;
    const char* remark;
    const char* logName; // how the log names the kind
};

// Any kind other than Supplier gets the team table. Both tables are function statics, built once
// and returned by reference, so the reference stays valid for the whole program run.
const PartyTable& tableOf(TPartyKind kind) {
    static const PartyTable supplier{"Supplier", "GYXH", "GYMC", "GYLXR", "GYDH", "GYBZ", "供应商"};
    static const PartyTable team{"Team", "BZXH", "BZMC", "BZLXR", "BZDH", "BZBZ", "领料班组"};
    return kind == TPartyKind::Supplier ? supplier : team;
}

// The names in PartyTable are UTF-8 literals, and the log names hold Chinese text, so each one
// goes through fromUtf8 before it joins a QString.
QString L(const char* text) { return QString::fromUtf8(text); }

// The list's own field names stand for the kind's columns, so one window serves both kinds.
QString columnOf(const PartyTable& t, const QString& field) {
    // An unknown field throws TAppError. Its only caller runs it inside attempt, so a bad search
    // column becomes a reported failure. ID has no entry here, so a search by ID is refused the
    // same way.
    if (field == QLatin1String("NAME"))
        return L(t.name);
    if (field == QLatin1String("CONTACT"))
        return L(t.contact);
    if (field == QLatin1String("PHONE"))
        return L(t.phone);
    if (field == QLatin1String("REMARK"))
        return L(t.remark);
    throw TAppError(QStringLiteral("“%1”不是有效的字段名").arg(field));
}

// Each column is renamed to the list's field name, so either kind yields ID, NAME, CONTACT, PHONE
// and REMARK at positions 0 to 4, which Read_Party reads by index.
QString selectList(const PartyTable& t) {
    return QStringLiteral("select %1 as ID, %2 as NAME, %3 as CONTACT, %4 as PHONE, %5 as REMARK from %6")
        .arg(L(t.id), L(t.name), L(t.contact), L(t.phone), L(t.remark), L(t.table));
}

// A name of the list whose pinyin contains the Latin text: matched here, on either engine, over
// the list's few hundred names at most.
QStringList namesByPinyin(TConnection& db, const PartyTable& t, const QString& text) {
    // The query is lowered once here. Each stored name is then tested against it row by row, in
    // this process rather than in SQL.
    const std::string query = Pinyin::LowerQuery(text.toStdString());
    QStringList found;
    TStatement names(db, QStringLiteral("select %1 from %2").arg(L(t.name), L(t.table)));
    while (names.step()) {
        const std::string name = names.text(0);
        if (Pinyin::MatchesUtf8(name, query))
            found << QString::fromStdString(name);
    }
    return found;
}

// Builds a where text such as GYXH=42 for RowText and the delete. The id is a number, so it goes
// in unquoted.
QString key(const PartyTable& t, qint64 id) { return QStringLiteral("%1=%2").arg(L(t.id)).arg(id); }

} // namespace

QString TPartyData::PartyCaption(TPartyKind kind) {
    return kind == TPartyKind::Supplier ? QStringLiteral("供应商") : QStringLiteral("领料班组/单位");
}

void TPartyData::Read_Parties(TPartyKind kind, TQuery& list, const TListSearch& search) {
    const PartyTable& t = tableOf(kind);
    const auto failure = attempt([&] {
        QString condition;
        // An empty search leaves the condition empty, and the list then holds the whole table.
        if (!search.empty()) {
            const QString column = columnOf(t, search.column);
            condition = ColumnContains(*this, column, search.text);
            // Only a NAME search whose text looks like pinyin gets the extra match. The
            // ColumnContains condition stays, so names that contain the typed letters are still
            // found.
            if (column == L(t.name) && Pinyin::IsPinyinQuery(search.text)) {
                QStringList quoted;
                for (const QString& name : namesByPinyin(ASQLite3DB, t, search.text))
                    quoted << QuotedStr(name);
                // With no pinyin match the condition is left as it was. With matches A and B it
                // becomes (contains-condition or name-column in ('A','B')).
                if (!quoted.isEmpty())
                    condition = QStringLiteral("(%1 or %2 in (%3))")
                                    .arg(condition, column, quoted.join(QLatin1Char(',')));
            }
        }
        list.setSQL(selectList(t) +
                    (condition.isEmpty() ? QString() : QStringLiteral(" where ") + condition) +
                    QStringLiteral(" order by ") + L(t.name));
        list.Open();
    });
    if (failure)
        ReportFailure(QStringLiteral("Read_Parties"),
                      PartyCaption(kind) + QStringLiteral("数据获取失败！"), *failure);
}

std::optional<TPartyData::TParty> TPartyData::Read_Party(TPartyKind kind, qint64 id) {
    const PartyTable& t = tableOf(kind);
    TParty party;
    const auto failure = attempt([&] {
        TStatement s(ASQLite3DB, selectList(t) + QStringLiteral(" where %1=?1").arg(L(t.id)));
        s.bind(1, id);
        // No row is not a failure. party keeps id 0, and the caller gets a value with that id.
        if (!s.step())
            return;
        party.id = s.int64(0);
        party.name = s.qtext(1);
        party.contact = s.qtext(2);
        party.phone = s.qtext(3);
        party.remark = s.qtext(4);
    });
    if (failure) {
        ReportFailure(QStringLiteral("Read_Party"),
                      PartyCaption(kind) + QStringLiteral("数据获取失败！"), *failure);
        return std::nullopt;
    }
    return party;
}

QString TPartyData::Save_Party(TPartyKind kind, TParty& party) {
    // Chosen before the right check, so a refusal names the operation it refused: insert or
    // update.
    const QString operation = party.id == 0 ? QStringLiteral("Insert_Party") : QStringLiteral("Update_Party");
    if (const QString refused = Refused(TRight::Catalogue, operation); !refused.isEmpty())
        return refused;
    const PartyTable& t = tableOf(kind);
    // All edits go into this copy. The caller's party is overwritten only after success, so a
    // failed save leaves the caller's values as they were, name untrimmed.
    TParty stored = party;
    stored.name = TrimText(party.name);
    const QString fixed = PartyCaption(kind) +
                          (party.id == 0 ? QStringLiteral("添加失败！") : QStringLiteral("更新失败！"));
    const QString error = InTransaction(operation, fixed, [&] {
        if (stored.name.isEmpty())
            throw TAppError(QStringLiteral("名称不能为空"));
        // The same name twice would make the editors' choice ambiguous; the key says so too,
        // in the engine's words, which the user should not need to read.
        TStatement same(ASQLite3DB, QStringLiteral("select count(*) from %1 where %2=?1 and %3<>?2")
                                        .arg(L(t.table), L(t.name), L(t.id)));
        // id<>?2 leaves the edited row out, so saving a party under its own unchanged name passes.
        // On an insert, stored.id is still 0 here.
        same.bind(1, stored.name);
        same.bind(2, stored.id);
        if (same.step() && same.int64(0) > 0)
            throw TAppError(QStringLiteral("“%1”已经存在").arg(stored.name));
        // The old row's text is taken before the write, for the log's before-and-after. A new
        // party has none.
        const QString before = stored.id == 0 ? QString() : RowText(L(t.table), key(t, stored.id));
        if (stored.id == 0) {
            TStatement insert(ASQLite3DB, QStringLiteral("insert into %1(%2,%3,%4,%5) values (?1,?2,?3,?4)")
                                              .arg(L(t.table), L(t.name), L(t.contact), L(t.phone), L(t.remark)));
            insert.bind(1, stored.name);
            insert.bind(2, stored.contact);
            insert.bind(3, stored.phone);
            insert.bind(4, stored.remark);
            insert.step();
            // Finds the new key by name, which the duplicate check above has just shown to be
            // unused by any other row. If the lookup finds nothing, the id stays 0.
            TStatement id(ASQLite3DB, QStringLiteral("select %1 from %2 where %3=?1").arg(L(t.id), L(t.table), L(t.name)));
            id.bind(1, stored.name);
            stored.id = id.step() ? id.int64(0) : 0;
        } else {
            TStatement update(ASQLite3DB, QStringLiteral("update %1 set %2=?1,%3=?2,%4=?3,%5=?4 where %6=?5")
                                              .arg(L(t.table), L(t.name), L(t.contact), L(t.phone), L(t.remark), L(t.id)));
            update.bind(1, stored.name);
            update.bind(2, stored.contact);
            update.bind(3, stored.phone);
            update.bind(4, stored.remark);
            update.bind(5, stored.id);
            update.step();
            // No changed row means no row has this key any more, so the save fails instead of
            // silently storing nothing.
            if (ASQLite3DB.changes() == 0)
                throw TAppError(QStringLiteral("该记录已被其他用户删除"));
        }
        // party.id, not stored.id, decides between add and change here. By this point the insert
        // branch has already given stored.id its new key.
        LogOperation(L(t.logName) + (party.id == 0 ? QStringLiteral("添加") : QStringLiteral("修改")),
                     QString(), QString::number(stored.id), before, RowText(L(t.table), key(t, stored.id)));
    });
    if (!error.isEmpty())
        return error;
    // Copies back the trimmed name and, after an insert, the new key.
    party = stored;
    emit Notifier.partiesChanged();
    return QString();
}

QString TPartyData::Delete_Party(TPartyKind kind, qint64 id) {
    if (const QString refused = Refused(TRight::Catalogue, QStringLiteral("Delete_Party")); !refused.isEmpty())
        return refused;
    const PartyTable& t = tableOf(kind);
    const QString error = InTransaction(QStringLiteral("Delete_Party"),
                                        PartyCaption(kind) + QStringLiteral("删除失败！"), [&] {
        const QString before = RowText(L(t.table), key(t, id));
        ASQLite3DB.exec(QStringLiteral("delete from %1 where %2").arg(L(t.table), key(t, id)));
        LogOperation(L(t.logName) + QStringLiteral("删除"), QString(), QString::number(id), before, QString());
    });
    if (error.isEmpty())
        emit Notifier.partiesChanged();
    return error;
}

QStringList TPartyData::Read_PartyNames(TPartyKind kind) {
    const PartyTable& t = tableOf(kind);
    QStringList names;
    const auto failure = attempt([&] {
        // There is no order by here. The names are sorted by pinyin after the read.
        TStatement s(ASQLite3DB, QStringLiteral("select %1 from %2").arg(L(t.name), L(t.table)));
        while (s.step())
            names << s.qtext(0);
    });
    if (failure) {
        ReportFailure(QStringLiteral("Read_PartyNames"),
                      PartyCaption(kind) + QStringLiteral("数据获取失败！"), *failure);
        return {};
    }
    Pinyin::SortByPinyin(names);
    return names;
}

QString TPartyData::RememberParty(TPartyKind kind, const QString& name) {
    // A blank name returns before any database work, so nothing is written, logged or signalled.
    const QString trimmed = TrimText(name);
    if (trimmed.isEmpty())
        return QString();
    const PartyTable& t = tableOf(kind);
    bool added = false;
    const auto body = [&] {
        // Two editors typing the same new name at once: the second finds it there.
        TStatement insert(ASQLite3DB, QStringLiteral("insert into %1(%2) values (?1) on conflict (%2) do nothing")
                                          .arg(L(t.table), L(t.name)));
        insert.bind(1, trimmed);
        insert.step();
        // The conflict clause makes a known name insert nothing, so changes() tells a new name (1)
        // from a known one (0). Only a new name is logged.
        added = ASQLite3DB.changes() > 0;
        if (added)
            LogOperation(L(t.logName) + QStringLiteral("添加"), QString(), trimmed, QString(),
                         RowText(L(t.table), QStringLiteral("%1=%2").arg(L(t.name), QuotedStr(trimmed))));
    };
    // Here a throw from body reaches the caller, whose transaction decides the outcome. This path
    // sends no partiesChanged.
    if (ASQLite3DB.inTransaction()) {
        body(); // commits or rolls back with the caller's write
        return QString();
    }
    const QString error = InTransaction(QStringLiteral("RememberParty"),
                                        PartyCaption(kind) + QStringLiteral("添加失败！"), body);
    // Only a name that was actually added sends partiesChanged.
    if (error.isEmpty() && added)
        emit Notifier.partiesChanged();
    return error;
}
