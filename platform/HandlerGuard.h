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

// Connects a signal to a member handler run under the guard.
#define GUARDED(widget, handler) [this, w = (widget)]() { Guarded(w, [this] { handler(); }); }
