#pragma once
// The quantity box of the movement editors. On a Chinese keyboard the full-width digits, the
// full-width point and "。" are the same keys as 0-9 and ".": they become those. Anything else
// that arrives in one piece (a paste, an input method's commit, a drop) is refused as a whole
// and a hint says why; a single key that cannot be part of a quantity is dropped and the hint
// flashes. Nothing is ever filtered character by character, so what stays in the box is what
// was meant.
#include <QString>
#include <QValidator>

class QLabel;
class QLineEdit;

class TQuantityValidator : public QValidator {
    Q_OBJECT
public:
    explicit TQuantityValidator(QObject* parent = nullptr) : QValidator(parent) {}
    State validate(QString& input, int& pos) const override;
    // Full-width digits and points turned into ASCII; other characters untouched.
    static QString normalized(const QString& text);

    // The box's text as last accepted, to tell what a refused change inserted.
    void setAccepted(const QString& text) { m_accepted = text; }
    // How many characters the last refused change brought in.
    int lastRefusedLength() const { return m_refusedLength; }

private:
    QString m_accepted;
    mutable int m_refusedLength = 0;
};

// How long the hint stays after a dropped key.
inline constexpr int kQuantityHintFlashMs = 2000;

// Puts the validator on edit; hint (a hidden note beside it) shows after a refused piece and
// hides at the next accepted change; after a dropped key it shows for kQuantityHintFlashMs.
void InstallQuantityInput(QLineEdit* edit, QLabel* hint);
