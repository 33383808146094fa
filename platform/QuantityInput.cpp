#include "QuantityInput.h"

#include "Decimal.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

// The characters of `now` that are not the unchanged start and end of `before`.
int insertedLength(const QString& before, const QString& now) {
    qsizetype prefix = 0;
    while (prefix < before.size() && prefix < now.size() && before[prefix] == now[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < before.size() - prefix && suffix < now.size() - prefix &&
           before[before.size() - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;
    return int(now.size() - prefix - suffix);
}

} // namespace

QString TQuantityValidator::normalized(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            c = QChar(u'0' + (c.unicode() - 0xFF10));
        else if (c.unicode() == 0xFF0E || c.unicode() == 0x3002)
            c = QLatin1Char('.');
    }
    return out;
}

// The box held only digits and points before the change, so the whole new text answers
// whether the inserted piece may stay: all of it, or none of it.
QValidator::State TQuantityValidator::validate(QString& input, int& pos) const {
    Q_UNUSED(pos); // the mapping keeps every character in its place
    const QString mapped = normalized(input);
    if (!OnlyDigitsAndPoints(mapped)) {
        m_refusedLength = insertedLength(m_accepted, input);
        return Invalid;
    }
    input = mapped;
    return Acceptable;
}

void InstallQuantityInput(QLineEdit* edit, QLabel* hint) {
    auto* validator = new TQuantityValidator(edit);
    validator->setAccepted(edit->text());
    edit->setValidator(validator);
    // A dropped key flashes the hint for a moment, long enough to be seen while typing on
    // ("1e3" would otherwise become 13 without a word); a refused piece keeps it until the
    // next accepted change. The hint and its timer may serve one editor after another (the
    // stock count's cells): a flash outlives the editor that started it.
    auto* flash = hint->findChild<QTimer*>(QStringLiteral("QuantityHintFlash"), Qt::FindDirectChildrenOnly);
    if (!flash) {
        hint->setText(QStringLiteral("只能输入数字和小数点"));
        hint->hide();
        flash = new QTimer(hint);
        flash->setObjectName(QStringLiteral("QuantityHintFlash"));
        flash->setSingleShot(true);
        flash->setInterval(kQuantityHintFlashMs);
        QObject::connect(flash, &QTimer::timeout, hint, &QWidget::hide);
    }
    QObject::connect(edit, &QLineEdit::textChanged, hint, [hint, validator, flash](const QString& text) {
        validator->setAccepted(text);
        if (!flash->isActive())
            hint->hide();
    });
    QObject::connect(edit, &QLineEdit::inputRejected, hint, [hint, validator, flash] {
        hint->show();
        hint->raise();
        if (validator->lastRefusedLength() > 1)
            flash->stop();
        else
            flash->start();
    });
}
