#include "UFrmMovementEditor.h"

#include "DialogService.h"
#include "HandlerGuard.h"
#include "KeyboardFlow.h"
#include "Pinyin.h"
#include "QuantityInput.h"
#include "UDM.h"
#include "UPublic.h"
#include "uProgLog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QPushButton>

namespace {

constexpr int kCaptionLeft = 10, kCaptionWidth = 80, kControlLeft = 95, kRowTop = 14,
              kRowStep = 30, kRowHeight = 22;

int rowTop(int row) { return kRowTop + row * kRowStep; }

QLabel* addLabel(QWidget* parent, const QString& text, const QRect& rect) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(rect);
    return label;
}

// A red note beside a control; notes use the Song face like the original forms.
QLabel* addNote(QWidget* parent, const QString& name, const QString& text, int left, int row,
                int width = 70) {
    QLabel* label = addLabel(parent, text, QRect(left, rowTop(row), width, kRowHeight));
    label->setObjectName(name);
    label->setFont(QFont(QStringLiteral("宋体"), 9));
    label->setStyleSheet(QStringLiteral("color: red;"));
    return label;
}

// The row's right-aligned caption is the control's buddy, so the control is named by it.
template <typename Control>
Control* addRow(QWidget* parent, const QString& name, const QString& caption, int row, int width) {
    auto* control = new Control(parent);
    control->setObjectName(name);
    control->setGeometry(kControlLeft, rowTop(row), width, kRowHeight);
    QLabel* label = addLabel(parent, caption, QRect(kCaptionLeft, rowTop(row), kCaptionWidth, kRowHeight));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(control);
    return control;
}

} // namespace

TFrmMovementEditor::TFrmMovementEditor(QWidget* owner, const TMovementEditorSetup& setup)
    : QDialog(owner), m_setup(setup) {
    setObjectName(setup.objectName);
    setWindowTitle(setup.designCaption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(652, 258);

    EdtXH = addRow<QLineEdit>(this, QStringLiteral("EdtXH"), QStringLiteral("序号："), 0, 200);
    EdtXH->setReadOnly(true);
    addNote(this, QStringLiteral("LbXHNote"), QStringLiteral("(自动生成)"), 300, 0);

    CbbWPMC = addRow<QComboBox>(this, QStringLiteral("CbbWPMC"), QStringLiteral("物品名称："), 1, 300);
    CbbWPMC->setEditable(false);
    EdtWPMCJS = new QLineEdit(this);
    EdtWPMCJS->setObjectName(QStringLiteral("EdtWPMCJS"));
    EdtWPMCJS->setGeometry(400, rowTop(1), 100, kRowHeight);
    EdtWPMCJS->setAccessibleName(QStringLiteral("模糊检索"));
    addNote(this, QStringLiteral("LbWPMCJSNote"), QStringLiteral("(模糊检索)"), 505, 1);

    CbbGGXH = addRow<QComboBox>(this, QStringLiteral("CbbGGXH"), QStringLiteral("规格型号："), 2, 300);
    CbbGGXH->setEditable(false);
    addNote(this, QStringLiteral("LbGGXHNote"), QStringLiteral("(*)"), 400, 2, 30);

    EdtDW = addRow<QLineEdit>(this, QStringLiteral("EdtDW"), QStringLiteral("单位："), 3, 120);
    EdtDW->setReadOnly(true);
    CbbDW = new QComboBox(this);
    CbbDW->setObjectName(QStringLiteral("CbbDW"));
    CbbDW->setGeometry(EdtDW->geometry());
    CbbDW->setAccessibleName(QStringLiteral("单位"));
    CbbDW->hide();
    addNote(this, QStringLiteral("LbDWNote"), QStringLiteral("(*)"), 220, 3, 30);

    EdtSL = addRow<QLineEdit>(this, setup.quantityName, setup.word + QStringLiteral("数量："), 4, 120);
    addNote(this, QStringLiteral("LbSLNote"), QStringLiteral("(*)"), 220, 4, 30);
    LbSLHint = addNote(this, QStringLiteral("LbSLHint"), QString(), setup.stockLabel ? 505 : 260, 4, 140);
    InstallQuantityInput(EdtSL, LbSLHint);
    if (setup.stockLabel) {
        LbKCSYLTip = addNote(this, QStringLiteral("LbKCSYLTip"), QStringLiteral("当前库存量："), 260, 4, 90);
        LbKCSYL = addNote(this, QStringLiteral("LbKCSYL"), QString(), 350, 4, 150);
    }

    DTPRQ = addRow<QDateEdit>(this, setup.dateName, setup.word + QStringLiteral("日期："), 5, 120);
    DTPRQ->setDisplayFormat(setup.dateFormat);
    DTPRQ->setCalendarPopup(true);

    EdtBZ = addRow<QLineEdit>(this, QStringLiteral("EdtBZ"), QStringLiteral("备注："), 6, 540);

    LbSlOld = new QLabel(this);
    LbSlOld->setObjectName(setup.oldQuantityName);
    LbSlOld->hide();

    const auto addButton = [this](const QString& name, const QString& caption, int left) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(name);
        button->setGeometry(left, 222, 75, 28);
        // No default button: Enter in a field moves on (below) rather than storing a
        // half-filled record.
        button->setAutoDefault(false);
        return button;
    };
    btnupdate = addButton(QStringLiteral("btnupdate"), QStringLiteral("更新"), kSaveLeft - 81);
    btnsave = addButton(QStringLiteral("btnsave"), QStringLiteral("保存"), kSaveLeft);
    btnclose = addButton(QStringLiteral("btnclose"), QStringLiteral("关闭"), kSaveLeft + 81);

    QWidget* order[] = {EdtXH, CbbWPMC, EdtWPMCJS, CbbGGXH, EdtDW, CbbDW, EdtSL, DTPRQ, EdtBZ,
                        btnupdate, btnsave, btnclose};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(EdtWPMCJS, &QLineEdit::textChanged, this, GUARDED(this, EdtWPMCJSChange));
    connect(CbbWPMC, &QComboBox::activated, this, GUARDED(this, CbbWPMCSelect));
    connect(CbbGGXH, &QComboBox::activated, this, GUARDED(this, CbbGGXHSelect));
    connect(CbbDW, &QComboBox::activated, this, GUARDED(this, CbbDWSelect));
    connect(btnsave, &QPushButton::clicked, this, GUARDED(this, btnsaveClick));
    connect(btnupdate, &QPushButton::clicked, this, GUARDED(this, btnupdateClick));
    connect(btnclose, &QPushButton::clicked, this, GUARDED(this, btncloseClick));
    // Entry without the mouse: Enter walks the inputs and stores at the last one.
    InstallEnterFlow(this, {EdtWPMCJS, CbbWPMC, CbbGGXH, CbbDW, EdtSL, DTPRQ, EdtBZ},
                     [this] { (btnsave->isHidden() ? btnupdate : btnsave)->click(); });
    for (QComboBox* choice : {CbbWPMC, CbbGGXH, CbbDW})
        InstallPinyinJump(choice);
    InstallEnterChoosesOnly(EdtWPMCJS, CbbWPMC, CbbGGXH);
    // Choosing a model or unit moves on to the quantity: an arrow key must not choose.
    InstallArrowOpensList(CbbGGXH);
    InstallArrowOpensList(CbbDW);

    // FormCreate: today's date and every catalogue name.
    DTPRQ->setDateTime(QDateTime::currentDateTime());
    QStringList names;
    if (DMProject->Read_CatalogueNames(names, QString())) {
        Pinyin::SortByPinyin(names);
        CbbWPMC->addItems(names);
    } else if (LogFile) {
        LogFile->AddLog(3, setup.logSource + QStringLiteral(".FormCreate"),
                        QStringLiteral("载入基础库名称错误！"));
    }
    CbbWPMC->setCurrentIndex(-1);
}

// The focus starts where a person starts filling in: the name search of a new record, the
// quantity of a stored one (its item is fixed).
void TFrmMovementEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FocusFirstInput({EdtWPMCJS, CbbWPMC, CbbGGXH, CbbDW, EdtSL, DTPRQ, EdtBZ});
}

// ---- item choice -------------------------------------------------------------------------

void TFrmMovementEditor::EdtWPMCJSChange() {
    QStringList names;
    const QString text = TrimText(EdtWPMCJS->text());
    // A failed read has said so; the list keeps what it held.
    if (!DMProject->Read_CatalogueNames(names, text))
        return;
    Pinyin::SortBySearch(names, text);
    CbbWPMC->clear();
    CbbWPMC->addItems(names);
    CbbWPMC->setCurrentIndex(-1);
}

bool TFrmMovementEditor::loadModels() {
    QStringList models;
    if (!DMProject->Read_CatalogueModels(models, CbbWPMC->currentText()))
        return false;
    Pinyin::SortNaturally(models);
    CbbGGXH->clear();
    CbbGGXH->addItems(models);
    CbbGGXH->setCurrentIndex(-1);
    return true;
}

void TFrmMovementEditor::CbbWPMCSelect() {
    // Unit and item go only with the models they belong to: a failed reload keeps all three.
    if (loadModels())
        setItem(QString(), QString());
    else if (LogFile)
        LogFile->AddLog(3, m_setup.logSource + QStringLiteral(".CbbWPMCSelect"),
                        QStringLiteral("载入基础库规格型号错误！"));
}

// One item of this name and model decides itself; among several the unit decides.
void TFrmMovementEditor::CbbGGXHSelect() {
    QStringList units, numbers;
    setItem(QString(), QString());
    if (!DMProject->Read_ItemUnits(CbbWPMC->currentText(), CbbGGXH->currentText(), units, numbers))
        return;
    if (units.size() > 1) {
        CbbDW->clear();
        for (int i = 0; i < units.size(); ++i)
            CbbDW->addItem(units[i], numbers[i]);
        CbbDW->setCurrentIndex(-1);
        EdtDW->hide();
        CbbDW->show();
        CbbDW->setFocus();
        return;
    }
    if (units.size() == 1) {
        setItem(numbers[0], units[0]);
        itemChosen();
    }
    EdtSL->setFocus();
}

void TFrmMovementEditor::CbbDWSelect() {
    if (CbbDW->currentIndex() < 0)
        return;
    setItem(CbbDW->currentData().toString(), CbbDW->currentText());
    itemChosen();
    EdtSL->setFocus();
}

void TFrmMovementEditor::setItem(const QString& itemNo, const QString& unit) {
    m_itemNo = itemNo;
    EdtDW->setText(unit);
    if (itemNo.isEmpty() || CbbDW->currentIndex() < 0) {
        // Back to the plain unit box unless a unit was just chosen among several.
        CbbDW->hide();
        EdtDW->show();
    }
}

void TFrmMovementEditor::showRecordItem(const QString& itemNo, const QString& name,
                                        const QString& model, const QString& unit) {
    const auto exact = Qt::MatchExactly | Qt::MatchCaseSensitive;
    CbbWPMC->setCurrentIndex(CbbWPMC->findText(name, exact));
    loadModels();
    CbbGGXH->setCurrentIndex(CbbGGXH->findText(model, exact));
    CbbDW->setCurrentIndex(-1);
    setItem(itemNo, unit);
}

std::optional<QString> TFrmMovementEditor::readStock() const {
    if (m_itemNo.isEmpty())
        return QString();
    return DMProject->Read_ItemStock(m_itemNo, CurrentProjectNo);
}

void TFrmMovementEditor::setDateText(const QString& text) {
    const QDate date = QDate::fromString(text, ShortDateFormat);
    if (!date.isValid())
        throw EConvertError(QStringLiteral("“%1”不是有效的日期").arg(text));
    DTPRQ->setDate(date);
}

// ---- checks ------------------------------------------------------------------------------

void TFrmMovementEditor::refuse(const QString& text, QWidget* focus) {
    ShowInfo(this, text);
    if (focus)
        focus->setFocus();
}

void TFrmMovementEditor::refuseError(const QString& text, QWidget* focus) {
    ShowError(this, text);
    if (focus)
        focus->setFocus();
}

TDecimal TFrmMovementEditor::amount(const QString& text) { return TDecimal::parseStored(text); }

bool TFrmMovementEditor::checkQuantity() {
    const QString q = TrimText(EdtSL->text());
    const QString empty = QStringLiteral("请填写") + m_setup.word + QStringLiteral("数量！");
    if (q.isEmpty() || q == QLatin1String("0")) {
        refuse(empty, EdtSL);
        return false;
    }
    // The box takes only digits and points; a text set otherwise ("-5", "1e5") is refused
    // here like a second point. ".0" is a wrongly written number before it is a zero.
    if (!CheckDecimalText(EdtSL->text()) || !OnlyDigitsAndPoints(q)) {
        refuse(QStringLiteral("请填写正确的") + m_setup.word + QStringLiteral("数量！"), EdtSL);
        return false;
    }
    // "00" and "0.0" move nothing, like "0".
    bool zero = false;
    try {
        zero = TDecimal::parse(q).isZero();
    } catch (const EConvertError&) {
    }
    if (zero) {
        refuse(empty, EdtSL);
        return false;
    }
    // What the database could not keep exactly is no quantity either.
    const QString problem = QuantityProblem(q);
    if (!problem.isEmpty()) {
        refuse(QStringLiteral("请填写正确的") + m_setup.word + QStringLiteral("数量！（") + problem +
                   QStringLiteral("）"),
               EdtSL);
        return false;
    }
    return true;
}

// ---- writes ------------------------------------------------------------------------------

void TFrmMovementEditor::btnsaveClick() {
    if (IsBlankText(CbbWPMC->currentText())) {
        refuse(QStringLiteral("物品名称无内容，请选择或在基础库中进行添加！"), CbbWPMC);
        return;
    }
    if (IsBlankText(CbbGGXH->currentText())) {
        refuse(QStringLiteral("请选择规格型号！"), CbbWPMC);
        return;
    }
    if (m_itemNo.isEmpty()) {
        refuse(QStringLiteral("请选择单位！"), CbbDW->isVisible() ? static_cast<QWidget*>(CbbDW) : CbbGGXH);
        return;
    }
    if (!checkQuantity() || !checkSaveStock())
        return;

    const QString error = insertRecord(m_itemNo, TrimText(EdtSL->text()),
                                       TrimText(DateToText(DTPRQ->date())), TrimText(EdtBZ->text()));
    if (error.isEmpty()) {
        // The lists showing the stock have followed the write by now, the question up or not.
        if (AskYesNo(this, m_setup.word + QStringLiteral("信息添加成功，是否继续添加？")))
            continueAdding();
        else
            close();
    } else {
        ShowFollowUpError(this, m_setup.word + QStringLiteral("信息添加失败，请关闭后重新进行添加！"));
    }
}

void TFrmMovementEditor::continueAdding() {
    EdtWPMCJS->clear();
    EdtSL->clear();
    EdtBZ->clear();
    // Emptying a name filter reloads the names and leaves none chosen: then no model or unit
    // of the last item may stay beside the blank name. Without a filter the item stays.
    if (CbbWPMC->currentIndex() < 0) {
        CbbGGXH->clear();
        CbbDW->clear();
        setItem(QString(), QString());
    }
    EdtWPMCJS->setFocus();
}

void TFrmMovementEditor::btnupdateClick() {
    if (!checkQuantity() || !checkUpdateStock())
        return;
    const QString error = updateRecord(EdtXH->text(), m_itemNo, TrimText(EdtSL->text()),
                                       TrimText(DateToText(DTPRQ->date())), TrimText(EdtBZ->text()));
    if (error.isEmpty()) {
        Dialogs().messageBox(this, m_setup.word + QStringLiteral("信息更新成功！"), QStringLiteral("提示"),
                             MsgIcon::Question, MsgButtons::Ok);
        close();
    } else {
        ShowFollowUpError(this, m_setup.word + QStringLiteral("信息更新失败，请关闭后重新进行更新！"));
    }
}

void TFrmMovementEditor::btncloseClick() { close(); }
