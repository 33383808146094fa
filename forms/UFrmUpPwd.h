#pragma once
// Replaces the stored password of the logged-in user.
#include <QDialog>

class QLineEdit;
class QPushButton;

class TFrmUpPwd : public QDialog {
    Q_OBJECT
public:
    explicit TFrmUpPwd(QWidget* owner = nullptr);

    QLineEdit* edtpwd;
    QLineEdit* edtNPwd;
    QLineEdit* edtENPwd;
    QPushButton* btnupdate;
    QPushButton* btnclose;

    void btnupdateClick();
    void btncloseClick();
};
