#include "GridExport.h"

#include "DataGrid.h"
#include "DialogService.h"
#include "UPublic.h"

QString CompleteXlsFileName(const QString& chosenName) {
    const QString name = TrimText(chosenName);
    QString ending = name.right(3);
    // Only ASCII letters change case: a full-width "ｘｌｓ" is not the extension.
    for (QChar& c : ending)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return ending == QLatin1String("XLS") ? name : name + QStringLiteral(".xls");
}

void ExportGridToXls(QWidget* window, DataGrid* grid, const QString& messagePrefix) {
    const QString chosen =
        Dialogs().saveFileName(window, QStringLiteral("Excel (*.xls)|*.xls"), QString());
    if (chosen.isEmpty())
        return;
    const QString fileName = CompleteXlsFileName(chosen);
    grid->exportToXls(fileName);
    ShowInfo(window, messagePrefix + fileName);
}
