#include "ReadOnlyGuard.h"

#include "UDM.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QSet>

namespace {

// The windows' buttons that store, change or delete (their object names are the described
// controls' names; the editors' save buttons included).
const QSet<QString>& writeButtons() {
    static const QSet<QString> names = {
        QStringLiteral("BtnAdd"),       QStringLiteral("Btnadd"),       QStringLiteral("BtnEdit"),
        QStringLiteral("BtnDel"),       QStringLiteral("BtnPL"),        QStringLiteral("BtnUndoPL"),
        QStringLiteral("BtnPostCount"), QStringLiteral("BtnDiscardCount"), QStringLiteral("btnsave"),
        QStringLiteral("btnupdate"),    QStringLiteral("BtnRebuild"),   QStringLiteral("BtnRestore"),
        QStringLiteral("BtnConfirm"),   QStringLiteral("Btnuppwd")};
    return names;
}

// Buttons whose right is their own wherever they sit; the tool bar's entries to windows only
// a 管理员 uses among them (those open windows, so a read-only database leaves them be).
const QHash<QString, TRight>& buttonRights() {
    static const QHash<QString, TRight> rights = {
        {QStringLiteral("BtnPL"), TRight::Import},
        {QStringLiteral("BtnUndoPL"), TRight::Import},
        {QStringLiteral("BtnConfirm"), TRight::Import},
        {QStringLiteral("BtnPostCount"), TRight::StockCount},
        {QStringLiteral("BtnDiscardCount"), TRight::StockCount},
        {QStringLiteral("BtnRebuild"), TRight::Maintenance},
        {QStringLiteral("BtnRestore"), TRight::Maintenance},
        {QStringLiteral("BtnMaintain"), TRight::Maintenance},
        {QStringLiteral("BtnUsers"), TRight::Users},
        // 回收站: a 材料员 restores their own deletes, a 查看 nothing.
        {QStringLiteral("BtnRecycleBin"), TRight::Movements},
    };
    return rights;
}

// The other write buttons (add, edit, delete, save) need the right of the window they are in.
const QHash<QString, TRight>& windowRights() {
    static const QHash<QString, TRight> rights = {
        {QStringLiteral("FrmProject"), TRight::Projects},
        {QStringLiteral("FrmPrjAU"), TRight::Projects},
        {QStringLiteral("FrmStockBase"), TRight::Catalogue},
        {QStringLiteral("FrmStockBaseAU"), TRight::Catalogue},
        {QStringLiteral("FrmPrjStorage"), TRight::Movements},
        {QStringLiteral("FrmPrjExport"), TRight::Movements},
        {QStringLiteral("FrmPrjStorageAU"), TRight::Movements},
        {QStringLiteral("FrmPrjExportAU"), TRight::Movements},
        {QStringLiteral("FrmTransfer"), TRight::Movements},
        {QStringLiteral("FrmStockLimits"), TRight::Movements},
        {QStringLiteral("FrmRecycleBin"), TRight::Movements},
        {QStringLiteral("FrmKCPD"), TRight::StockCount},
        {QStringLiteral("FrmStockTake"), TRight::StockCount},
        {QStringLiteral("FrmMaintain"), TRight::Maintenance},
        {QStringLiteral("FrmUsers"), TRight::Users},
        {QStringLiteral("FrmUserAU"), TRight::Users},
        {QStringLiteral("FrmSuppliers"), TRight::Catalogue},
        {QStringLiteral("FrmTeams"), TRight::Catalogue},
        {QStringLiteral("FrmPartyAU"), TRight::Catalogue},
        {QStringLiteral("FrmDocument"), TRight::Movements},
        {QStringLiteral("FrmMaterialPlans"), TRight::Plans},
        {QStringLiteral("FrmMaterialPlanAU"), TRight::Plans},
    };
    return rights;
}

void greyIfNotAllowed(QAbstractButton* button) {
    // A greyed button is asked too: the reason replaces a tooltip set after the sweep.
    if (!DMProject)
        return;
    const QString name = button->objectName();
    const bool writes = IsWriteButtonName(name);
    const auto right = RightOfButton(button->window()->objectName(), name);
    if (writes && DMProject->ReadOnly()) {
        if (button->isEnabled())
            button->setEnabled(false);
        return;
    }
    if (right && !DMProject->May(*right)) {
        if (button->isEnabled())
            button->setEnabled(false);
        const QString reason = RefusalText(*DMProject->CurrentRole(), *right);
        if (button->toolTip() != reason)
            button->setToolTip(reason);
    }
}

class TWriteFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        // Asked each time: the guard lasts as long as the read-only connection or the role.
        if (t == QEvent::Show || t == QEvent::EnabledChange || t == QEvent::Polish)
            if (auto* button = qobject_cast<QAbstractButton*>(watched))
                greyIfNotAllowed(button);
        return false;
    }
};

} // namespace

bool IsWriteButtonName(const QString& name) {
    return writeButtons().contains(name);
}

std::optional<TRight> RightOfButton(const QString& window, const QString& button) {
    if (const auto own = buttonRights().constFind(button); own != buttonRights().constEnd())
        return *own;
    if (!IsWriteButtonName(button))
        return std::nullopt;
    if (const auto of = windowRights().constFind(window); of != windowRights().constEnd())
        return *of;
    return std::nullopt;
}

void GreyWritesNotAllowed() {
    static TWriteFilter* filter = nullptr;
    if (!qApp)
        return;
    if (!filter) {
        filter = new TWriteFilter(qApp);
        qApp->installEventFilter(filter);
    }
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            greyIfNotAllowed(button);
}
