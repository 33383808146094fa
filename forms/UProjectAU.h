#pragma once
// The project editor: adds projects one after another, or changes one project whose
// contract number stays fixed.
#include <QDialog>

class NullableDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// A label in red (required markers, warnings, the current project).
QLabel* RedLabel(const QString& text, QWidget* parent);

class TFrmPrjAU : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPrjAU(QWidget* owner = nullptr);

    // "项目-添加": empty fields, "保存" shown.
    void setAddMode();
    // "项目-编辑": the project's stored values, its contract number read-only, "更新" in
    // the place of "保存". A stored date that is not a date leaves its picker empty and
    // the dialog says so in LbDateNote.
    void setEditMode(const QString& contractNo);

    void FormShow();
    void btnsaveClick();
    void btnupdateClick();
    void btncloseClick();

    QLineEdit* EdtHTBH;
    QLineEdit* EdtXMMC;
    QLineEdit* EdtQYDW;
    QLineEdit* EdtYZF;
    NullableDateEdit* DTEQDRQ;
    QLineEdit* EdtHTFZR;
    QLineEdit* EdtXMCY;
    QLineEdit* EdtZBQ;
    NullableDateEdit* DTESGRQ;
    NullableDateEdit* DTEWGRQ;
    NullableDateEdit* DTEYSRQ;
    QPlainTextEdit* MmBZ;
    QLabel* LbDateNote;
    QPushButton* btnupdate;
    QPushButton* btnsave;
    QPushButton* btnclose;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The twelve values in column order, trimmed; dates as yyyy-MM-dd or "".
    QStringList readForm() const;
    void clearFields();

    // The contract number exactly as stored, for finding the row on update.
    QString m_storedContractNo;
};
