/*
 * Builds the catalogue editor dialog at fixed pixel positions, with one tab for entering or
 * editing a single item and another for importing a workbook. Save and update both check the three
 * required fields. They then ask the data module whether an item with the same name, model and
 * unit exists, and only after that insert or update. The import has two phases: Preview_JCKPL
 * turns the workbook into a plan, the user confirms it in a preview dialog, and only then
 * Import_JCKPL stores it, reporting progress through a callback. While m_importing is set,
 * closing, Escape, a second import and undo are refused.
 */
#include "UFrmStockBaseAU.h"

#include "DialogService.h"
#include "HandlerGuard.h"
#include "KeyboardFlow.h"
#include "UDM.h"
#include "UFrmImportPreview.h"
#include "UPublic.h"
#include "XlsReader.h"
#include "uProgLog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Where the template is: beside the program, or in the user's data folder of an installed one.
QString templateFolder() {
    // Both paths go through absolutePath, so an AppPath written differently but naming the program
    // folder still counts as the same place. An empty AppPath is tested first because QDir of an
    // empty path resolves to the current directory.
    const QString app = QDir(QCoreApplication::applicationDirPath()).absolutePath();
    const QString data = QDir(AppPath).absolutePath();
    return AppPath.isEmpty() || data == app
               ? QStringLiteral("程序目录")
               : QStringLiteral("文件夹“%1”").arg(QDir::toNativeSeparators(data));
}

// Captions default to right alignment so their text ends flush against the edits at editX.
QLabel* addLabel(QWidget* parent, const QString& text, const QRect& geometry,
                 Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setAlignment(alignment);
    return label;
}

// Left-aligned red text placed 6 px after an edit, marking it as required or generated.
QLabel* addRedNote(QWidget* parent, const QString& text, const QRect& geometry) {
    QLabel* label = addLabel(parent, text, geometry, Qt::AlignLeft | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color: red;"));
    return label;
}

// The object name lets the edit be found with findChild and matched by style sheets.
QLineEdit* addEdit(QWidget* parent, const char* name, const QRect& geometry) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(geometry);
    return edit;
}

// Invisible labels used only to store values; btnupdateClick compares the trimmed entries with
// them.
QLabel* addHidden(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->hide();
    return label;
}

// Field order matches the structured bindings in btnsaveClick and btnupdateClick: number, name,
// model, unit, remark.
struct EnteredItem {
    QString number, name, model, unit, remark;
};

} // namespace

TFrmStockBaseAU::TFrmStockBaseAU(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FrmStockBaseAU"));
    setWindowTitle(QStringLiteral("基础库添加编辑"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The tab widget fills y 0 to 249, and the close button sits below it at y 255 inside the 289
    // px height.
    setFixedSize(679, 289);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setGeometry(0, 0, 679, 249);

    // ---- one item ----
    TabSheet1 = new QWidget(PageControl);
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl->addTab(TabSheet1, QStringLiteral("单个添加"));
    const int labelX = 30, labelW = 90, editX = 125, rowH = 24;
    // Rows are 34 px apart (y = 16 + 34·i). A note sits 6 px after its edit, so the 300 px name
    // edit at x 125 puts its mark at x 431.
    const int rows[] = {16, 50, 84, 118, 152};
    EdtXH = addEdit(TabSheet1, "EdtXH", QRect(editX, rows[0], 150, rowH));
    // The number is only ever filled by code, for example with Next_CatalogueNumber after a save.
    EdtXH->setReadOnly(true);
    addRedNote(TabSheet1, QStringLiteral("(自动生成)"), QRect(editX + 156, rows[0], 90, rowH));
    EdtWPMC = addEdit(TabSheet1, "EdtWPMC", QRect(editX, rows[1], 300, rowH));
    addRedNote(TabSheet1, QStringLiteral("(*)"), QRect(editX + 306, rows[1], 30, rowH));
    EdtGGXH = addEdit(TabSheet1, "EdtGGXH", QRect(editX, rows[2], 480, rowH));
    addRedNote(TabSheet1, QStringLiteral("(*)"), QRect(editX + 486, rows[2], 30, rowH));
    EdtDW = addEdit(TabSheet1, "EdtDW", QRect(editX, rows[3], 150, rowH));
    addRedNote(TabSheet1, QStringLiteral("(*)"), QRect(editX + 156, rows[3], 30, rowH));
    EdtBZ = addEdit(TabSheet1, "EdtBZ", QRect(editX, rows[4], 480, rowH));
    btnupdate = new QPushButton(QStringLiteral("更新"), TabSheet1);
    btnupdate->setObjectName(QStringLiteral("btnupdate"));
    btnupdate->setGeometry(468, 186, 85, 28);
    btnsave = new QPushButton(QStringLiteral("保存"), TabSheet1);
    btnsave->setObjectName(QStringLiteral("btnsave"));
    btnsave->setGeometry(560, 186, 85, 28);
    // Each caption names its edit for screen readers.
    const std::pair<const char*, QLineEdit*> captions[] = {{"序号：", EdtXH},
                                                           {"物品名称：", EdtWPMC},
                                                           {"规格型号：", EdtGGXH},
                                                           {"单位：", EdtDW},
                                                           {"备注：", EdtBZ}};
    // The bound 5 must match both captions and rows; adding a field means changing all three.
    for (int i = 0; i < 5; ++i)
        addLabel(TabSheet1, QString::fromUtf8(captions[i].first),
                 QRect(labelX, rows[i], labelW, rowH))
            ->setBuddy(captions[i].second);
    // These hold the values as loaded, and btnupdateClick uses them to tell an unchanged item, a
    // remark-only change and a key change apart.
    Lbmc = addHidden(TabSheet1, "Lbmc");
    Lbgg = addHidden(TabSheet1, "Lbgg");
    Lbdw = addHidden(TabSheet1, "Lbdw");
    Lbbz = addHidden(TabSheet1, "Lbbz");

    // ---- batch import ----
    TabSheet2 = new QWidget(PageControl);
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl->addTab(TabSheet2, QStringLiteral("批量添加"));
    EdtExcelPath = addEdit(TabSheet2, "EdtExcelPath", QRect(110, 12, 420, 26));
    addLabel(TabSheet2, QStringLiteral("选择模板文件："), QRect(8, 12, 100, 26))
        ->setBuddy(EdtExcelPath);
    EdtExcelPath->setReadOnly(true);
    SBtnExcelPath = new QToolButton(TabSheet2);
    SBtnExcelPath->setObjectName(QStringLiteral("SBtnExcelPath"));
    SBtnExcelPath->setAutoRaise(true);
    SBtnExcelPath->setText(QStringLiteral("…"));
    // The ellipsis says nothing to a screen reader.
    SBtnExcelPath->setAccessibleName(QStringLiteral("查找模板文件"));
    SBtnExcelPath->setToolTip(QStringLiteral("查找模板文件"));
    SBtnExcelPath->setGeometry(533, 12, 28, 26);
    BtnPL = new QPushButton(QStringLiteral("批量添加"), TabSheet2);
    BtnPL->setObjectName(QStringLiteral("BtnPL"));
    BtnPL->setGeometry(570, 11, 90, 28);
    // Stays disabled until a file is chosen; SBtnExcelPathClick and updateImportButtons enable it.
    BtnPL->setEnabled(false);
    // Beside the import it takes back.
    BtnUndoPL = new QPushButton(QStringLiteral("撤销上次导入"), TabSheet2);
    BtnUndoPL->setObjectName(QStringLiteral("BtnUndoPL"));
    BtnUndoPL->setGeometry(570, 44, 100, 28);
    // The notes scroll rather than lose their last lines where the Song face sets them taller.
    auto* noteArea = new QScrollArea(TabSheet2);
    noteArea->setGeometry(10, 44, 552, 172);
    noteArea->setFrameShape(QFrame::NoFrame);
    noteArea->setWidgetResizable(true);
    noteArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    noteArea->viewport()->setAutoFillBackground(false);
    // Created without a parent; setWidget hands it to the scroll area, which then owns it.
    LbNote = new QLabel;
    LbNote->setObjectName(QStringLiteral("LbNote"));
    noteArea->setWidget(LbNote);
    LbNote->setAutoFillBackground(false);
    LbNote->setWordWrap(true);
    LbNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LbNote->setStyleSheet(
        QStringLiteral("color: red; font-family: '宋体', 'SimSun', 'Noto Sans CJK SC'; "
                       "font-size: 14px;"));
    // The template folder in note ① is worked out once, when the dialog is built.
    const QStringList noteLines{
        QStringLiteral("注意："),
        QStringLiteral("①模板文件为“基础库模板.xls”文件，该文件在%1中。请先将需要批量添加的基础库复制到模板中并保存；然后选择模板文件，点击“批量添加”按钮，进行基础库数据的批量添加操作。")
            .arg(templateFolder()),
        QStringLiteral("②如果模板中的数据在库存管理中存在，则忽略不添加；如果模板批量添加错误，则不会保存数据到项目库中，请检查后再重新操作。"),
        QStringLiteral("③模板中的品牌名称、规格型号、单位都必须要填写，不能为空。模板中不能有空白行，不能有合并的单元格！！！"),
        QStringLiteral("④可以读取.xls和.xlsx工作簿（Excel、WPS表格、LibreOffice等保存的均可）。"),
        QStringLiteral("⑤导入前逐行列出处理结果，确认后才保存。添加后请复核！！！"),
    };
    // One paragraph per line, with a little air between them.
    QString note;
    // The label is rich text, so each line is escaped before being wrapped in <p>; otherwise a <
    // or & in a note would be read as markup.
    for (const QString& line : noteLines)
        note += QStringLiteral("<p style=\"margin:0 0 3px 0\">") + line.toHtmlEscaped() +
                QStringLiteral("</p>");
    LbNote->setTextFormat(Qt::RichText);
    LbNote->setText(note);

    // Placed over the note area (y 70–166 inside 44–216) to show import status. It stays hidden
    // except while reading or importing.
    GrBoxPL = new QGroupBox(QStringLiteral("批量操作"), TabSheet2);
    GrBoxPL->setObjectName(QStringLiteral("GrBoxPL"));
    GrBoxPL->setGeometry(150, 70, 380, 96);
    GrBoxPL->setAutoFillBackground(true); // covers the note while it is shown
    auto* box = new QVBoxLayout(GrBoxPL);
    Lb_Info = new QLabel(GrBoxPL);
    Lb_Info->setObjectName(QStringLiteral("Lb_Info"));
    Lb_Info->setAlignment(Qt::AlignCenter);
    ProgressPL = new QProgressBar(GrBoxPL);
    ProgressPL->setObjectName(QStringLiteral("ProgressPL"));
    // Shows rows done against the total, for example "1200 / 3000".
    ProgressPL->setFormat(QStringLiteral("%v / %m"));
    ProgressPL->hide();
    box->addWidget(Lb_Info);
    box->addWidget(ProgressPL);
    GrBoxPL->hide();

    btnclose = new QPushButton(QStringLiteral("关闭"), this);
    btnclose->setObjectName(QStringLiteral("btnclose"));
    btnclose->setGeometry(584, 255, 85, 28);

    // No default button: Enter in an edit moves to the next one (below) rather than saving
    // half-typed values; only Enter in the last one stores.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);

    connect(btnsave, &QPushButton::clicked, this, GUARDED(this, btnsaveClick));
    connect(btnupdate, &QPushButton::clicked, this, GUARDED(this, btnupdateClick));
    connect(btnclose, &QPushButton::clicked, this, GUARDED(this, btncloseClick));
    connect(SBtnExcelPath, &QToolButton::clicked, this, GUARDED(this, SBtnExcelPathClick));
    connect(BtnPL, &QPushButton::clicked, this, GUARDED(this, BtnPLClick));
    connect(BtnUndoPL, &QPushButton::clicked, this, GUARDED(this, BtnUndoPLClick));
    // Entry without the mouse: Enter walks the inputs and stores at the last one.
    InstallEnterFlow(this, {EdtWPMC, EdtGGXH, EdtDW, EdtBZ},
                     [this] { (btnsave->isHidden() ? btnupdate : btnsave)->click(); });
}

// Spontaneous shows come from the window system, such as restoring a minimised window, so focus
// and button state are reset only on a show the program itself requests.
void TFrmStockBaseAU::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        Guarded(this, [this] { FormShow(); });
}

void TFrmStockBaseAU::closeEvent(QCloseEvent* event) {
    // An import runs to its end: its transaction and the file are still open.
    if (m_importing)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// QDialog answers Escape by rejecting, which hides the dialog without passing through closeEvent,
// so it has to be blocked here separately.
void TFrmStockBaseAU::keyPressEvent(QKeyEvent* event) {
    if (m_importing && event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void TFrmStockBaseAU::FormShow() {
    // Focus goes to the name, because the number edit is read-only.
    EdtWPMC->setFocus();
    updateImportButtons();
}

// 批量添加 needs a chosen file; 撤销上次导入 an import that is not undone yet (offered
// when that cannot be read: the undo then says why).
void TFrmStockBaseAU::updateImportButtons() {
    BtnPL->setEnabled(!m_importing && !EdtExcelPath->text().isEmpty());
    const auto last = DMProject->Read_LastImport();
    // An id of 0 means no import is recorded; BtnUndoPLClick treats it the same as an undone one.
    BtnUndoPL->setEnabled(!m_importing && (!last || (last->id != 0 && !last->undone)));
}

void TFrmStockBaseAU::btncloseClick() { close(); }

// Checks name, model and unit in that order. The first blank one gets its message and the focus,
// and the remark is optional.
bool TFrmStockBaseAU::commonChecks() {
    const struct {
        QLineEdit* edit;
        const char* message;
    } required[] = {{EdtWPMC, "请填写物品名称！"},
                    {EdtGGXH, "请填写规格型号！"},
                    {EdtDW, "请填写单位！"}};
    for (const auto& r : required) {
        if (IsBlankText(r.edit->text())) {
            ShowInfo(this, QString::fromUtf8(r.message));
            r.edit->setFocus();
            return false;
        }
    }
    return true;
}

// The five values as they are checked and stored: without surrounding blanks.
static EnteredItem enteredItemOf(const TFrmStockBaseAU& f) {
    return {TrimText(f.EdtXH->text()), TrimText(f.EdtWPMC->text()), TrimText(f.EdtGGXH->text()),
            TrimText(f.EdtDW->text()), TrimText(f.EdtBZ->text())};
}

void TFrmStockBaseAU::btnsaveClick() {
    if (!commonChecks())
        return;
    // The trimmed values are what gets compared and stored, so " bolt " and "bolt" count as the
    // same item.
    const auto [number, name, model, unit, remark] = enteredItemOf(*this);

    // The duplicate lookup keys on name, model and unit together; neither the number nor the
    // remark takes part.
    const auto existing = DMProject->Find_CatalogueItem(name, model, unit);
    if (!existing) // the check itself failed and said so; adding blindly could duplicate
        return;
    if (!existing->isEmpty()) {
        ShowInfo(this, QStringLiteral("添加的基础库信息已经存在，请重新输入！"));
        EdtWPMC->setFocus();
        return;
    }
    QString numberTaken;
    // Insert_JCK returns error text, which is empty on success. numberTaken receives the number
    // actually stored, which can differ from the one shown.
    const QString error = DMProject->Insert_JCK(number, name, model, unit, remark, &numberTaken);
    if (error.isEmpty()) {
        // Another user added an item under the offered number meanwhile: say which it got.
        const QString renumbered =
            numberTaken == number
                ? QString()
                : QStringLiteral("序号 %1 已被其他用户使用，此物品的序号为 %2。\n").arg(number, numberTaken);
        if (AskYesNo(this, renumbered + QStringLiteral("基础库信息添加成功，是否继续添加？"))) {
            // A fresh number is fetched rather than incrementing the old one, so items added
            // meanwhile by others are counted.
            EdtXH->setText(DMProject->Next_CatalogueNumber());
            EdtWPMC->clear();
            EdtGGXH->clear();
            EdtDW->clear();
            EdtBZ->clear();
            EdtWPMC->setFocus();
        } else {
            close();
        }
    } else {
        ShowFollowUpError(this, QStringLiteral("基础库信息添加失败，请关闭后重新进行添加！"));
    }
}

void TFrmStockBaseAU::btnupdateClick() {
    if (!commonChecks())
        return;
    const auto [number, name, model, unit, remark] = enteredItemOf(*this);

    // Three outcomes. If nothing changed, the dialog just closes. If only the remark changed, the
    // key is the loaded one and no duplicate check is needed. If the key changed, a lookup comes
    // first, so changing "M6" to "M8" is refused when an M8 item with the same name and unit
    // exists.
    const bool sameItem = name == Lbmc->text() && model == Lbgg->text() && unit == Lbdw->text();
    if (sameItem && remark == Lbbz->text()) {
        ShowInfo(this, QStringLiteral("基础库信息未更改！"));
        close();
        return;
    }
    if (sameItem) {
        if (DMProject->Update_JCK(number, name, model, unit, remark).isEmpty()) {
            ShowInfo(this, QStringLiteral("基础库信息已更新！"));
            close();
        }
    } else {
        const auto existing = DMProject->Find_CatalogueItem(name, model, unit);
        if (!existing) {
            // The check failed and said so: nothing is changed blindly.
        } else if (!existing->isEmpty()) {
            ShowInfo(this, QStringLiteral("更新的基础库信息已经存在，请重新输入！"));
            EdtWPMC->setFocus();
        } else if (DMProject->Update_JCK(number, name, model, unit, remark).isEmpty()) {
            ShowInfo(this, QStringLiteral("基础库信息已更新！"));
            close();
        } else {
            ShowFollowUpError(this, QStringLiteral("基础库信息更新失败，请关闭后重新进行更新！"));
        }
    }
}

void TFrmStockBaseAU::SBtnExcelPathClick() {
    const QString path = Dialogs().openFileName(this, QStringLiteral("Excel 工作簿|*.xls;*.xlsx"));
    EdtExcelPath->setText(path);
    // An empty result clears the field and disables 批量添加.
    BtnPL->setEnabled(!path.isEmpty());
}

void TFrmStockBaseAU::showImportState() {
    // Paint the notice now; user input waits until the import is over.
    GrBoxPL->repaint();
    // Called after each progress callback as well, so the bar advances during a long synchronous
    // import while clicks and keys queue.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The reason is appended to a fixed heading and logged at level 3 when a log file exists; the
// status box is hidden first so the error is not shown over it.
void TFrmStockBaseAU::importFailed(const QString& reason) {
    const QString text = QStringLiteral("基础库批量添加失败！") + reason;
    GrBoxPL->hide();
    ShowError(this, text);
    if (LogFile)
        LogFile->AddLog(3, QStringLiteral("TFrmStockBaseAU.BtnPLClick"), text);
}

void TFrmStockBaseAU::BtnPLClick() {
    if (m_importing)
        return;
    m_importing = true;
    // Its destructor runs on every exit path, including read failures and a cancelled preview, so
    // m_importing is always cleared and both buttons recomputed.
    struct Done {
        TFrmStockBaseAU* self;
        ~Done() {
            self->m_importing = false;
            self->updateImportButtons();
        }
    } done{this};
    BtnPL->setEnabled(false);
    BtnUndoPL->setEnabled(false);
    const QString path = EdtExcelPath->text();

    GrBoxPL->show();
    Lb_Info->setText(QStringLiteral("正在读取工作簿，请稍等..."));
    ProgressPL->hide();
    showImportState();

    // Nothing is stored before the user has seen what each row will do.
    TImportPlan plan;
    {
        // The reader lives only in this block, so it is gone before the preview dialog opens.
        TXlsReader reader;
        if (!reader.open(path)) {
            importFailed(reader.errorText());
            return;
        }
        // The data module reads cells through the lambda rather than the reader itself, and it
        // fills plan with what each row will do. A non-empty return is the failure text.
        const QString failure = DMProject->Preview_JCKPL(
            [&](int row, int column) { return reader.cell(row, column); }, reader.rowCount(),
            reader.columnCount(), plan);
        if (!failure.isEmpty()) {
            importFailed(failure);
            return;
        }
    }
    GrBoxPL->hide();
    TFrmImportPreview preview(plan, path, this);
    if (Dialogs().runModal(&preview) != QDialog::Accepted)
        return; // nothing stored; the file stays chosen for another try

    GrBoxPL->show();
    Lb_Info->setText(QStringLiteral("正在批量导入基础库数据，请稍等..."));
    const int rows = int(plan.rows.size());
    // With the default of 2000, a 2500-row plan shows a 0–2500 bar, while a 1500-row plan shows
    // only the text.
    if (rows > ProgressFromRows) {
        ProgressPL->setRange(0, rows);
        ProgressPL->setValue(0);
        ProgressPL->show();
    }
    showImportState();
    int added = 0;
    // added receives the number of rows stored. rowsDone is clamped to rows so the bar never
    // passes its maximum.
    const QString failure = DMProject->Import_JCKPL(plan, path, added, [&](int rowsDone) {
        if (ProgressPL->isVisible())
            ProgressPL->setValue(std::min(rowsDone, rows));
        showImportState();
    });
    if (!failure.isEmpty()) {
        importFailed(failure);
        return;
    }
    // For example, 120 planned rows with 115 added reports 跳过5条.
    const int skipped = rows - added;
    ShowInfo(this, skipped > 0
                       ? QStringLiteral("基础库批量增加成功！共添加%1条记录，跳过%2条！")
                             .arg(added)
                             .arg(skipped)
                       : QStringLiteral("基础库批量增加成功！共添加%1条记录！").arg(added));
    GrBoxPL->hide();
    // With the path cleared, the Done destructor leaves 批量添加 disabled.
    EdtExcelPath->clear();
}

void TFrmStockBaseAU::BtnUndoPLClick() {
    if (m_importing)
        return;
    const auto last = DMProject->Read_LastImport();
    if (!last) // the read failed and said so
        return;
    // The undo button is enabled when the last import could not be read, so this re-checks after a
    // fresh read.
    if (last->id == 0 || last->undone) {
        ShowInfo(this, QStringLiteral("没有可以撤销的导入。"));
        return;
    }
    const QString file = last->fileName.isEmpty()
                             ? QString()
                             : QStringLiteral("从“%1”").arg(QDir::toNativeSeparators(last->fileName));
    // The two-argument arg fills %1 with the time and %2 with the optional file phrase, then the
    // next arg fills %3 with the count.
    if (!AskYesNo(this, QStringLiteral("将撤销%1%2导入的%3条基础库记录，是否继续？")
                            .arg(last->time, file)
                            .arg(last->count)))
        return;
    QStringList inUse;
    int removed = 0, kept = 0;
    // Undo_Import returns error text and fills three outputs: names of items still in use, the
    // number removed and the number kept because they were modified.
    if (!DMProject->Undo_Import(last->id, inUse, removed, kept).isEmpty())
        return; // shown by the data module; nothing changed
    if (!inUse.isEmpty()) {
        constexpr int kNamed = 10;
        // With 25 blocking items, the first 10 names are listed, followed by "……等25项", which gives
        // the total rather than the remainder.
        QString names = QStringList(inUse.mid(0, kNamed)).join(QLatin1Char('\n'));
        if (inUse.size() > kNamed)
            names += QStringLiteral("\n……等%1项").arg(inUse.size());
        ShowInfo(this, QStringLiteral("以下物品已有库存或出入库记录，不能撤销上次导入：\n") + names);
        return;
    }
    QString text = QStringLiteral("已撤销上次导入，删除%1条基础库记录。").arg(removed);
    if (kept > 0)
        text += QStringLiteral("另有%1条在导入后已修改，予以保留。").arg(kept);
    ShowInfo(this, text);
    // An import is mostly undone to be corrected and made again: its file is chosen anew.
    if (!last->fileName.isEmpty() && QFileInfo(last->fileName).isFile())
        EdtExcelPath->setText(last->fileName);
    // Recomputed so the undo button turns off now that the import is undone.
    updateImportButtons();
}
