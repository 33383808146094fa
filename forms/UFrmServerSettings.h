#pragma once
// 连接设置: the PostgreSQL server this user's next start works on (the network edition), kept
// in the per-user settings store. Never a password: it is typed at the login (or libpq reads
// it from ~/.pgpass).
#include <QDialog>

class QLineEdit;
class QPushButton;
class TSettingsStore;

// The settings store's name of the chosen connection string; empty means the database file.
inline const QString kServerSetting = QStringLiteral("ServerConnection");

class TFrmServerSettings : public QDialog {
    Q_OBJECT
public:
    explicit TFrmServerSettings(TSettingsStore& settings, QWidget* parent = nullptr);

    QLineEdit* edtConn;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    void btnOKClick();

private:
    TSettingsStore& m_settings;
};
