#pragma once
// The list of suppliers (供应商) or of teams and receiving units (领料班组/单位): one window for
// either kind, search by name (pinyin too), contact or phone, add, change, delete, export.
#include "UDM_Parties.h"
#include "UFrmListBase.h"

class TFrmParties : public TFrmListBase {
    Q_OBJECT
public:
    TFrmParties(TPartyKind kind, QWidget* owner = nullptr);

    void BtnAddClick() override;
    void BtnEditClick() override;
    void BtnDelClick() override;

    TPartyKind kind() const { return m_kind; }

protected:
    void readList(const TListSearch& search) override;

private:
    void edit(qint64 id);
    TPartyKind m_kind;
};
