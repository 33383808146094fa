#include "ReadOnlyGuard.h"

#include "UDM.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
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

class TReadOnlyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        // Asked each time: the guard lasts only as long as the read-only connection.
        if ((t == QEvent::Show || t == QEvent::EnabledChange || t == QEvent::Polish) && DMProject &&
            DMProject->ReadOnly()) {
            if (auto* button = qobject_cast<QAbstractButton*>(watched))
                if (button->isEnabled() && IsWriteButtonName(button->objectName()))
                    button->setEnabled(false);
        }
        return false;
    }
};

} // namespace

bool IsWriteButtonName(const QString& name) {
    return writeButtons().contains(name);
}

void GreyWritesWhileReadOnly() {
    static TReadOnlyFilter* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new TReadOnlyFilter(qApp);
    qApp->installEventFilter(filter);
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            if (IsWriteButtonName(button->objectName()))
                button->setEnabled(false);
}
