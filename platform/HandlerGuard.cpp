/*
 * Turns any exception that escapes a window handler into an error message box, so the event loop
 * never sees it. Guarded runs the handler with a TUserAction held for the whole call.
 * GuardedFollowUp makes its own action only when TUserAction::running() reports none.
 */
#include "HandlerGuard.h"

#include "DialogService.h"
#include "UPublic.h"
#include "UserAction.h"

#include <exception>

void ReportUnhandledError(QWidget* parent, const QString& text) {
    Dialogs().messageBox(parent, text, QStringLiteral("错误"), MsgIcon::Error, MsgButtons::Ok);
}

namespace {

void reportEscaped(QWidget* parent, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const TAppError& e) {
        ReportUnhandledError(parent, e.text());
    } catch (const std::exception& e) {
        // The text from what() is read as local 8-bit text.
        ReportUnhandledError(parent, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ReportUnhandledError(parent, QStringLiteral("未知错误"));
    }
}

} // namespace

void Guarded(QWidget* parent, const std::function<void()>& handler) {
    const TUserAction action;
    reportEscaped(parent, handler);
}

void GuardedFollowUp(QWidget* parent, const std::function<void()>& handler) {
    if (!TUserAction::running()) {
        Guarded(parent, handler);
        return;
    }
    reportEscaped(parent, handler);
}
