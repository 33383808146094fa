// Suppliers and teams: their lists with the pinyin search, the writes and their refusals, and
// the names typed in an editor that join the list.
#include "DataModuleFixture.h"
#include "SqlQuery.h"
#include "UDMAttempt.h"

namespace {

struct PartyData : EngineTest {
    QStringList names(TPartyKind kind, const TListSearch& search = {}) {
        TQuery list(dm->ASQLite3DB);
        dm->Read_Parties(kind, list, search);
        QStringList out;
        for (int r = 0; r < list.RecordCount(); ++r)
            out << list.ValueText(r, list.FieldIndex(QStringLiteral("NAME")));
        return out;
    }
    qint64 add(TPartyKind kind, const QString& name, const QString& phone = QString()) {
        TPartyData::TParty p;
        p.name = name;
        p.phone = phone;
        EXPECT_EQ(dm->Save_Party(kind, p), QString());
        return p.id;
    }
};

INSTANTIATE_ON_BOTH_ENGINES(PartyData);

TEST_P(PartyData, KindsAreSeparateListsSearchedByTextAndPinyin) {
    add(TPartyKind::Supplier, QStringLiteral("华新水泥"));
    add(TPartyKind::Supplier, QStringLiteral("宏达钢材"), QStringLiteral("13800000000"));
    add(TPartyKind::Team, QStringLiteral("木工班"));

    EXPECT_EQ(names(TPartyKind::Supplier).size(), 2);
    EXPECT_EQ(names(TPartyKind::Team), QStringList{QStringLiteral("木工班")});
    const struct {
        const char* column;
        const char* text;
        QStringList expected;
    } cases[] = {
        {"NAME", "水泥", {QStringLiteral("华新水泥")}},
        {"NAME", "hxsn", {QStringLiteral("华新水泥")}},   // initials
        {"NAME", "gangcai", {QStringLiteral("宏达钢材")}}, // whole pinyin
        {"NAME", "zzz", {}},
        {"PHONE", "138", {QStringLiteral("宏达钢材")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(TPartyKind::Supplier, {QLatin1String(c.column), QString::fromUtf8(c.text)}), c.expected)
            << c.text;
    // A search column is a field of the list, never statement text.
    const int before = int(shown.size());
    names(TPartyKind::Supplier, {QStringLiteral("NAME or 1=1 --"), QStringLiteral("x")});
    EXPECT_EQ(int(shown.size()), before + 1);
    EXPECT_EQ(dm->Read_PartyNames(TPartyKind::Supplier),
              (QStringList{QStringLiteral("宏达钢材"), QStringLiteral("华新水泥")}));
}

TEST_P(PartyData, WritesAreCheckedLoggedAndRefusedWithoutTheRight) {
    const qint64 id = add(TPartyKind::Supplier, QStringLiteral(" 华新水泥 "));
    ASSERT_GT(id, 0);
    auto stored = dm->Read_Party(TPartyKind::Supplier, id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, QStringLiteral("华新水泥")); // kept without blanks

    // A second one of the same name, or a blank name, is refused and stores nothing.
    TPartyData::TParty twin{0, QStringLiteral("华新水泥"), {}, {}, {}};
    EXPECT_NE(dm->Save_Party(TPartyKind::Supplier, twin), QString());
    TPartyData::TParty blank{0, QStringLiteral("  "), {}, {}, {}};
    EXPECT_NE(dm->Save_Party(TPartyKind::Supplier, blank), QString());
    EXPECT_EQ(count(QStringLiteral("Supplier")), 1);
    // The same name in the other kind is another party.
    add(TPartyKind::Team, QStringLiteral("华新水泥"));

    stored->contact = QStringLiteral("李经理");
    EXPECT_EQ(dm->Save_Party(TPartyKind::Supplier, *stored), QString());
    EXPECT_EQ(dm->Read_Party(TPartyKind::Supplier, id)->contact, QStringLiteral("李经理"));
    EXPECT_EQ(dm->Delete_Party(TPartyKind::Supplier, id), QString());
    EXPECT_EQ(dm->Read_Party(TPartyKind::Supplier, id)->id, 0);
    // Add, change, delete of the supplier and the team's add: one log line each.
    QStringList actions;
    TStatement log(dm->ASQLite3DB, QStringLiteral("select OLDZ from OperationLog order by OLXH"));
    while (log.step())
        actions << log.qtext(0);
    EXPECT_EQ(actions, (QStringList{QStringLiteral("供应商添加"), QStringLiteral("领料班组添加"),
                                    QStringLiteral("供应商修改"), QStringLiteral("供应商删除")}));

    dm->SetCurrentRole(TRole::Viewer);
    TPartyData::TParty refused{0, QStringLiteral("新供应商"), {}, {}, {}};
    EXPECT_NE(dm->Save_Party(TPartyKind::Supplier, refused), QString());
    EXPECT_EQ(count(QStringLiteral("Supplier")), 0);
}

TEST_P(PartyData, NamesTypedInAnEditorJoinTheListOnce) {
    add(TPartyKind::Team, QStringLiteral("木工班"));
    EXPECT_EQ(dm->RememberParty(TPartyKind::Team, QStringLiteral("木工班")), QString());
    EXPECT_EQ(dm->RememberParty(TPartyKind::Team, QStringLiteral(" 钢筋班 ")), QString());
    EXPECT_EQ(dm->RememberParty(TPartyKind::Team, QStringLiteral(" ")), QString());
    EXPECT_EQ(dm->Read_PartyNames(TPartyKind::Team),
              (QStringList{QStringLiteral("钢筋班"), QStringLiteral("木工班")}));

    // Inside a write that fails, the name goes with it.
    const QString failed = dm->InTransaction(QStringLiteral("test"), QStringLiteral("失败！"), [&] {
        dm->RememberParty(TPartyKind::Team, QStringLiteral("瓦工班"));
        throw TAppError(QStringLiteral("后面的写入失败"));
    });
    EXPECT_NE(failed, QString());
    EXPECT_EQ(count(QStringLiteral("Team")), 2);
}

} // namespace
