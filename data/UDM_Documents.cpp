// Documents: a header in MaterialDocument and its lines as movement rows, each with its price,
// amount and document in MovementCost; written in one transaction through the movement writes.
#include "UDM_Documents.h"

#include "MovementWrites.h"
#include "UDMAttempt.h"
#include "UDM_Costs.h"
#include "UDM_StockAtDate.h"

#include <QDate>
#include <QDateTime>
#include <set>

namespace {

// Per document kind: the code stored in DJLX and used as the number prefix, the display name, and
// whether its lines are StockStorage rows (cost kind 'S') or StockExport rows ('E').
struct KindInfo {
    TDocumentKind kind;
    const char* code;
    const char* name;
    bool storageIn;
};

// Receipts and 退料 add stock; issues and 退货 remove it. Costs' readMoves recognises the codes TL and
// TH to choose the return rules.
const KindInfo kKinds[] = {
    {TDocumentKind::Receipt, "RK", "入库单", true},
    {TDocumentKind::Issue, "LL", "领料单", false},
    {TDocumentKind::TeamReturn, "TL", "退料单", true},
    {TDocumentKind::SupplierReturn, "TH", "退货单", false},
};

// Linear search of kKinds; a kind not in the table falls back to the first entry, the receipt.
const KindInfo& infoOf(TDocumentKind kind) {
    for (const KindInfo& k : kKinds)
        if (k.kind == kind)
            return k;
    return kKinds[0];
}

// Unknown codes give nullopt, which Read_Document turns into an error.
std::optional<TDocumentKind> kindOfCode(const QString& code) {
    for (const KindInfo& k : kKinds)
        if (code == QLatin1String(k.code))
            return k.kind;
    return std::nullopt;
}

// The CBLX value under which a movement's MovementCost row is keyed.
QString costKind(bool storageIn) { return storageIn ? QStringLiteral("S") : QStringLiteral("E"); }

// The next number of the kind in the project that day: RK20261213-001, -002, ...
QString nextNumber(TDbSession& dm, const KindInfo& k, const QString& projectNo, const QString& date) {
    // The date loses its dashes, so the prefix is code + yyyyMMdd + "-". Sorting by length first
    // makes "-1000" rank above "-999". If the last number is "-009", the suffix "009" parses to 9
    // and the next one is "-010".
    const QString prefix = QLatin1String(k.code) + QString(date).remove(QLatin1Char('-')) +
                           QLatin1Char('-');
    TStatement s(dm.ASQLite3DB, QStringLiteral(
        "select DJBH from MaterialDocument where DJHTBH=?1 and substr(DJBH,1,?2)=?3 "
        "order by length(DJBH) desc, DJBH desc limit 1"));
    s.bind(1, projectNo);
    s.bind(2, qint64(prefix.size()));
    s.bind(3, prefix);
    const qint64 last = s.step() ? ParseIntDef(s.qtext(0).mid(prefix.size()), 0) : 0;
    // The suffix is padded to at least three digits; from 1000 on it simply grows longer.
    return prefix + QStringLiteral("%1").arg(last + 1, 3, 10, QLatin1Char('0'));
}

// Documents of a project are numbered one at a time: on a server the project's row is held
// until the commit (movement writes only share it, so they go on).
void lockNumbering(TDbSession& dm, const QString& projectNo) {
    // A local file has nothing to lock here.
    if (!dm.ASQLite3DB.isServer())
        return;
    TStatement s(dm.ASQLite3DB,
                 QStringLiteral("select 1 from ProjectInfo where PIHTBH=?1 for no key update"));
    s.bind(1, projectNo);
    // Stepping runs the select. The row lock is then held until the surrounding transaction ends.
    s.step();
}

// An existing line's movement, item and date. They are used to delete the old line and to widen
// the recost to its items and days.
struct StoredLine {
    qint64 movementNo;
    QString itemNo, date;
};

// The lines a stored document has now.
std::vector<StoredLine> storedLines(TDbSession& dm, qint64 id, bool storageIn) {
    // A document's lines are the movements whose MovementCost row points at it through CBDJXH.
    TStatement s(dm.ASQLite3DB,
                 storageIn ? QStringLiteral("select SSXH, SSJCKXH, SSRKRQ from MovementCost join "
                                            "StockStorage on SSXH=CBJLXH where CBLX='S' and "
                                            "CBDJXH=?1 order by SSXH")
                           : QStringLiteral("select SEXH, SEJCKXH, SECKRQ from MovementCost join "
                                            "StockExport on SEXH=CBJLXH where CBLX='E' and "
                                            "CBDJXH=?1 order by SEXH"));
    s.bind(1, id);
    std::vector<StoredLine> out;
    while (s.step())
        out.push_back({s.int64(0), s.qtext(1), s.qtext(2)});
    return out;
}

// The movement a return line gives back: checked to be of the returned kind, item and project.
qint64 returnedMovement(TDbSession& dm, const TDocument& doc, const TDocumentLine& line) {
    // A 退料 gives back an issue (StockExport, document code LL); a 退货 gives back a receipt
    // (StockStorage, RK). Every table and column below follows from this choice.
    const bool returnsIssue = doc.kind == TDocumentKind::TeamReturn;
    const QString table = returnsIssue ? QStringLiteral("StockExport") : QStringLiteral("StockStorage");
    const QString key = returnsIssue ? QStringLiteral("SEXH") : QStringLiteral("SSXH");
    const QString item = returnsIssue ? QStringLiteral("SEJCKXH") : QStringLiteral("SSJCKXH");
    const QString project = returnsIssue ? QStringLiteral("SEHTBH") : QStringLiteral("SSHTBH");
    const QString qty = returnsIssue ? QStringLiteral("SECKSL") : QStringLiteral("SSRKSL");
    const QString wanted = returnsIssue ? QStringLiteral("LL") : QStringLiteral("RK");
    qint64 no = line.returnsMovement;
    // When the line names no movement but the document names the original document, the original's
    // lowest-numbered movement of the same item is taken.
    if (no == 0 && doc.returnOf != 0) {
        TStatement s(dm.ASQLite3DB,
                     QStringLiteral("select %1 from MovementCost join %2 on %1=CBJLXH where CBLX='%3' "
                                    "and CBDJXH=?1 and %4=?2 order by %1 limit 1")
                         .arg(key, table, costKind(!returnsIssue), item));
        s.bind(1, doc.returnOf);
        s.bind(2, qint64(BareNumber(line.itemNo).toLongLong()));
        if (!s.step())
            throw TAppError(QStringLiteral("原单据中没有该物品"));
        no = s.int64(0);
    }
    if (no == 0)
        return 0; // a return without its document: at the average
    // Reads the returned movement's item, project and quantity, plus the code of its document.
    // That code is null when the movement has no document.
    TStatement s(dm.ASQLite3DB,
                 QStringLiteral("select %1, %2, %3, d.DJLX from %4 left join MovementCost c on "
                                "c.CBLX='%5' and c.CBJLXH=%6 left join MaterialDocument d on "
                                "d.DJXH=c.CBDJXH where %6=?1")
                     .arg(item, project, qty, table, costKind(!returnsIssue), key));
    s.bind(1, no);
    if (!s.step())
        throw TAppError(QStringLiteral("退回的记录（序号 %1）已不存在").arg(no));
    // The item is compared as a bare number, and the project must be the document's.
    if (s.qtext(0) != BareNumber(line.itemNo) || s.qtext(1) != doc.projectNo)
        throw TAppError(QStringLiteral("退回的记录（序号 %1）不是本项目该物品的记录").arg(no));
    // A 退料 gives back an issue, a 退货 a receipt (one of the movement editors too).
    if (!s.isNull(3) && s.qtext(3) != wanted)
        throw TAppError(QStringLiteral("退回的记录（序号 %1）不是%2的记录")
                            .arg(no)
                            .arg(returnsIssue ? QStringLiteral("领料") : QStringLiteral("入库")));
    // No more back than went out (or came in), counting the other returns of it.
    TStatement back(dm.ASQLite3DB,
                    QStringLiteral("select %1 from MovementCost c join %2 on %3=c.CBJLXH where "
                                   "c.CBLX='%4' and c.CBYXH=?1 and (c.CBDJXH is null or c.CBDJXH<>?2)")
                        .arg(returnsIssue ? QStringLiteral("SSRKSL") : QStringLiteral("SECKSL"),
                             returnsIssue ? QStringLiteral("StockStorage") : QStringLiteral("StockExport"),
                             returnsIssue ? QStringLiteral("SSXH") : QStringLiteral("SEXH"),
                             costKind(returnsIssue)));
    // Adds up the quantities of other return movements pointing at this one through CBYXH, leaving
    // out this document's own lines, which are being rewritten. Example: an issue of 10 with 4
    // already returned elsewhere refuses a line of 7, because 4 + 7 = 11 > 10.
    back.bind(1, no);
    back.bind(2, doc.id);
    TDecimal returned = TDecimal::parse(line.quantity);
    while (back.step())
        returned += TDecimal::parseStored(back.qtext(0));
    const TDecimal original = TDecimal::parseStored(s.qtext(2));
    if (returned > original)
        throw TAppError(QStringLiteral("退回数量超过原记录的数量 %1").arg(original.toString()));
    return no;
}

// Runs before anything is written. Line numbers in its messages count from 1. Only receipts and 退货
// have their price checked, since only they use it.
void requireDocument(const TDocument& doc) {
    if (TrimText(doc.projectNo).isEmpty())
        throw TAppError(QStringLiteral("没有当前使用项目，请先在项目管理中选择项目"));
    if (!QDate::fromString(doc.date, QStringLiteral("yyyy-MM-dd")).isValid())
        throw TAppError(QStringLiteral("日期“%1”无效").arg(doc.date));
    if (doc.lines.empty())
        throw TAppError(QStringLiteral("单据没有任何明细行"));
    const bool priced = doc.kind == TDocumentKind::Receipt || doc.kind == TDocumentKind::SupplierReturn;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const TDocumentLine& line = doc.lines[i];
        const auto lineError = [&](const QString& text) {
            return TAppError(QStringLiteral("第%1行：").arg(i + 1) + text);
        };
        if (TrimText(line.itemNo).isEmpty())
            throw lineError(QStringLiteral("没有选择物品"));
        if (const QString p = QuantityProblem(line.quantity); !p.isEmpty())
            throw lineError(QStringLiteral("“%1”%2").arg(line.quantity, p));
        if (priced) {
            if (const QString p = Costs::PriceProblem(line.unitPrice); !p.isEmpty())
                throw lineError(QStringLiteral("“%1”%2").arg(line.unitPrice, p));
        }
    }
}

// Deletes and inserts of a stored document's lines: old ones removed, then the document's
// own lines written through the movement writes with their costs' inputs.
void writeLines(TDbSession& dm, TDocument& doc, qint64 id, const std::vector<StoredLine>& old) {
    // Old lines are removed together with their MovementCost rows. New lines get a movement
    // through MovementWrites and a cost row holding document, price and returned movement. The
    // amount is left for the recost to fill in.
    const KindInfo& k = infoOf(doc.kind);
    const bool in = k.storageIn;
    const auto dropOld = [&] {
        for (const StoredLine& line : old) {
            MovementWrites::Delete(dm, in, QString::number(line.movementNo));
            TStatement s(dm.ASQLite3DB,
                         QStringLiteral("delete from MovementCost where CBLX=?1 and CBJLXH=?2"));
            s.bind(1, costKind(in));
            s.bind(2, line.movementNo);
            s.step();
        }
    };
    // Lower the stock last: an issue's old lines go before its new ones are checked, a
    // receipt's new lines come in before the old ones leave.
    if (!in)
        dropOld();
    // Receipts and 退货 name the supplier, issues and 退料 the team. Trimming the remark drops the
    // trailing space when the party is empty.
    const QString party = in && doc.kind == TDocumentKind::Receipt ? doc.supplier
                          : doc.kind == TDocumentKind::SupplierReturn ? doc.supplier
                                                                       : doc.team;
    const QString remark = TrimText(QLatin1String(k.name) + doc.number + QLatin1Char(' ') + party);
    TStatement cost(dm.ASQLite3DB, QStringLiteral(
        "insert into MovementCost(CBLX,CBJLXH,CBDJXH,CBDJ,CBYXH) values(?1,?2,?3,?4,?5)"));
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        TDocumentLine& line = doc.lines[i];
        try {
            // The returned movement is checked before this line's movement is written, so a bad
            // return leaves nothing half inserted in this round.
            const qint64 returns = doc.kind == TDocumentKind::TeamReturn ||
                                           doc.kind == TDocumentKind::SupplierReturn
                                       ? returnedMovement(dm, doc, line)
                                       : 0;
            // The new movement number is kept in the line; Save_Document reads the line's amount
            // back by it.
            line.movementNo = MovementWrites::Insert(dm, in, line.itemNo, TrimText(line.quantity),
                                                     doc.date, doc.projectNo, remark);
            cost.reset();
            cost.bind(1, costKind(in));
            cost.bind(2, line.movementNo);
            cost.bind(3, id);
            // Issues and 退料 go at what the material cost: a price shown beside them is no input.
            const bool priced = doc.kind == TDocumentKind::Receipt || doc.kind == TDocumentKind::SupplierReturn;
            const QString price = priced ? TrimText(line.unitPrice) : QString();
            if (price.isEmpty())
                cost.bindNull(4);
            else
                cost.bind(4, TDecimal::parse(price).toString());
            if (returns)
                cost.bind(5, returns);
            else
                cost.bindNull(5);
            cost.step();
        } catch (const TAppError& e) {
            throw TAppError(QStringLiteral("第%1行：").arg(i + 1) + e.text());
        }
    }
    if (in)
        dropOld();
}

} // namespace

QString DocumentKindCode(TDocumentKind kind) { return QLatin1String(infoOf(kind).code); }
QString DocumentKindName(TDocumentKind kind) { return QString::fromUtf8(infoOf(kind).name); }
bool DocumentKindIsStorageIn(TDocumentKind kind) { return infoOf(kind).storageIn; }

// Validates the document, locks numbering, then checks an edited document's kind and project and
// refuses edits once another document returns its lines. It writes the header, replaces the lines
// and recosts every old and new item from the earliest affected day. Finally it reads back the
// amounts and logs.
bool TDocumentData::Save_Document(TDocument& doc) {
    const QString operation = QStringLiteral("Save_Document");
    if (!Refused(TRight::Movements, operation).isEmpty())
        return false;
    // Work happens on a copy, so the caller's document changes only after a successful commit.
    TDocument saved = doc;
    const KindInfo& k = infoOf(doc.kind);
    const QString error = InTransaction(operation, DocumentKindName(doc.kind) + QStringLiteral("保存失败！"), [&] {
        saved = doc; // a second round starts from what the caller gave
        requireDocument(saved);
        // The lock comes before nextNumber, so two saves in one project cannot pick the same
        // number.
        lockNumbering(*this, saved.projectNo);
        std::vector<StoredLine> old;
        QString before;
        // For an edit this drops to the earliest old line's day. A document moved from day 5 to
        // day 9 therefore recosts from day 5, where its old lines left the stock.
        QString fromDay = StockDay(saved.date);
        if (saved.id != 0) {
            TStatement s(ASQLite3DB, QStringLiteral(
                "select DJLX, DJHTBH, DJBH from MaterialDocument where DJXH=?1"));
            s.bind(1, saved.id);
            if (!s.step())
                throw TAppError(QStringLiteral("该单据已不存在"));
            if (s.qtext(0) != QLatin1String(k.code) || s.qtext(1) != saved.projectNo)
                throw TAppError(QStringLiteral("单据的类型和项目不能更改"));
            saved.number = s.qtext(2);
            old = storedLines(*this, saved.id, k.storageIn);
            // Lines another document gives back keep their numbers: such a document stays.
            TStatement r(ASQLite3DB, QStringLiteral(
                "select 1 from MovementCost c join MovementCost o on o.CBLX=?2 and "
                "o.CBJLXH=c.CBYXH where o.CBDJXH=?1 and (c.CBDJXH is null or c.CBDJXH<>?1)"));
            r.bind(1, saved.id);
            r.bind(2, costKind(k.storageIn));
            if (r.step())
                throw TAppError(QStringLiteral("该单据已有退料或退货单据，不能修改"));
            // An empty before marks a new document, so the log says 添加 rather than 修改.
            before = RowText(QStringLiteral("MaterialDocument"), QStringLiteral("DJXH=%1").arg(saved.id));
            for (const StoredLine& line : old)
                fromDay = std::min(fromDay, StockDay(line.date));
        } else {
            saved.number = nextNumber(*this, k, saved.projectNo, saved.date);
        }
        // An update also matches kind, number and project, and binds ?13 only for an edit.
        TStatement h(ASQLite3DB,
                     saved.id == 0
                         ? QStringLiteral("insert into MaterialDocument(DJLX,DJBH,DJHTBH,DJRQ,DJGYS,"
                                          "DJSHDH,DJSHR,DJLLDW,DJLLR,DJSYBW,DJBZ,DJYDJXH) values("
                                          "?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)")
                         : QStringLiteral("update MaterialDocument set DJRQ=?4,DJGYS=?5,DJSHDH=?6,"
                                          "DJSHR=?7,DJLLDW=?8,DJLLR=?9,DJSYBW=?10,DJBZ=?11,DJYDJXH=?12 "
                                          "where DJXH=?13 and DJLX=?1 and DJBH=?2 and DJHTBH=?3"));
        h.bind(1, QString::fromLatin1(k.code));
        h.bind(2, saved.number);
        h.bind(3, saved.projectNo);
        h.bind(4, saved.date);
        // Parameters 5 to 11 take the seven trimmed texts in the order of the columns DJGYS to
        // DJBZ.
        int index = 5;
        for (const QString* v : {&saved.supplier, &saved.deliveryNote, &saved.deliveredBy, &saved.team,
                                 &saved.takenBy, &saved.placeOfUse, &saved.remark})
            h.bind(index++, TrimText(*v));
        if (saved.returnOf)
            h.bind(12, saved.returnOf);
        else
            h.bindNull(12);
        if (saved.id != 0)
            h.bind(13, saved.id);
        h.step();
        if (saved.id == 0)
            saved.id = ASQLite3DB.lastInsertId();
        writeLines(*this, saved, saved.id, old);
        // The items of the old lines are included, so an item dropped from the document is
        // recosted too. The set visits each item once.
        std::set<QString> items;
        for (const TDocumentLine& line : saved.lines)
            items.insert(BareNumber(line.itemNo));
        for (const StoredLine& line : old)
            items.insert(line.itemNo);
        for (const QString& item : items)
            Costs::Recost(*this, saved.projectNo, item, fromDay);
        // The amounts as the walk left them.
        TStatement a(ASQLite3DB, QStringLiteral("select CBJE from MovementCost where CBLX=?1 and CBJLXH=?2"));
        // A line whose movement has no cost row gets an empty amount.
        for (TDocumentLine& line : saved.lines) {
            a.reset();
            a.bind(1, costKind(k.storageIn));
            a.bind(2, line.movementNo);
            line.amount = a.step() ? a.qtext(0) : QString();
        }
        LogOperation(DocumentKindName(saved.kind) + (before.isEmpty() ? QStringLiteral("添加") : QStringLiteral("修改")),
                     saved.projectNo, saved.number, before,
                     RowText(QStringLiteral("MaterialDocument"), QStringLiteral("DJXH=%1").arg(saved.id)));
    });
    if (!error.isEmpty())
        return false;
    // The caller receives the new id, number, movement numbers and amounts.
    doc = saved;
    emit Notifier.stockChanged(doc.projectNo);
    return true;
}

// Returns false, after a report, both when the read fails and when the id has no row. An unknown
// kind code throws and is reported as a failure.
bool TDocumentData::Read_Document(qint64 id, TDocument& out) {
    bool found = false;
    const auto failure = attempt([&] {
        TStatement h(ASQLite3DB, QStringLiteral(
            "select DJLX,DJBH,DJHTBH,DJRQ,DJGYS,DJSHDH,DJSHR,DJLLDW,DJLLR,DJSYBW,DJBZ,DJYDJXH,DJDYSJ "
            "from MaterialDocument where DJXH=?1"));
        h.bind(1, id);
        if (!h.step())
            return;
        const auto kind = kindOfCode(h.qtext(0));
        if (!kind)
            throw TAppError(QStringLiteral("单据类型“%1”无效").arg(h.qtext(0)));
        TDocument d;
        d.id = id;
        d.kind = *kind;
        d.number = h.qtext(1);
        d.projectNo = h.qtext(2);
        d.date = h.qtext(3);
        QString* fields[] = {&d.supplier, &d.deliveryNote, &d.deliveredBy, &d.team,
                             &d.takenBy, &d.placeOfUse, &d.remark};
        // Columns 4 to 10 fill the seven text fields in the order Save_Document binds them.
        for (int i = 0; i < 7; ++i)
            *fields[i] = h.isNull(4 + i) ? QString() : h.qtext(4 + i);
        d.returnOf = h.isNull(11) ? 0 : h.int64(11);
        d.printedAt = h.isNull(12) ? QString() : h.qtext(12);
        const bool in = infoOf(d.kind).storageIn;
        TStatement l(ASQLite3DB,
                     in ? QStringLiteral("select SSXH, SSJCKXH, SSRKSL, CBDJ, CBJE, CBYXH from "
                                         "MovementCost join StockStorage on SSXH=CBJLXH where "
                                         "CBLX='S' and CBDJXH=?1 order by SSXH")
                        : QStringLiteral("select SEXH, SEJCKXH, SECKSL, CBDJ, CBJE, CBYXH from "
                                         "MovementCost join StockExport on SEXH=CBJLXH where "
                                         "CBLX='E' and CBDJXH=?1 order by SEXH"));
        l.bind(1, id);
        while (l.step()) {
            TDocumentLine line;
            line.movementNo = l.int64(0);
            line.itemNo = l.qtext(1);
            line.quantity = l.qtext(2);
            line.unitPrice = l.isNull(3) ? QString() : l.qtext(3);
            line.amount = l.isNull(4) ? QString() : l.qtext(4);
            line.returnsMovement = l.isNull(5) ? 0 : l.int64(5);
            d.lines.push_back(line);
        }
        out = std::move(d);
        found = true;
    });
    if (failure)
        ReportFailure(QStringLiteral("Read_Document"), QStringLiteral("单据读取失败！"), *failure);
    else if (!found)
        ReportFailure(QStringLiteral("Read_Document"), QStringLiteral("单据读取失败！"),
                      QStringLiteral("该单据已不存在"));
    return !failure && found;
}

// Gives 0 when the movement belongs to no document and nullopt only when the read fails.
std::optional<qint64> TDocumentData::Read_DocumentOf(bool storageIn, qint64 movementNo) {
    qint64 id = 0;
    const auto failure = attempt([&] {
        TStatement s(ASQLite3DB, QStringLiteral(
            "select CBDJXH from MovementCost where CBLX=?1 and CBJLXH=?2 and CBDJXH is not null"));
        s.bind(1, costKind(storageIn));
        s.bind(2, movementNo);
        if (s.step())
            id = s.int64(0);
    });
    if (failure) {
        ReportFailure(QStringLiteral("Read_DocumentOf"), QStringLiteral("读取数据错误！"), *failure);
        return std::nullopt;
    }
    return id;
}

// Only the first print is recorded, because the update needs DJDYSJ to be null. The log entry is
// written only when a row changed. A repeat print or an unknown id still returns true.
bool TDocumentData::Mark_DocumentPrinted(qint64 id) {
    const QString error = InTransaction(QStringLiteral("Mark_DocumentPrinted"), QStringLiteral("单据打印记录失败！"), [&] {
        TStatement s(ASQLite3DB, QStringLiteral(
            "update MaterialDocument set DJDYSJ=?1 where DJXH=?2 and DJDYSJ is null"));
        s.bind(1, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        s.bind(2, id);
        s.step();
        if (ASQLite3DB.changes() > 0)
            LogOperation(QStringLiteral("单据打印"), ReadFieldValue(QStringLiteral("MaterialDocument"), QStringLiteral("DJHTBH"), QStringLiteral(" where DJXH=%1").arg(id)),
                         QString::number(id), QString(),
                         RowText(QStringLiteral("MaterialDocument"), QStringLiteral("DJXH=%1").arg(id)));
    });
    return error.isEmpty();
}

// The average after the movements of that day. It is nullopt both on a failure (which is reported)
// and when the stock there is zero or negative.
std::optional<TDecimal> TDocumentData::Read_AverageCost(const QString& projectNo,
                                                        const QString& itemNo, const QString& date) {
    std::optional<TDecimal> average;
    const auto failure = attempt([&] {
        average = Costs::ValueAt(*this, projectNo, itemNo, date).average();
    });
    if (failure) {
        ReportFailure(QStringLiteral("Read_AverageCost"), QStringLiteral("读取数据错误！"), *failure);
        return std::nullopt;
    }
    return average;
}

// Sets or clears one receipt's unit price, then recosts the item from that receipt's day inside
// the same transaction.
bool TDocumentData::Set_ReceiptPrice(qint64 storageNo, const QString& unitPrice) {
    const QString operation = QStringLiteral("Set_ReceiptPrice");
    if (!Refused(TRight::Movements, operation).isEmpty())
        return false;
    QString projectNo;
    const QString error = InTransaction(operation, QStringLiteral("入库单价保存失败！"), [&] {
        const QString price = TrimText(unitPrice);
        if (const QString p = Costs::PriceProblem(price); !p.isEmpty())
            throw TAppError(QStringLiteral("“%1”%2").arg(price, p));
        TStatement s(ASQLite3DB, QStringLiteral(
            "select SSHTBH, SSJCKXH, SSRKRQ, d.DJLX, t.DBSEXH from StockStorage "
            "left join MovementCost c on c.CBLX='S' and c.CBJLXH=SSXH "
            "left join MaterialDocument d on d.DJXH=c.CBDJXH "
            "left join StockTransfer t on t.DBSSXH=SSXH where SSXH=?1"));
        s.bind(1, storageNo);
        if (!s.step())
            throw TAppError(QStringLiteral("序号为 %1 的记录已不存在").arg(storageNo));
        projectNo = s.qtext(0);
        const QString itemNo = s.qtext(1), date = s.qtext(2);
        // Their cost is what the material left with, never a price.
        if (!s.isNull(4) || s.qtext(3) == QLatin1String("TL"))
            throw TAppError(QStringLiteral("调入和退料记录的成本由系统计算，不能填写单价"));
        const QString before = RowText(QStringLiteral("MovementCost"),
                                       QStringLiteral("CBLX='S' and CBJLXH=%1").arg(storageNo));
        TStatement u(ASQLite3DB, QStringLiteral(
            "insert into MovementCost(CBLX,CBJLXH,CBDJ) values('S',?1,?2) on conflict(CBLX,CBJLXH) "
            "do update set CBDJ=excluded.CBDJ"));
        u.bind(1, storageNo);
        // An empty price stores null, so the walk treats the receipt as unpriced, at 0, unless it
        // is a count adjustment.
        if (price.isEmpty())
            u.bindNull(2);
        else
            u.bind(2, TDecimal::parse(price).toString());
        u.step();
        // Recost turns the stored date into a stock day before walking.
        Costs::Recost(*this, projectNo, itemNo, date);
        LogOperation(QStringLiteral("入库单价修改"), projectNo, QString::number(storageNo), before,
                     RowText(QStringLiteral("MovementCost"),
                             QStringLiteral("CBLX='S' and CBJLXH=%1").arg(storageNo)));
    });
    if (!error.isEmpty())
        return false;
    emit Notifier.stockChanged(projectNo);
    return true;
}
