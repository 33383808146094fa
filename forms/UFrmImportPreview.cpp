/*
 * Shows the import plan before anything is stored. A table model reads the plan's rows in place
 * and a QTableView displays them. The view uses fixed row heights and fixed column widths so a
 * large plan opens without being measured. The summary text and whether 确认导入 is enabled both come
 * from the plan's counts. The dialog only accepts or rejects; acting on the result is left to
 * whoever opened it.
 */
#include "UFrmImportPreview.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The plan's rows as they are: nothing copied, so 20,000 rows show at once.
class ImportPreviewModel : public QAbstractTableModel {
public:
    ImportPreviewModel(const TImportPlan& plan, QObject* parent)
        : QAbstractTableModel(parent), m_plan(plan) {}

    // A flat table: only the invisible root has rows and columns, and the row count is the plan's
    // row count.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_plan.rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 6; }

    // Only the six horizontal display headers have text; anything else returns an empty value.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* const titles[] = {"行号", "物品名称", "规格型号", "单位", "备注", "处理结果"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6)
            return QString::fromUtf8(titles[section]);
        return {};
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        // The index comes from this model, so its row is below rows.size().
        const TImportRow& row = m_plan.rows[size_t(index.row())];
        // The tooltip repeats the cell text, so a value cut off by the fixed column width can
        // still be read in full.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            switch (index.column()) {
            case 0: return row.sheetRow;
            case 1: return row.name;
            case 2: return row.model;
            case 3: return row.unit;
            case 4: return row.remark;
            case 5: return ImportFateText(row.fate);
            }
        }
        // Only the 处理结果 column is coloured: rows to be added in dark green, the four failing
        // outcomes in red, every other outcome in dark grey.
        if (role == Qt::ForegroundRole && index.column() == 5) {
            switch (row.fate) {
            case TImportFate::Add:
                return QColor(Qt::darkGreen);
            case TImportFate::MissingModel:
            case TImportFate::MissingUnit:
            case TImportFate::NotRead:
            case TImportFate::TooLong:
                return QColor(Qt::red);
            default:
                return QColor(Qt::darkGray);
            }
        }
        if (role == Qt::TextAlignmentRole && index.column() == 0)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }

private:
    // A reference, not a copy, which is why the plan must outlive the dialog.
    const TImportPlan& m_plan;
};

} // namespace

TFrmImportPreview::TFrmImportPreview(const TImportPlan& plan, const QString& fileName,
                                     QWidget* owner)
    : QDialog(owner) {
    setObjectName(QStringLiteral("FrmImportPreview"));
    setWindowTitle(QStringLiteral("导入预览"));
    // Without the minimize and maximize hints, the title bar offers only the system menu and the
    // close button. Closing rejects the dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(900, 560);

    LbFile = new QLabel(QStringLiteral("文件：") + QDir::toNativeSeparators(fileName), this);
    LbFile->setObjectName(QStringLiteral("LbFile"));
    LbSummary = new QLabel(this);
    LbSummary->setObjectName(QStringLiteral("LbSummary"));
    LbSummary->setWordWrap(true);
    QString summary = plan.summary() + QStringLiteral("。");
    // The heading row is mentioned only when it is not the first row of the sheet.
    if (plan.columns.headingRow > 1)
        summary += QStringLiteral("表头在第%1行。").arg(plan.columns.headingRow);
    if (plan.toAdd == 0)
        summary += QStringLiteral("没有要添加的记录。");
    LbSummary->setText(summary);
    LbSummary->setStyleSheet(QStringLiteral("font-weight: bold;"));

    GridPreview = new QTableView(this);
    GridPreview->setObjectName(QStringLiteral("GridPreview"));
    GridPreview->setAccessibleName(QStringLiteral("导入预览"));
    // The model is parented to the view, so the view deletes it.
    GridPreview->setModel(new ImportPreviewModel(plan, GridPreview));
    GridPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridPreview->setWordWrap(false);
    GridPreview->verticalHeader()->hide();
    // Fixed heights and widths: nothing is measured over thousands of rows.
    GridPreview->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is one line of the dialog's font plus 6 px.
    GridPreview->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    const int widths[] = {60, 220, 220, 60, 160, 110};
    for (int c = 0; c < 6; ++c)
        GridPreview->setColumnWidth(c, widths[c]);
    // The last column, 处理结果, takes up whatever width is left.
    GridPreview->horizontalHeader()->setStretchLastSection(true);

    BtnConfirm = new QPushButton(QStringLiteral("确认导入"), this);
    BtnConfirm->setObjectName(QStringLiteral("BtnConfirm"));
    // With nothing to add, the dialog can only be cancelled.
    BtnConfirm->setEnabled(plan.toAdd > 0);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // Enter never stores by accident: the user clicks 确认导入.
    BtnConfirm->setAutoDefault(false);
    BtnCancel->setAutoDefault(false);
    connect(BtnConfirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnConfirm);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LbFile);
    layout->addWidget(LbSummary);
    layout->addWidget(GridPreview, 1);
    layout->addLayout(buttons);
}
