// Material plans: quantities and loss rates kept as exact decimal text; the report and the
// over-plan question add and compare them as exact decimals, never as the engine's numbers.
#include "UDM_Plans.h"

#include "MaintenanceStmt.h"
#include "SqlDialect.h"
#include "UDMAttempt.h"

#include <unordered_map>
#include <vector>

namespace {

using Maintenance::detail::QuantityAt;

// A NULL column reads as an empty string, which rateOf then treats as no rate.
QString textAt(const TStatement& s, int column) {
    return s.isNull(column) ? QString() : s.qtext(column);
}

// A stored loss rate: none is 0.
TDecimal rateOf(const QString& text) {
    // Blank stored text means no loss rate and gives TDecimal(), which is zero. Anything else is
    // parsed as stored text.
    return TrimText(text).isEmpty() ? TDecimal() : TDecimal::parseStored(text);
}

// A decimal's digits as a whole number and how many of them follow the point.
std::pair<TDecimalUnits, int> digitsOf(const TDecimal& value) {
    // Works on the decimal's text. For -1.25 the point is at 2 and the digits are -125; the minus
    // is skipped while summing and put back by the startsWith test. The result is (-125, 2).
    const QString text = value.toString();
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString digits = point < 0 ? text : QString(text).remove(point, 1);
    TDecimalUnits n = 0;
    for (const QChar c : digits) {
        if (!c.isDigit())
            continue;
        // Each step multiplies by 10 with an overflow check, so a value with more digits than
        // TDecimalUnits can hold throws EConvertError instead of wrapping around.
        if (__builtin_mul_overflow(n, 10, &n))
            throw EConvertError(QStringLiteral("数值超出可计算的范围"));
        n += c.digitValue();
    }
    return {digits.startsWith(QLatin1Char('-')) ? -n : n, point < 0 ? 0 : int(text.size() - point - 1)};
}

// The export-outs of the project that are use: a transfer's export-out moves the material to
// another project, where it is received and used against that project's plan.
const char* const kUsedExports =
    "from StockExport E where E.SEHTBH=?1 and not exists (select 1 from StockTransfer T "
    "where T.DBSEXH=E.SEXH)";

// Sums the project's issued quantity of one item (all planned items when item is 0).
std::unordered_map<qint64, TDecimal> issuedOf(TConnection& db, const QString& projectNo, qint64 item) {
    // ?1 is used in the subquery too, so one binding of projectNo serves both places. With item 0,
    // only ?1 is bound.
    TStatement s(db, QStringLiteral("select E.SEJCKXH, E.SECKSL ") + QLatin1String(kUsedExports) +
                         (item ? QStringLiteral(" and E.SEJCKXH=?2")
                               : QStringLiteral(" and E.SEJCKXH in (select JHJCKXH from "
                                                "MaterialPlan where JHHTBH=?1)")));
    s.bind(1, projectNo);
    if (item)
        s.bind(2, item);
    std::unordered_map<qint64, TDecimal> sums;
    // Each export row adds to its item's sum. operator[] starts an unseen item at TDecimal(), so
    // items with no exports are absent from the map, not stored as zero.
    while (s.step())
        sums[s.int64(0)] += QuantityAt(s, 1);
    return sums;
}

} // namespace

// Checks in order and returns the first problem: a missing quantity, then a bad quantity, then the
// rate. A blank rate is accepted as no loss.
QString TPlanData::PlanProblem(const QString& quantity, const QString& lossRate) {
    const QString q = TrimText(quantity);
    if (q.isEmpty())
        return QStringLiteral("请输入计划数量！");
    if (const QString problem = QuantityProblem(q); !problem.isEmpty())
        return QStringLiteral("计划数量“%1”%2！").arg(q, problem);
    const QString r = TrimText(lossRate);
    if (r.isEmpty())
        return QString();
    try {
        const TDecimal rate = TDecimal::parse(r);
        // A parse failure, text that fails OnlyDigitsAndPoints, a rate above 100, and more
        // significant digits than kStoredDigits all end in the same catch. Each gets the one range
        // message.
        if (!OnlyDigitsAndPoints(r) || rate > TDecimal::parse(QStringLiteral("100")) ||
            rate.significantDigits() > TDecimal::kStoredDigits)
            throw EConvertError(r);
    } catch (const EConvertError&) {
        return QStringLiteral("损耗率“%1”应为0到100之间的百分数！").arg(r);
    }
    return QString();
}

TDecimal TPlanData::PlanWithLoss(const TDecimal& plan, const TDecimal& lossRate) {
    // Multiplies the two as whole numbers and places the point by hand, so nothing passes through
    // floating point. Example: plan 10.5 and rate 3 give (105, 1) and (3, 0). The product is 315
    // and the scale is 1+0+2 = 3. The digits 315 are padded to 0315, the point goes before the
    // last three to give 0.315, and the result is 10.815.
    const auto [p, ps] = digitsOf(plan);
    const auto [r, rs] = digitsOf(lossRate);
    TDecimalUnits product = 0;
    if (__builtin_mul_overflow(p, r, &product))
        throw EConvertError(QStringLiteral("数值超出可计算的范围"));
    // The product has ps + rs decimals; the percent two more.
    const int scale = ps + rs + 2;
    QString digits;
    const bool negative = product < 0;
    // A zero product, as from no rate, builds no digits here. The padding below then gives zeros
    // only, for example 0.000 at scale 3, so the loss adds zero.
    for (TDecimalUnits n = negative ? -product : product; n > 0; n /= 10)
        digits.prepend(QChar(u'0' + int(n % 10)));
    digits = digits.rightJustified(scale + 1, QLatin1Char('0'));
    digits.insert(digits.size() - scale, QLatin1Char('.'));
    return plan + TDecimal::parseStored((negative ? QStringLiteral("-") : QString()) + digits);
}

QString TPlanData::Save_MaterialPlan(const QString& projectNo, const QString& itemNo,
                                     const QString& quantity, const QString& lossRate,
                                     const QString& remark) {
    if (const QString refused = Refused(TRight::Plans, QStringLiteral("Save_MaterialPlan"));
        !refused.isEmpty())
        return refused;
    const QString error = InTransaction(QStringLiteral("Save_MaterialPlan"), QStringLiteral("材料计划保存失败！"), [&] {
        // PlanProblem runs again inside the transaction, so a caller that skipped the check cannot
        // store bad text.
        if (const QString problem = PlanProblem(quantity, lossRate); !problem.isEmpty())
            throw TAppError(problem);
        // Text that toLongLong cannot parse gives 0. That key is then judged by the StockBase
        // check below like any other.
        const qint64 item = BareNumber(itemNo).toLongLong();
        TStatement known(ASQLite3DB, QStringLiteral("select count(*) from StockBase where SBXH=?1"));
        known.bind(1, item);
        if (!known.step() || known.int64(0) == 0)
            throw TAppError(QStringLiteral("序号为 %1 的物品不在基础库中").arg(itemNo));
        // Kept in their shortest exact form, as the limits are: "10.50" and "10.5" are one plan.
        const QString planned = TDecimal::parse(TrimText(quantity)).toString();
        const QString rate = TrimText(lossRate).isEmpty() ? QString() : TDecimal::parse(TrimText(lossRate)).toString();
        // The same where text serves both RowText reads, so before and after describe the one row
        // the upsert touches.
        const QString where = QStringLiteral("JHHTBH=%1 and JHJCKXH=%2").arg(QuotedStr(projectNo)).arg(item);
        const QString before = RowText(QStringLiteral("MaterialPlan"), where);
        TStatement keep(ASQLite3DB,
                        QStringLiteral("insert into MaterialPlan(JHHTBH,JHJCKXH,JHSL,JHSHL,JHBZ) "
                                       "values(?1,?2,?3,?4,?5) on conflict (JHHTBH,JHJCKXH) do "
                                       "update set JHSL=excluded.JHSL, JHSHL=excluded.JHSHL, "
                                       "JHBZ=excluded.JHBZ"));
        keep.bind(1, projectNo);
        keep.bind(2, item);
        keep.bind(3, planned);
        // A blank rate is stored as NULL. textAt and rateOf read that back as zero.
        if (rate.isEmpty())
            keep.bindNull(4);
        else
            keep.bind(4, rate);
        keep.bind(5, TrimText(remark));
        keep.step();
        // An empty before text picks the add wording; a plan already there picks the change
        // wording.
        LogOperation(before.isEmpty() ? QStringLiteral("材料计划添加") : QStringLiteral("材料计划修改"),
                     projectNo, QString::number(item), before,
                     RowText(QStringLiteral("MaterialPlan"), where));
    });
    if (error.isEmpty())
        emit Notifier.stockChanged(projectNo);
    return error;
}

QString TPlanData::Delete_MaterialPlans(const QString& projectNo, const QStringList& itemNos) {
    if (const QString refused = Refused(TRight::Plans, QStringLiteral("Delete_MaterialPlans"));
        !refused.isEmpty())
        return refused;
    const QString error = InTransaction(QStringLiteral("Delete_MaterialPlans"), QStringLiteral("材料计划删除失败！"), [&] {
        // Prepared once and reset for each item. Each item's row text is read just before its own
        // delete, so the log gets one entry per item.
        TStatement drop(ASQLite3DB,
                        QStringLiteral("delete from MaterialPlan where JHHTBH=?1 and JHJCKXH=?2"));
        for (const QString& itemNo : itemNos) {
            const qint64 item = BareNumber(itemNo).toLongLong();
            const QString before = RowText(QStringLiteral("MaterialPlan"),
                                           QStringLiteral("JHHTBH=%1 and JHJCKXH=%2").arg(QuotedStr(projectNo)).arg(item));
            drop.reset();
            drop.bind(1, projectNo);
            drop.bind(2, item);
            drop.step();
            LogOperation(QStringLiteral("材料计划删除"), projectNo, QString::number(item), before, QString());
        }
    });
    if (error.isEmpty())
        emit Notifier.stockChanged(projectNo);
    return error;
}

void TPlanData::Read_MaterialPlans(TQuery& list, const QString& projectNo, const TListSearch& search) {
    const auto failure = attempt([&] {
        const QString condition = SearchCondition(search);
        list.setSQL(QStringLiteral("select P.JHXH, P.JHJCKXH as SBXH, B.SBMC, B.SBGG, B.SBDW, P.JHSL, "
                                   "P.JHSHL, P.JHBZ from MaterialPlan P left join StockBase B on "
                                   "B.SBXH=P.JHJCKXH where P.JHHTBH=") +
                    QuotedStr(projectNo) +
                    (condition.isEmpty() ? QString() : QStringLiteral(" and ") + condition) +
                    QStringLiteral(" order by P.JHXH"));
        list.Open();
    });
    // On failure the list is closed, so it shows no rows rather than a half-opened query.
    if (failure) {
        list.Close();
        ReportFailure(QStringLiteral("Read_MaterialPlans"), QStringLiteral("材料计划读取数据错误！"), *failure);
    }
}

bool TPlanData::Read_PlanReport(TQuery& list, const QString& projectNo, const TListSearch& search) {
    const auto failure = attempt([&] {
        // Closed before anything else, so a failure anywhere below leaves the list closed.
        list.Close();
        TConnection& db = ASQLite3DB;
        const QString condition = SearchCondition(search);
        struct PlanRow {
            qint64 item;
            QString name, model, unit, remark;
            TDecimal plan, rate;
        };
        std::vector<PlanRow> plans;
        TStatement p(db, QStringLiteral("select P.JHJCKXH, B.SBMC, B.SBGG, B.SBDW, P.JHSL, P.JHSHL, "
                                        "P.JHBZ from MaterialPlan P left join StockBase B on "
                                        "B.SBXH=P.JHJCKXH where P.JHHTBH=?1") +
                             (condition.isEmpty() ? QString() : QStringLiteral(" and ") + condition) +
                             QStringLiteral(" order by P.JHXH"));
        p.bind(1, projectNo);
        // Plans are read into memory first, in JHXH order. The sums are then looked up per item
        // rather than joined, so each stock table is scanned once.
        while (p.step())
            plans.push_back({p.int64(0), textAt(p, 1), textAt(p, 2), textAt(p, 3), textAt(p, 6),
                             QuantityAt(p, 4), rateOf(textAt(p, 5))});
        // Received and issued of the planned items in one pass each over the project's rows.
        std::unordered_map<qint64, TDecimal> received;
        std::unordered_map<qint64, TDecimal> issued;
        // With no plan rows both sums are skipped, and the report opens with its fields and no
        // rows.
        if (!plans.empty()) {
            TStatement in(db, QStringLiteral("select SSJCKXH, SSRKSL from StockStorage where SSHTBH=?1 "
                                             "and SSJCKXH in (select JHJCKXH from MaterialPlan "
                                             "where JHHTBH=?1)"));
            // ?1 appears twice in the text and is bound once.
            in.bind(1, projectNo);
            while (in.step())
                received[in.int64(0)] += QuantityAt(in, 1);
            issued = issuedOf(db, projectNo, 0);
        }
        constexpr auto field = &FieldDef::Computed;
        // There are thirteen fields. The loop below appends exactly thirteen cells per plan, in
        // this same order, so a field added here needs its cell at the same position.
        std::vector<FieldDef> fields{
            field("SBXH", "INTEGER", FieldType::Integer), field("SBMC", "TEXT", FieldType::Text),
            field("SBGG", "TEXT", FieldType::Text),       field("SBDW", "TEXT", FieldType::Text),
            field("JHSL", "REAL", FieldType::Float),      field("JHSHL", "REAL", FieldType::Float),
            field("JHHSH", "REAL", FieldType::Float),     field("RKL", "REAL", FieldType::Float),
            field("CKL", "REAL", FieldType::Float),       field("JHSY", "REAL", FieldType::Float),
            field("SYBL", "REAL", FieldType::Float),      field("CJH", "TEXT", FieldType::Text),
            field("JHBZ", "TEXT", FieldType::Text)};
        TCellStore cells = list.TakeCells();
        // The double is for the cell only. Every sum, subtraction and comparison is done on
        // TDecimal before this conversion.
        const auto quantity = [](const TDecimal& value) { return QVariant(value.storedDouble()); };
        // An item with nothing received or issued gets TDecimal(), zero, rather than an empty
        // cell.
        const auto sumOf = [](const std::unordered_map<qint64, TDecimal>& sums, qint64 item) {
            const auto found = sums.find(item);
            return found == sums.end() ? TDecimal() : found->second;
        };
        for (const PlanRow& row : plans) {
            const TDecimal withLoss = PlanWithLoss(row.plan, row.rate);
            const TDecimal out = sumOf(issued, row.item);
            cells.emplace_back(row.item);
            cells.emplace_back(row.name);
            cells.emplace_back(row.model);
            cells.emplace_back(row.unit);
            cells.emplace_back(quantity(row.plan));
            cells.emplace_back(quantity(row.rate));
            cells.emplace_back(quantity(withLoss));
            cells.emplace_back(quantity(sumOf(received, row.item)));
            cells.emplace_back(quantity(out));
            // The plan left goes below zero when more was issued than planned.
            cells.emplace_back(quantity(row.plan - out));
            // One decimal, cut: 99.96% of the plan is not yet 100%.
            if (row.plan.isZero() || out.isNegative())
                cells.emplace_back(QVariant());
            else
                cells.emplace_back(quantity(
                    TDecimal::parse(QString::number(out.wholeTimes(1000, row.plan))).dividedBy(10, 1)));
            // Compares exact decimals. Issued exactly equal to the plan with loss is still within
            // plan; only strictly more is marked.
            cells.emplace_back(out > withLoss ? QStringLiteral("超计划") : QString());
            cells.emplace_back(row.remark);
        }
        list.OpenRows(std::move(fields), std::move(cells));
    });
    if (failure) {
        ReportFailure(QStringLiteral("Read_PlanReport"), QStringLiteral("计划与实际读取数据错误！"), *failure);
        return false;
    }
    return true;
}

std::optional<TPlanData::TOverPlan> TPlanData::OverPlan(const QString& projectNo, const QString& itemNo,
                                                        const TDecimal& quantity) {
    std::optional<TOverPlan> over;
    const auto failure = attempt([&] {
        // A file whose schema additions failed has no plans: nothing to ask about.
        if (!Dialect::HasTable(ASQLite3DB, QStringLiteral("MaterialPlan")))
            return;
        const qint64 item = BareNumber(itemNo).toLongLong();
        TStatement s(ASQLite3DB, QStringLiteral("select JHSL, JHSHL from MaterialPlan where "
                                                "JHHTBH=?1 and JHJCKXH=?2"));
        s.bind(1, projectNo);
        s.bind(2, item);
        // An item with no plan row in this project returns with over empty, so issues of unplanned
        // items are never questioned.
        if (!s.step())
            return;
        TOverPlan figures;
        figures.plan = QuantityAt(s, 0);
        figures.planWithLoss = PlanWithLoss(figures.plan, rateOf(textAt(s, 1)));
        // operator[] yields zero when the item has no counted exports, so a first issue is
        // compared on its quantity alone.
        figures.used = issuedOf(ASQLite3DB, projectNo, item)[item];
        const TDecimal after = figures.used + quantity;
        // Strictly greater. Example: plan 10 and rate 5 give a plan with loss of 10.5. With 9
        // used, an issue of 2 makes 11 and an excess of 0.5. An issue of 1.5 reaches exactly 10.5
        // and asks nothing.
        if (after > figures.planWithLoss) {
            figures.excess = after - figures.planWithLoss;
            over = figures;
        }
    });
    if (failure)
        ReportFailure(QStringLiteral("OverPlan"), QStringLiteral("材料计划读取数据错误！"), *failure);
    return over;
}
