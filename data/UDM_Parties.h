#pragma once
// Suppliers (供应商) and teams or receiving units (领料班组/单位): the lists the document
// editors offer. Documents keep the party's name as text, as it was printed, so a name changed
// or deleted here leaves every saved document as it is.
#include "UDM_Session.h"

#include <optional>

enum class TPartyKind { Supplier, Team };

class TPartyData : public virtual TDbSession {
public:
    struct TParty {
        qint64 id = 0; // 0: not stored yet
        QString name, contact, phone, remark;
    };

    // The window's caption of the kind: "供应商" or "领料班组/单位".
    static QString PartyCaption(TPartyKind kind);

    // Fills the window's list (fields ID, NAME, CONTACT, PHONE, REMARK), searched or whole, in
    // name order; a search of NAME finds the pinyin initials or whole pinyin too.
    void Read_Parties(TPartyKind kind, TQuery& list, const TListSearch& search = {});
    // One party as stored; id 0 when there is none; no value when the read failed (shown).
    std::optional<TParty> Read_Party(TPartyKind kind, qint64 id);
    // Adds (id 0) or changes the party; the name is required and unique within its kind.
    // Returns the failure's text (shown and logged) or "".
    QString Save_Party(TPartyKind kind, TParty& party);
    QString Delete_Party(TPartyKind kind, qint64 id);
    // Every name of the kind in pinyin order, for the editors' completers; empty when the read
    // failed (shown).
    QStringList Read_PartyNames(TPartyKind kind);
    // Adds a name typed in a document editor that the list does not have yet; a known name,
    // or a blank one, changes nothing. Inside the caller's open transaction it throws and
    // commits with the caller's write; otherwise it is a write of its own and returns its
    // failure's text (shown and logged) or "".
    QString RememberParty(TPartyKind kind, const QString& name);

protected:
    TPartyData() = default;
};
