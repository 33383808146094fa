/*
 * Builds the one-row search bar that sits above a list grid. The row holds a captioned combo of
 * search kinds, a captioned text edit, then four push buttons, all laid out in m_row. The stretch
 * added last keeps these controls at their own widths, and row(), addButton and addHiddenLabel let
 * a window add its own controls afterwards. checkedSearchText is the gate a search runs through:
 * an empty result means the user has already been told and the search should stop.
 */
#include "SearchPanel.h"

#include "DialogService.h"
#include "UPublic.h"

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The caption is the buddy's label, so screen readers name the control by it.
QLabel* addCaption(QWidget* parent, QHBoxLayout* row, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    row->addWidget(label);
    row->addWidget(buddy);
    return label;
}

} // namespace

// Fixed sizes throughout: the bar is 45 px high, the combo 110 px and the edit 220 px. Index 0
// selects the first search kind, which reset() returns to.
TSearchPanel::TSearchPanel(const QStringList& searchKinds, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Panel_Search"));
    setFixedHeight(45);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(8, 0, 8, 0);
    m_row->setSpacing(6);

    cbblist = new QComboBox(this);
    cbblist->setObjectName(QStringLiteral("cbblist"));
    cbblist->setEditable(false);
    cbblist->addItems(searchKinds);
    cbblist->setCurrentIndex(0);
    cbblist->setFixedWidth(110);
    m_kindCaption = addCaption(this, m_row, QStringLiteral("查询条件："), cbblist);
    m_row->addSpacing(10);

    edtSearch = new QLineEdit(this);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setFixedWidth(220);
    m_textCaption = addCaption(this, m_row, QStringLiteral("查询内容："), edtSearch);
    m_row->addSpacing(10);

    btnSearch = addButton(QStringLiteral("btnSearch"), QStringLiteral("查询"));
    BtnRef = addButton(QStringLiteral("BtnRef"), QStringLiteral("刷新"));
    BtnExport = addButton(QStringLiteral("BtnExport"), QStringLiteral("导出数据"));
    BtnPrint = addButton(QStringLiteral("BtnPrint"), QStringLiteral("打印"));
    // Controls keep their own widths; what a window appends goes to the right.
    m_row->addStretch(1);
}

// A free function so that windows laying out other rows get the same 80 px minimum width and
// non-default behaviour as the panel's own buttons.
QPushButton* AddPanelButton(QWidget* parent, QHBoxLayout* row, const QString& name,
                            const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setMinimumWidth(80);
    // In a dialog Enter in the search text would also press the first push button and run
    // the search twice: Enter searches through the edit alone.
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
}

QPushButton* TSearchPanel::addButton(const QString& name, const QString& caption) {
    return AddPanelButton(this, m_row, name, caption);
}

// The label is never added to m_row, so it takes no space in the bar; it is only found again by
// its object name or by the returned pointer.
QLabel* TSearchPanel::addHiddenLabel(const QString& name) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->hide();
    return label;
}

// Callers test the result with isEmpty(). An empty string means the message has already been shown
// and focus is back in the edit.
QString TSearchPanel::checkedSearchText() {
    const QString text = TrimText(edtSearch->text());
    if (text.isEmpty()) {
        ShowInfo(window(), QStringLiteral("请输入查询内容！"));
        edtSearch->setFocus();
    }
    return text;
}

// The push buttons are left out, so they keep the font they already had.
void TSearchPanel::setTextFont(const QFont& font) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_kindCaption, cbblist, m_textCaption, edtSearch})
        w->setFont(font);
}

void TSearchPanel::reset() {
    edtSearch->clear();
    cbblist->setCurrentIndex(0);
}
