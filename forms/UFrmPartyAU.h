#pragma once
// One supplier or team: name (required, unique within its kind), contact, phone, remark.
#include "UDM_Parties.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

class TFrmPartyAU : public QDialog {
    Q_OBJECT
public:
    // party.id 0 adds one; otherwise that party is changed.
    TFrmPartyAU(QWidget* owner, TPartyKind kind, const TPartyData::TParty& party);

    void btnsaveClick();

    QLineEdit* EdtMC;
    QLineEdit* EdtLXR;
    QLineEdit* EdtDH;
    QLineEdit* EdtBZ;
    QPushButton* btnsave;
    QPushButton* btnclose;

private:
    TPartyKind m_kind;
    TPartyData::TParty m_party;
};
