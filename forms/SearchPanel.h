#pragma once
// The search panel above every list grid: "查询条件：" with the fixed search kinds,
// "查询内容：" with the text, then "查询", "刷新", "导出数据" and "打印". Windows append their own
// controls (labels, buttons) to row().
#include <QStringList>
#include <QWidget>

class QComboBox;
class QFont;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// A push button of a panel row: its width, never the dialog's default (Enter in an edit of
// the window must not press it).
QPushButton* AddPanelButton(QWidget* parent, QHBoxLayout* row, const QString& name,
                            const QString& caption);

class TSearchPanel : public QWidget {
    Q_OBJECT
public:
    TSearchPanel(const QStringList& searchKinds, QWidget* parent);

    // The search text without surrounding blanks and control characters; when it is empty
    // the panel says "请输入查询内容！", puts the focus on the edit and returns "".
    QString checkedSearchText();
    // Empties the edit and selects the first search kind.
    void reset();
    // The font of the captions, the search kinds and the search text.
    void setTextFont(const QFont& font);

    QHBoxLayout* row() const { return m_row; }
    // A push button of the panel's size, appended to the row.
    QPushButton* addButton(const QString& name, const QString& caption);
    // A hidden label holding a remembered value.
    QLabel* addHiddenLabel(const QString& name);

    QComboBox* cbblist;
    QLineEdit* edtSearch;
    QPushButton* btnSearch;
    QPushButton* BtnRef;
    QPushButton* BtnExport;
    QPushButton* BtnPrint;

private:
    QHBoxLayout* m_row;
    QLabel* m_kindCaption;
    QLabel* m_textCaption;
};
