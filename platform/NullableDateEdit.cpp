/*
 * Pairs a check box with a date edit and keeps them in step. The box decides emptiness; while it
 * is unticked, the edit holds its minimum date, shown blank. Signal blockers hide the edit's own
 * dateChanged while code sets it, so changed is emitted once per visible change.
 */
#include "NullableDateEdit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>

namespace {

const QString kFormat = QStringLiteral("yyyy-MM-dd");

} // namespace

NullableDateEdit::NullableDateEdit(QWidget* parent) : QWidget(parent) {
    m_check = new QCheckBox(this);
    m_check->setObjectName(QStringLiteral("checkBox"));
    m_check->setToolTip(QStringLiteral("勾选后选择日期；不勾选则不填日期"));
    m_edit = new QDateEdit(this);
    m_edit->setObjectName(QStringLiteral("dateEdit"));
    m_edit->setDisplayFormat(kFormat);
    m_edit->setCalendarPopup(true);
    // The lowest date stands for "no date" and is shown blank.
    m_edit->setSpecialValueText(QStringLiteral(" "));
    // Any real date must lie after this minimum, since setDate and the dateChanged handler treat
    // the minimum as no date.
    m_edit->setMinimumDate(QDate(1752, 9, 14));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_check);
    row->addWidget(m_edit, 1);
    setFocusProxy(m_check);

    connect(m_check, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            const QSignalBlocker block(m_edit);
            // Blocked so that refilling the edit does not emit changed a second time before the
            // one below.
            m_edit->setDate(m_lastDate.isValid() ? m_lastDate : QDate::currentDate());
        }
        showEmpty(!on);
        emit changed();
    });
    // Ticking the box by hand means "I want to pick a date now".
    connect(m_check, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            m_edit->setFocus();
    });
    connect(m_edit, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        // Blanking sets the minimum date, which must not overwrite the remembered last date.
        if (m_check->isChecked() && d != m_edit->minimumDate()) {
            m_lastDate = d;
            emit changed();
        }
    });
    showEmpty(true);
}

void NullableDateEdit::showEmpty(bool empty) {
    if (empty) {
        const QSignalBlocker block(m_edit);
        m_edit->setDate(m_edit->minimumDate());
    }
    m_edit->setEnabled(!empty);
}

bool NullableDateEdit::isEmpty() const { return !m_check->isChecked(); }

QDate NullableDateEdit::date() const { return isEmpty() ? QDate() : m_edit->date(); }

void NullableDateEdit::setDate(const QDate& date) {
    if (!date.isValid() || date <= m_edit->minimumDate()) {
        clear();
        return;
    }
    m_lastDate = date;
    // When the box is unticked, ticking it fires toggled, which fills the edit from the m_lastDate
    // just set here.
    if (m_check->isChecked())
        m_edit->setDate(date);
    else
        m_check->setChecked(true); // brings m_lastDate back
}

void NullableDateEdit::clear() { m_check->setChecked(false); }

QString NullableDateEdit::text() const { return isEmpty() ? QString() : date().toString(kFormat); }

bool NullableDateEdit::setText(const QString& text) {
    if (text.isEmpty()) {
        clear();
        return true;
    }
    // Leading zeros may be missing in texts written by hand or by other programs.
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-M-d"));
    setDate(d);
    return d.isValid();
}
