#pragma once
// One user: a new one (name, password, role), or an existing one's role and, when typed, a new
// password.
#include "UDM_Rights.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class TFrmUserAU : public QDialog {
    Q_OBJECT
public:
    // An empty userName adds a user; otherwise that user (with their role) is edited.
    TFrmUserAU(QWidget* owner, const QString& userName, TRole role);

    void btnsaveClick();

    QLineEdit* EdtYH;
    QLineEdit* EdtMM;
    QLineEdit* EdtQRMM;
    QComboBox* CbbJS;
    QPushButton* btnsave;
    QPushButton* btnclose;

private:
    bool adding() const { return m_user.isEmpty(); }
    QString m_user;
    TRole m_role;
};
