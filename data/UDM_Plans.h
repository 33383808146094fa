#pragma once
// Material plans (材料计划): each project's planned quantity per item with its allowed loss
// rate, the report of plan against what was received and issued, and the question an issue
// beyond plan plus loss asks first.
#include "Decimal.h"
#include "UDM_Session.h"

#include <optional>

class TPlanData : public virtual TDbSession {
public:
    // What an issue beyond plan plus loss is told: the plan, the plan with its loss, the use
    // before the issue and how far the issue goes past plan plus loss.
    struct TOverPlan {
        TDecimal plan, planWithLoss, used, excess;
    };

    // Why the plan as typed cannot be kept ("" when it can): the quantity is a quantity above
    // 0, the loss rate empty (none) or a percentage from 0 to 100.
    static QString PlanProblem(const QString& quantity, const QString& lossRate);
    // plan + plan * lossRate / 100, exactly (a rate the program cannot keep exactly throws
    // EConvertError).
    static TDecimal PlanWithLoss(const TDecimal& plan, const TDecimal& lossRate);

    // Keeps the item's plan in the project: added, or changed when the item has one; logged.
    // Tells stockChanged (the plan report follows the stock). Error text.
    QString Save_MaterialPlan(const QString& projectNo, const QString& itemNo,
                              const QString& quantity, const QString& lossRate,
                              const QString& remark);
    QString Delete_MaterialPlans(const QString& projectNo, const QStringList& itemNos);
    // The project's plan rows (JHXH, SBXH, SBMC, SBGG, SBDW, JHSL, JHSHL, JHBZ), searched or
    // whole; failures are shown and leave the list empty.
    void Read_MaterialPlans(TQuery& list, const QString& projectNo, const TListSearch& search = {});
    // 计划与实际: per planned item the plan, loss rate, plan with loss, received, issued
    // (transfers to other projects are no use), plan left (plan - issued), issued as a percent
    // of the plan (one decimal, cut) and "超计划" where the issued passed plan plus loss.
    // False when the read failed (its message shown).
    bool Read_PlanReport(TQuery& list, const QString& projectNo, const TListSearch& search = {});
    // An issue of `quantity` of the item in the project that takes its use past plan plus
    // loss: the figures to ask with; nothing for items without a plan, issues within it and
    // failed reads (their message shown: the issue itself is not held up by the plan).
    std::optional<TOverPlan> OverPlan(const QString& projectNo, const QString& itemNo,
                                      const TDecimal& quantity);

protected:
    TPlanData() = default;
};
