#pragma once
// Every message box, file dialog and modal run of the windows goes through one service, so
// tests can answer them from a script instead of blocking in a nested event loop.
#include <QString>

class QDialog;
class QWidget;

enum class MsgIcon { Information, Warning, Error, Question };
enum class MsgButtons { Ok, YesNo };
enum class MsgResult { Ok, Yes, No, Cancel };

class IDialogService {
public:
    virtual ~IDialogService() = default;

    virtual MsgResult messageBox(QWidget* parent, const QString& text, const QString& caption,
                                 MsgIcon icon, MsgButtons buttons) = 0;
    // filter in the "Description (*.ext)|*.ext" form; an empty result means cancelled.
    // chosenFilter, when given, receives the index of the filter entry the user chose.
    virtual QString saveFileName(QWidget* parent, const QString& filter,
                                 const QString& initialName, int* chosenFilter = nullptr) = 0;
    virtual QString openFileName(QWidget* parent, const QString& filter) = 0;
    // Shows the dialog modally and returns its result code (QDialog::Accepted/Rejected).
    virtual int runModal(QDialog* dialog) = 0;
};

// The service in force; the Qt one unless a test installed another.
IDialogService& Dialogs();
// Installs a service (nullptr restores the Qt one). The caller keeps ownership.
void SetDialogs(IDialogService* service);

// Short forms for the three kinds of message every window uses.
void ShowInfo(QWidget* parent, const QString& text);                 // "提示", information
void ShowError(QWidget* parent, const QString& text);                // "错误", error
// A window's own note after a failure the data module may already have shown: said only
// when this user action has shown no failure yet (one failure, one message).
void ShowFollowUpError(QWidget* parent, const QString& text);
bool AskYesNo(QWidget* parent, const QString& text, const QString& caption = QStringLiteral("提示"));

// A "Description|*.ext" filter in Qt's form: "Description (*.ext)", entries joined by ";;".
QString QtFileFilter(const QString& filter);

class QtDialogService : public IDialogService {
public:
    MsgResult messageBox(QWidget* parent, const QString& text, const QString& caption,
                         MsgIcon icon, MsgButtons buttons) override;
    QString saveFileName(QWidget* parent, const QString& filter, const QString& initialName,
                         int* chosenFilter = nullptr) override;
    QString openFileName(QWidget* parent, const QString& filter) override;
    int runModal(QDialog* dialog) override;
};
