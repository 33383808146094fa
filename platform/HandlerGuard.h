#pragma once
// Every window handler runs under Guarded(): an error that escapes the handler becomes the
// general error report (a message box with its text) and the program goes on.
#include <QString>
#include <functional>

class QWidget;

// Shows the error text of the general error report.
void ReportUnhandledError(QWidget* parent, const QString& text);

// Runs handler; any exception it lets out is reported, never passed on to the event loop.
void Guarded(QWidget* parent, const std::function<void()>& handler);

// The same for what a window does because of another's action (re-reading its list after a
// write the data module told of): part of that action, so a failure with the same cause is
// shown once. Outside any action it is an action of its own.
void GuardedFollowUp(QWidget* parent, const std::function<void()>& handler);

// Connects a signal to a member handler run under the guard.
#define GUARDED(widget, handler) [this, w = (widget)]() { Guarded(w, [this] { handler(); }); }
