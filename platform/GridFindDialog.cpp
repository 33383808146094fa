/*
 * A modeless search box bound to one DataGrid. The user types text, picks all columns or one shown
 * column, and steps forward or back; the search itself is done by DataGrid::findText, which
 * receives the column's logical index, or -1 for all columns. refreshColumns must be called again
 * whenever the grid's shown columns change. It keeps the earlier choice while that column is still
 * shown.
 */
#include "GridFindDialog.h"

#include "DataGrid.h"
#include "DialogService.h"
#include "HandlerGuard.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// With the grid as its Qt parent, the dialog is deleted together with the grid.
GridFindDialog::GridFindDialog(DataGrid* grid) : QDialog(grid), m_grid(grid) {
    setObjectName(QStringLiteral("GridFindDialog"));
    setWindowTitle(QStringLiteral("查找"));
    setModal(false);

    auto* textLabel = new QLabel(QStringLiteral("查找内容："), this);
    textLabel->setObjectName(QStringLiteral("lblFindText"));
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("edtFindText"));
    textLabel->setBuddy(m_text);

    auto* columnLabel = new QLabel(QStringLiteral("列："), this);
    columnLabel->setObjectName(QStringLiteral("lblFindColumn"));
    m_column = new QComboBox(this);
    m_column->setObjectName(QStringLiteral("cbbFindColumn"));
    columnLabel->setBuddy(m_column);

    m_next = new QPushButton(QStringLiteral("下一个"), this);
    m_next->setObjectName(QStringLiteral("btnFindNext"));
    m_next->setDefault(true);
    m_previous = new QPushButton(QStringLiteral("上一个"), this);
    m_previous->setObjectName(QStringLiteral("btnFindPrevious"));
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setObjectName(QStringLiteral("btnFindClose"));

    auto* fields = new QGridLayout;
    fields->addWidget(textLabel, 0, 0);
    fields->addWidget(m_text, 0, 1);
    fields->addWidget(columnLabel, 1, 0);
    fields->addWidget(m_column, 1, 1);
    fields->setColumnMinimumWidth(1, 220);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_next);
    buttons->addWidget(m_previous);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    // Both step buttons stay disabled while the text is empty, so the default button cannot start
    // an empty search.
    const auto updateButtons = [this] {
        const bool any = !m_text->text().isEmpty();
        m_next->setEnabled(any);
        m_previous->setEnabled(any);
    };
    updateButtons();
    connect(m_text, &QLineEdit::textChanged, this, updateButtons);
    connect(m_next, &QPushButton::clicked, this, [this] { Guarded(this, [this] { find(true); }); });
    connect(m_previous, &QPushButton::clicked, this,
            [this] { Guarded(this, [this] { find(false); }); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    refreshColumns();
}

void GridFindDialog::refreshColumns() {
    // Saves the chosen logical column before the list is cleared. -1 stands both for all columns
    // and for having no choice yet.
    const int chosen = m_column->currentIndex() >= 0 ? m_column->currentData().toInt() : -1;
    m_column->clear();
    m_column->addItem(QStringLiteral("全部列"), -1);
    for (int logical : m_grid->visibleColumns())
        m_column->addItem(m_grid->columns()[size_t(logical)].title, logical);
    // A column that is no longer shown is not found, so the choice falls back to all columns at
    // index 0.
    const int at = m_column->findData(chosen);
    m_column->setCurrentIndex(at >= 0 ? at : 0);
}

void GridFindDialog::find(bool forward) {
    const QString text = m_text->text();
    // findNext and findPrevious reach this point without the button check, so empty text is caught
    // again here.
    if (text.isEmpty())
        return;
    // A failed search shows its message over this dialog, not over the grid.
    if (!m_grid->findText(text, m_column->currentData().toInt(), forward))
        ShowInfo(this, QStringLiteral("未找到“%1”。").arg(text));
}
