#pragma once
// A date picker that may hold no date. A check box in front says whether there is one: unticked,
// the picker is blank and reads as empty text; ticking it brings a date back (the last one
// chosen, else today). Dates read and write as yyyy-MM-dd text.
#include <QDate>
#include <QWidget>

class QCheckBox;
class QDateEdit;

class NullableDateEdit : public QWidget {
    Q_OBJECT
public:
    explicit NullableDateEdit(QWidget* parent = nullptr);

    bool isEmpty() const;
    // The date, invalid when empty.
    QDate date() const;
    // An invalid date empties the picker.
    void setDate(const QDate& date);
    void clear();
    // "" when empty, else the date as yyyy-MM-dd.
    QString text() const;
    // "" empties the picker. Returns false, leaving the picker empty, for a text that is not a
    // yyyy-MM-dd date.
    bool setText(const QString& text);

    QCheckBox* checkBox() const { return m_check; }
    QDateEdit* dateEdit() const { return m_edit; }

signals:
    void changed();

private:
    void showEmpty(bool empty);

    QCheckBox* m_check;
    QDateEdit* m_edit;
    QDate m_lastDate;
};
