// The stock catalogue (table StockBase): its list and the single-item writes. The batch
// import from a workbook is in UDM_Import.cpp.
#include "UDM_Catalogue.h"

#include "SqlDialect.h"
#include "UDMAttempt.h"
#include "UDM_CountRows.h"
#include "UDM_RecycleBin.h"

namespace {

// Every quantity already recorded for an item is in its unit: a new unit would silently turn
// 21.4 吨 into 21.4 kg. Name, model and remark stay correctable.
void requireSameUnitWhileUsed(TDbSession& dm, const QString& number, const QString& unit) {
    const QString item = BareNumber(number);
    TQuery q(dm.ASQLite3DB);
    q.setSQL(QStringLiteral("select SBDW from StockBase where SBXH=") + item +
             Dialect::ForUpdate(dm.ASQLite3DB.engine()));
    q.Open();
    if (q.RecordCount() == 0 || TrimText(q.ValueText(0, 0)) == TrimText(unit))
        return;
    const auto rows = [&](const char* table, const char* column) {
        return dm.ASQLite3DB.scalarInt(QStringLiteral("select count(*) from %1 where %2=%3")
                                           .arg(QLatin1String(table), QLatin1String(column), item))
            .value_or(0);
    };
    const qint64 movements = rows("StockStorage", "SSJCKXH") + rows("StockExport", "SEJCKXH");
    const qint64 balances = rows("StockList", "SLJCKXH");
    if (movements > 0)
        throw TAppError(QStringLiteral("该物品已有%1条出入库记录，不能修改单位；名称、规格型号和备注仍可修改。")
                            .arg(movements));
    if (balances > 0)
        throw TAppError(QStringLiteral("该物品已有%1条库存记录，不能修改单位；名称、规格型号和备注仍可修改。")
                            .arg(balances));
}

} // namespace

// ---- list and single-item writes ---------------------------------------------------------

void TCatalogueData::Read_JCK_Info(TQuery& list, const TListSearch& search) {
    const auto failure = attempt([&] {
        const QString condition = SearchCondition(search);
        list.setSQL(QStringLiteral("select * from StockBase ") +
                    (condition.isEmpty() ? QString() : QStringLiteral("where ") + condition) +
                    QStringLiteral(" order by SBXH"));
        list.Open();
    });
    if (failure)
        ReportFailure(QStringLiteral("Read_JCK_Info"), QStringLiteral("基础库数据获取失败！"),
                      *failure);
}

QString TCatalogueData::Insert_JCK(const QString& number, const QString& name, const QString& model,
                               const QString& unit, const QString& remark, QString* numberTaken) {
    if (const QString refused = Refused(TRight::Catalogue, QStringLiteral("Insert_JCK")); !refused.isEmpty())
        return refused;
    QString current = number;
    const auto failure = attempt([&] {
        // Two users adding at once were both offered the same free number: the one who comes
        // second takes the next. Twenty rounds cover a burst of adds; the key itself keeps
        // every number unique whatever happens.
        for (int round = 0;; ++round) {
            // Each round a transaction of its own: the item and its log line commit together,
            // and a taken number's failure ends only that round's.
            try {
                BeginTrans();
                // Adds on a server wait for each other (and for an import) here, so a number
                // found taken is asked for again while nobody else can add.
                Dialect::LockForNumbering(ASQLite3DB, QStringLiteral("StockBase"));
                if (round > 0)
                    current = GetID(QStringLiteral("StockBase"), QStringLiteral("SBXH"), QString());
                // A failed number allocation hands over "0": storing it would give the item a
                // number outside the catalogue's numbering, so it is refused like any unusable
                // number.
                if (ParseIntDef(current, 0) <= 0)
                    throw EConvertError(QStringLiteral("“%1”不是有效的序号").arg(current));
                TStatement insert(ASQLite3DB, QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,"
                                                             "SBDW,SBBZ) values (?1,?2,?3,?4,?5)"));
                insert.bind(1, qint64(ParseIntDef(current, 0)));
                insert.bind(2, name);
                insert.bind(3, model);
                insert.bind(4, unit);
                insert.bind(5, remark);
                insert.step();
                LogOperation(QStringLiteral("基础库添加"), QString(), current, QString(),
                             RowText(QStringLiteral("StockBase"),
                                     QStringLiteral("SBXH=%1").arg(ParseIntDef(current, 0))));
                CommitWrite();
                return;
            } catch (const TDbError& e) {
                Rollback();
                if (!numberTaken || !e.duplicateKey() || round >= 19)
                    throw;
                // Only the number's own duplicate is retried, under the next number GetID
                // offers (another user's add may have taken this one since it was offered).
                if (ASQLite3DB.scalarInt(QStringLiteral("select count(*) from StockBase where SBXH=?1"),
                                         {ParseIntDef(current, 0)})
                        .value_or(0) == 0)
                    throw;
            }
        }
    });
    if (failure) {
        Rollback(); // only what is still open
        ReportFailure(QStringLiteral("Insert_JCK"), QStringLiteral("基础库数据添加失败！"),
                      *failure);
        return *failure;
    }
    if (numberTaken)
        *numberTaken = current;
    emit Notifier.catalogueChanged();
    return QString();
}

QString TCatalogueData::Update_JCK(const QString& number, const QString& name, const QString& model,
                               const QString& unit, const QString& remark) {
    if (const QString refused = Refused(TRight::Catalogue, QStringLiteral("Update_JCK")); !refused.isEmpty())
        return refused;
    const QString error =
        InTransaction(QStringLiteral("Update_JCK"), QStringLiteral("基础库数据更新失败！"), [&] {
            requireSameUnitWhileUsed(*this, number, unit);
            const QString item = QStringLiteral("SBXH=") + BareNumber(number);
            const QString before = RowText(QStringLiteral("StockBase"), item);
            TStatement update(ASQLite3DB, QStringLiteral("update StockBase set SBMC=?1, SBGG=?2, "
                                                         "SBDW=?3, SBBZ=?4 where SBXH=?5"));
            update.bind(1, name);
            update.bind(2, model);
            update.bind(3, unit);
            update.bind(4, remark);
            update.bind(5, BareNumber(number).toLongLong());
            update.step();
            LogOperation(QStringLiteral("基础库修改"), QString(), number, before,
                         RowText(QStringLiteral("StockBase"), item));
        });
    if (error.isEmpty())
        emit Notifier.catalogueChanged();
    return error;
}

QString TCatalogueData::Delete_JCK(const QString& number) {
    if (const QString refused = Refused(TRight::Catalogue, QStringLiteral("Delete_JCK")); !refused.isEmpty())
        return refused;
    const QString error = InTransaction(QStringLiteral("Delete_JCK"), QStringLiteral("基础库数据删除失败！"), [&] {
        const QString item = BareNumber(number);
        // The window checked that the item is unused before asking; another storekeeper may
        // have stored it since. Locked first, so a movement write of the item waits for the
        // delete and then finds it gone, and the check below sees every earlier one.
        ASQLite3DB.countRows(QStringLiteral("select 1 from StockBase where SBXH=") + item +
                             Dialect::ForUpdate(ASQLite3DB.engine()));
        if (ASQLite3DB.countRows(QStringLiteral("select 1 from StockList where SLJCKXH=") + item +
                                 QStringLiteral(" union all select 1 from StockStorage where SSJCKXH=") +
                                 item +
                                 QStringLiteral(" union all select 1 from StockExport where SEJCKXH=") +
                                 item + QStringLiteral(" limit 1")) > 0)
            throw TAppError(QStringLiteral("该物品已有库存或出入库记录（可能是其他用户刚刚录入的），"
                                           "不能删除"));
        LogOperation(QStringLiteral("基础库删除"), QString(), number,
                     LoggedRows::ByTable(ASQLite3DB, {{QStringLiteral("StockBase"), QStringLiteral("SBXH=") + item}}),
                     QString());
        TStatement remove(ASQLite3DB, QStringLiteral("delete from StockBase where SBXH=?1"));
        remove.bind(1, item.toLongLong());
        remove.step();
        CountRows::ForgetItem(ASQLite3DB, number);
    });
    if (error.isEmpty())
        emit Notifier.catalogueChanged();
    return error;
}

// ---- what the editors look up ----------------------------------------------------------

std::optional<TCatalogueData::TCatalogueItem> TCatalogueData::Read_CatalogueItem(const QString& number) {
    TCatalogueItem item;
    const auto failure = attempt([&] {
        TStatement s(ASQLite3DB, QStringLiteral("select SBXH, SBMC, SBGG, SBDW, SBBZ from StockBase "
                                                "where SBXH=?1"));
        s.bind(1, BareNumber(number).toLongLong());
        if (s.step())
            item = {s.qtext(0), s.qtext(1), s.qtext(2), s.qtext(3), s.qtext(4)};
    });
    if (failure) {
        ReportFailure(QStringLiteral("Read_CatalogueItem"), QStringLiteral("读取数据错误！"), *failure);
        return std::nullopt;
    }
    return item;
}

QString TCatalogueData::Next_CatalogueNumber() {
    return GetID(QStringLiteral("StockBase"), QStringLiteral("SBXH"), QString());
}

std::optional<QString> TCatalogueData::Find_CatalogueItem(const QString& name, const QString& model,
                                                         const QString& unit) {
    QString number;
    const auto failure = attempt([&] {
        // The same three columns, in the same order, as the import's check.
        number = ASQLite3DB
                     .scalarText(QStringLiteral("select SBXH from StockBase where SBGG=?1 and "
                                                "SBDW=?2 and SBMC=?3 order by SBXH limit 1"),
                                 {model, unit, name})
                     .value_or(QString());
    });
    if (failure) {
        ReportFailure(QStringLiteral("Find_CatalogueItem"), QStringLiteral("读取数据错误！"), *failure);
        return std::nullopt;
    }
    return number;
}

std::optional<int> TCatalogueData::Count_ItemUses(const QString& number) {
    int uses = 0;
    const auto failure = attempt([&] {
        const qint64 item = BareNumber(number).toLongLong();
        for (const char* statement : {"select count(*) from StockList where SLJCKXH=?1",
                                      "select count(*) from StockStorage where SSJCKXH=?1",
                                      "select count(*) from StockExport where SEJCKXH=?1"})
            uses += int(ASQLite3DB.scalarInt(QLatin1String(statement), {item}).value_or(0));
    });
    if (failure) {
        ReportFailure(QStringLiteral("Count_ItemUses"), QStringLiteral("读取数据错误！"), *failure);
        return std::nullopt;
    }
    return uses;
}

bool TCatalogueData::Read_CatalogueNames(QStringList& names, const QString& contains) {
    QString where;
    const auto failure = attempt([&] {
        const QString condition = SearchCondition({QStringLiteral("SBMC"), contains});
        if (!condition.isEmpty())
            where = QStringLiteral(" where ") + condition;
    });
    if (failure) {
        ReportFailure(QStringLiteral("Read_CatalogueNames"), QStringLiteral("载入数据错误！"),
                      *failure, false);
        return false;
    }
    return UseListToComBobox(names, QStringLiteral("StockBase"), QStringLiteral("SBMC"), where,
                             QStringLiteral("SBMC"), QStringLiteral("Distinct SBMC"));
}

bool TCatalogueData::Read_CatalogueModels(QStringList& models, const QString& name) {
    return UseListToComBobox(models, QStringLiteral("StockBase"), QStringLiteral("SBGG"),
                             QStringLiteral(" where SBMC=") + QuotedStr(name),
                             QStringLiteral("SBGG"), QStringLiteral("Distinct SBGG"));
}
