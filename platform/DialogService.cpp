/*
 * Routes every message box and file dialog through a replaceable service. Dialogs returns the
 * service installed with SetDialogs, or else a function-local Qt implementation, and the ShowInfo,
 * ShowError and AskYesNo helpers build on whichever service is in force. QtDialogService passes
 * the text through PasswordHash::MaskPasswords and normalises its line breaks before showing it,
 * labels its buttons in Chinese, and converts pipe-separated filters to Qt's ";;" form.
 */
#include "DialogService.h"

#include "PasswordHash.h"

#include "UserAction.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

namespace {

// Not owned; null means the built-in Qt service is used.
IDialogService* g_service = nullptr;

} // namespace

// Walks the parts as description/pattern pairs. Example: "Excel (*.xls)|*.xls|Book|*.a;*.b"
// becomes "Excel (*.xls);;Book (*.a *.b)": the first description already holds "(*.xls)" and is
// kept as it is. A trailing description without a pattern passes unchanged.
QString QtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i < parts.size(); i += 2) {
        QString description = parts.at(i);
        // Semicolons between patterns become spaces, the separator Qt expects inside the
        // parentheses.
        const QString pattern =
            i + 1 < parts.size() ? parts.at(i + 1).split(QLatin1Char(';')).join(QLatin1Char(' '))
                                 : QString();
        // Qt reads the patterns from the parentheses of the description only.
        if (!pattern.isEmpty() &&
            !description.contains(QLatin1Char('(') + pattern + QLatin1Char(')')))
            description += QStringLiteral(" (") + pattern + QLatin1Char(')');
        out << description;
    }
    return out.join(QStringLiteral(";;"));
}

IDialogService& Dialogs() {
    // Built on first use and kept until the program exits; an installed test service only shadows
    // it.
    static QtDialogService qtService;
    return g_service ? *g_service : qtService;
}

void SetDialogs(IDialogService* service) { g_service = service; }

void ShowInfo(QWidget* parent, const QString& text) {
    Dialogs().messageBox(parent, text, QStringLiteral("提示"), MsgIcon::Information,
                         MsgButtons::Ok);
}

void ShowError(QWidget* parent, const QString& text) {
    Dialogs().messageBox(parent, text, QStringLiteral("错误"), MsgIcon::Error, MsgButtons::Ok);
}

void ShowFollowUpError(QWidget* parent, const QString& text) {
    // Only the first failure message of the current user action is shown; later calls show
    // nothing.
    if (TUserAction::claimFailureMessage())
        ShowError(parent, text);
}

bool AskYesNo(QWidget* parent, const QString& text, const QString& caption) {
    return Dialogs().messageBox(parent, text, caption, MsgIcon::Question, MsgButtons::YesNo) ==
           MsgResult::Yes;
}

MsgResult QtDialogService::messageBox(QWidget* parent, const QString& text,
                                      const QString& caption, MsgIcon icon, MsgButtons buttons) {
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    // A carriage return alone breaks the line in the message, as the texts expect.
    // No window ever shows a password, whatever text brought it.
    QString shown = PasswordHash::MaskPasswords(text);
    // "\r\n" is replaced first, so that a pair gives one line break instead of two.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(shown);
    switch (icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    if (buttons == MsgButtons::YesNo) {
        QPushButton* yes = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        box.exec();
        // Anything but a click on Yes counts as No, including Escape and closing the window.
        return box.clickedButton() == yes ? MsgResult::Yes : MsgResult::No;
    }
    QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    // An Ok-only box reports Ok however it was closed.
    return MsgResult::Ok;
}

QString QtDialogService::saveFileName(QWidget* parent, const QString& filter,
                                      const QString& initialName, int* chosenFilter) {
    const QString qtFilter = QtFileFilter(filter);
    QString selected;
    // No confirmation before replacing a file: the list is simply saved again.
    const QString name = QFileDialog::getSaveFileName(parent, QString(), initialName, qtFilter,
                                                      &selected, QFileDialog::DontConfirmOverwrite);
    // The selected filter text is looked up in the same ";;" list. indexOf gives -1 when it is not
    // found, and max turns that into 0, the first entry.
    if (chosenFilter)
        *chosenFilter = std::max(0, int(qtFilter.split(QStringLiteral(";;")).indexOf(selected)));
    return name;
}

QString QtDialogService::openFileName(QWidget* parent, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(), QtFileFilter(filter));
}

// Blocks in the dialog's own event loop until the dialog is closed.
int QtDialogService::runModal(QDialog* dialog) { return dialog->exec(); }
