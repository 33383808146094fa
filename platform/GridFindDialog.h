#pragma once
// The grid's find dialog (Ctrl+F): a text, one column or all of them, next / previous. It is
// modeless, so the user can keep searching while looking at the grid.
#include <QDialog>

class DataGrid;
class QComboBox;
class QLineEdit;
class QPushButton;

class GridFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit GridFindDialog(DataGrid* grid);

    // Refills the column list from the grid's shown columns in their current order.
    void refreshColumns();

    void findNext() { find(true); }
    void findPrevious() { find(false); }

private:
    void find(bool forward);

    DataGrid* m_grid;
    QLineEdit* m_text;
    QComboBox* m_column;
    QPushButton* m_next;
    QPushButton* m_previous;
    QPushButton* m_close;
};
