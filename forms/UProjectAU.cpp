/*
 * A dialog for one project record that works in two modes. setAddMode clears the fields and shows
 * 保存; setEditMode loads a stored record by its contract number and shows 更新 instead. Both buttons
 * gather the twelve values through readForm, in column order, and pass them to DMProject
 * (Insert_XM or Update_XM); an empty error string means the record was stored. In edit mode the
 * key sent on update is m_storedContractNo, not the read-only field. Button handlers and the show
 * handler run through GUARDED or Guarded.
 */
#include "UProjectAU.h"

#include "DialogService.h"
#include "HandlerGuard.h"
#include "NullableDateEdit.h"
#include "UDM.h"
#include "UPublic.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

// Changes WindowText in a copy of this label's own palette, so only this label turns red; the
// parent given takes the label as a child.
QLabel* RedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(red);
    return label;
}

TFrmPrjAU::TFrmPrjAU(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FrmPrjAU"));
    setWindowTitle(QStringLiteral("项目添加编辑"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The fixed size, together with MSWindowsFixedSizeDialogHint, keeps the dialog from being
    // resized.
    setFixedSize(695, 372);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(8);
    // Columns: caption, field, marker | caption, field.
    const auto caption = [&](const QString& text, QWidget* buddy, int row, int column) {
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The buddy links the caption to its field, so the caption's shortcut and accessible label
        // point at the field.
        label->setBuddy(buddy);
        grid->addWidget(label, row, column);
    };
    // Places the caption at `column` and the field at column + 1. For example, EdtXMMC at row 1,
    // column 0 with span 4 covers columns 1 to 4, so its red marker goes in column 5.
    const auto edit = [&](const QString& name, const QString& text, int row, int column,
                          int span = 1) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        caption(text, e, row, column);
        grid->addWidget(e, row, column + 1, 1, span);
        return e;
    };
    // Date pickers always sit in the right half: the caption in column 3 and the picker in column
    // 4.
    const auto date = [&](const QString& name, const QString& text, int row) {
        auto* d = new NullableDateEdit(this);
        d->setObjectName(name);
        caption(text, d, row, 3);
        // The caption names the picker, not its parts: the bare check box needs its own name.
        const QString what = QString(text).remove(QStringLiteral("："));
        d->checkBox()->setAccessibleName(QStringLiteral("填写") + what);
        d->dateEdit()->setAccessibleName(what);
        grid->addWidget(d, row, 4);
        return d;
    };

    EdtHTBH = edit(QStringLiteral("EdtHTBH"), QStringLiteral("合同编号："), 0, 0);
    // The contract-number field spans only column 1, so its required marker sits in column 2.
    grid->addWidget(RedLabel(QStringLiteral("(*)"), this), 0, 2);
    EdtXMMC = edit(QStringLiteral("EdtXMMC"), QStringLiteral("项目名称："), 1, 0, 4);
    grid->addWidget(RedLabel(QStringLiteral("(*)"), this), 1, 5);
    EdtQYDW = edit(QStringLiteral("EdtQYDW"), QStringLiteral("签约单位："), 2, 0, 4);
    EdtYZF = edit(QStringLiteral("EdtYZF"), QStringLiteral("业主方："), 3, 0);
    DTEQDRQ = date(QStringLiteral("DTEQDRQ"), QStringLiteral("签订日期："), 3);
    EdtHTFZR = edit(QStringLiteral("EdtHTFZR"), QStringLiteral("合同负责人："), 4, 0);
    EdtXMCY = edit(QStringLiteral("EdtXMCY"), QStringLiteral("项目成员："), 5, 0);

    EdtZBQ = new QLineEdit(this);
    EdtZBQ->setObjectName(QStringLiteral("EdtZBQ"));
    // With at most two characters and the digits-only validator, the warranty is empty or a number
    // from 0 to 99 months.
    EdtZBQ->setMaxLength(2);
    // Anything but a digit is dropped as it is typed or pasted.
    EdtZBQ->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,2}")), EdtZBQ));
    EdtZBQ->setFixedWidth(40);
    caption(QStringLiteral("质保期："), EdtZBQ, 6, 0);
    auto* warranty = new QHBoxLayout;
    warranty->setSpacing(4);
    warranty->addWidget(EdtZBQ);
    warranty->addWidget(new QLabel(QStringLiteral("月"), this));
    warranty->addStretch(1);
    // The field, its unit and a stretch share cell (6, 1), so the 40-pixel field is not widened by
    // column 1's stretch.
    grid->addLayout(warranty, 6, 1);

    DTESGRQ = date(QStringLiteral("DTESGRQ"), QStringLiteral("施工日期："), 4);
    DTEWGRQ = date(QStringLiteral("DTEWGRQ"), QStringLiteral("完工日期："), 5);
    DTEYSRQ = date(QStringLiteral("DTEYSRQ"), QStringLiteral("验收日期："), 6);

    MmBZ = new QPlainTextEdit(this);
    MmBZ->setObjectName(QStringLiteral("MmBZ"));
    MmBZ->setTabChangesFocus(true);
    caption(QStringLiteral("备    注："), MmBZ, 7, 0);
    grid->addWidget(MmBZ, 7, 1, 1, 4);
    // The field columns 1 and 4 take any extra width, and the notes row 7 takes any extra height.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(7, 1);

    LbDateNote = RedLabel(QString(), this);
    LbDateNote->setObjectName(QStringLiteral("LbDateNote"));
    LbDateNote->setWordWrap(true);
    // Stays hidden until setEditMode finds a stored date it cannot show.
    LbDateNote->hide();

    btnupdate = new QPushButton(QStringLiteral("更新"), this);
    btnupdate->setObjectName(QStringLiteral("btnupdate"));
    btnsave = new QPushButton(QStringLiteral("保存"), this);
    btnsave->setObjectName(QStringLiteral("btnsave"));
    btnclose = new QPushButton(QStringLiteral("关闭"), this);
    btnclose->setObjectName(QStringLiteral("btnclose"));
    // Enter in a field must not store a half-filled project.
    for (QPushButton* b : {btnupdate, btnsave, btnclose}) {
        b->setAutoDefault(false);
        b->setFixedWidth(80);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnupdate);
    buttons->addWidget(btnsave);
    buttons->addWidget(btnclose);
    buttons->addSpacing(12);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addLayout(grid, 1);
    layout->addWidget(LbDateNote);
    layout->addLayout(buttons);

    // Tab order: the order of the fields as the project is written down.
    QList<QWidget*> chain{EdtHTBH, EdtXMMC, EdtQYDW, EdtYZF};
    // Each picker adds its check box and then its date edit to the chain, so Tab stops on both.
    const auto addDate = [&](NullableDateEdit* d) { chain << d->checkBox() << d->dateEdit(); };
    addDate(DTEQDRQ);
    chain << EdtHTFZR << EdtXMCY << EdtZBQ;
    addDate(DTESGRQ);
    addDate(DTEWGRQ);
    addDate(DTEYSRQ);
    chain << MmBZ << btnupdate << btnsave << btnclose;
    // Each call chains one widget to the next, giving one continuous order from EdtHTBH to
    // btnclose.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    connect(btnsave, &QPushButton::clicked, this, GUARDED(this, btnsaveClick));
    connect(btnupdate, &QPushButton::clicked, this, GUARDED(this, btnupdateClick));
    connect(btnclose, &QPushButton::clicked, this, GUARDED(this, btncloseClick));
    // The dialog starts in add mode; callers switch to edit mode with setEditMode.
    setAddMode();
}

void TFrmPrjAU::setAddMode() {
    setWindowTitle(QStringLiteral("项目-添加"));
    btnsave->setVisible(true);
    btnupdate->setVisible(false);
    EdtHTBH->setReadOnly(false);
    // Cleared so that no key from an earlier edit is left behind.
    m_storedContractNo.clear();
    clearFields();
}

void TFrmPrjAU::setEditMode(const QString& contractNo) {
    setWindowTitle(QStringLiteral("项目-编辑"));
    btnsave->setVisible(false);
    btnupdate->setVisible(true);
    m_storedContractNo = contractNo;
    EdtHTBH->setText(contractNo);
    // Read-only because the update finds the row by m_storedContractNo, whatever this field shows.
    EdtHTBH->setReadOnly(true);

    // One read of the whole record; a failed read (shown) leaves the fields empty.
    const QStringList stored = DMProject->Read_Project(contractNo).value_or(QStringList());
    // Finds a column's position in TDMProject::ProjectColumns(). QStringList::value returns an
    // empty string for an unknown name (index -1) or for a row shorter than expected.
    const auto read = [&](const char* column) {
        return stored.value(TDMProject::ProjectColumns().indexOf(QLatin1String(column)));
    };
    EdtXMMC->setText(read("PIXMMC"));
    EdtQYDW->setText(read("PIQYDW"));
    EdtYZF->setText(read("PIYZF"));
    EdtHTFZR->setText(read("PIHTFZR"));
    EdtXMCY->setText(read("PIXMCY"));
    EdtZBQ->setText(read("PIZBQ"));
    MmBZ->setPlainText(read("PIBZ"));

    QStringList unreadable;
    // setText gets the trimmed stored text. If it returns false, the column's name and its
    // untrimmed stored text, in quotes, are added to the note.
    const auto loadDate = [&](NullableDateEdit* picker, const char* column, const QString& name) {
        const QString stored = read(column);
        if (!picker->setText(TrimText(stored)))
            unreadable << name + QStringLiteral("“") + stored + QStringLiteral("”");
    };
    loadDate(DTEQDRQ, "PIQDRQ", QStringLiteral("签订日期"));
    loadDate(DTESGRQ, "PISGRQ", QStringLiteral("施工日期"));
    loadDate(DTEWGRQ, "PIWGRQ", QStringLiteral("完工日期"));
    loadDate(DTEYSRQ, "PIYSRQ", QStringLiteral("验收日期"));
    // The stored text would otherwise vanish unseen on the next update.
    LbDateNote->setText(unreadable.isEmpty()
                            ? QString()
                            : QStringLiteral("注意：") + unreadable.join(QStringLiteral("、")) +
                                  QStringLiteral(" 不是有效日期（应为年-月-日），已留空；"
                                                 "请重新选择，否则更新后该日期为空。"));
    LbDateNote->setVisible(!unreadable.isEmpty());
}

void TFrmPrjAU::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Only a show started by the program moves focus to the contract number.
    if (!event->spontaneous())
        Guarded(this, [this] { FormShow(); });
}

void TFrmPrjAU::FormShow() { EdtHTBH->setFocus(); }

QStringList TFrmPrjAU::readForm() const {
    // Line edits are trimmed here; the date pickers supply their own text.
    const auto t = [](const QLineEdit* e) { return TrimText(e->text()); };
    // The order is the table's column order, not the screen order: the warranty comes before the
    // members. Both handlers rely on values[0] being the contract number.
    return {t(EdtHTBH),        t(EdtXMMC),       t(EdtQYDW),      t(EdtYZF),
            DTEQDRQ->text(),   t(EdtHTFZR),      t(EdtZBQ),       t(EdtXMCY),
            DTESGRQ->text(),   DTEWGRQ->text(),  DTEYSRQ->text(), TrimText(MmBZ->toPlainText())};
}

void TFrmPrjAU::clearFields() {
    // Also hides the date note, so add mode never shows a warning left over from an edit.
    for (QLineEdit* e : {EdtHTBH, EdtXMMC, EdtQYDW, EdtYZF, EdtHTFZR, EdtXMCY, EdtZBQ})
        e->clear();
    MmBZ->clear();
    for (NullableDateEdit* d : {DTEQDRQ, DTESGRQ, DTEWGRQ, DTEYSRQ})
        d->clear();
    LbDateNote->clear();
    LbDateNote->hide();
}

void TFrmPrjAU::btnsaveClick() {
    // Shows the message and focuses the field that caused it. Each check returns this void call to
    // end the handler.
    const auto refuse = [this](const QString& text, QWidget* field) {
        ShowInfo(this, text);
        field->setFocus();
    };
    if (IsBlankText(EdtHTBH->text()))
        return refuse(QStringLiteral("请填写合同编号！"), EdtHTBH);
    if (IsBlankText(EdtXMMC->text()))
        return refuse(QStringLiteral("请填写项目名称！"), EdtXMMC);
    const QStringList values = readForm();
    // An empty optional means the check itself failed; true means the contract number is already
    // taken.
    const auto existing = DMProject->Has_Project(values[0]);
    if (!existing)
        return; // the check failed and has been reported; adding blindly could collide
    if (*existing)
        return refuse(QStringLiteral("添加的合同编号已经存在，请重新输入！"), EdtHTBH);

    // An empty error string means the insert succeeded.
    const QString error = DMProject->Insert_XM(values);
    if (error.isEmpty()) {
        // Yes clears the fields and stays in add mode for the next project; No closes the dialog
        // as accepted.
        if (AskYesNo(this, QStringLiteral("项目信息添加成功，是否继续添加？"))) {
            clearFields();
            EdtHTBH->setFocus();
        } else {
            accept();
        }
    } else {
        // On failure the dialog stays open with the values as typed.
        ShowFollowUpError(this, QStringLiteral("项目信息添加失败，请关闭后重新进行添加！"));
    }
}

void TFrmPrjAU::btnupdateClick() {
    // The contract number is not checked here because it is read-only and comes from the stored
    // key.
    if (IsBlankText(EdtXMMC->text())) {
        ShowInfo(this, QStringLiteral("请填写项目名称！"));
        EdtXMMC->setFocus();
        return;
    }
    QStringList values = readForm();
    // The row is found by its key as stored, surrounding blanks and all.
    values[0] = m_storedContractNo;
    const QString error = DMProject->Update_XM(values);
    if (error.isEmpty()) {
        ShowInfo(this, QStringLiteral("项目信息已更新！"));
        // The caller sees Accepted only after a successful update or add; btncloseClick always
        // gives Rejected.
        accept();
    } else {
        ShowFollowUpError(this, QStringLiteral("项目信息更新失败，请关闭后重新进行更改！"));
    }
}

void TFrmPrjAU::btncloseClick() { reject(); }
