#pragma once
// A dialog service for tests: records every message, answers questions and file dialogs from
// queues, and hands each modal dialog to a hook instead of blocking in exec().
#include "DialogService.h"

#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

struct RecordedMessage {
    QString text;
    QString caption;
    MsgIcon icon;
    MsgButtons buttons;
};

class ScriptedDialogs : public IDialogService {
public:
    ScriptedDialogs() { SetDialogs(this); }
    ~ScriptedDialogs() override { SetDialogs(nullptr); }

    std::vector<RecordedMessage> messages;
    std::deque<MsgResult> answers;    // for Yes/No questions; No when empty
    std::deque<QString> saveNames;    // "" = cancelled; cancelled when empty
    std::deque<int> saveFilters;      // filter entry chosen with each save name; the first when empty
    std::deque<QString> openNames;
    // Receives each modal dialog; its return value is the modal result. When unset the
    // dialog is rejected at once.
    std::function<int(QDialog*)> modalHook;
    // Sees each message while it is up (what the windows show behind it).
    std::function<void(const RecordedMessage&)> onMessage;

    MsgResult messageBox(QWidget*, const QString& text, const QString& caption, MsgIcon icon,
                         MsgButtons buttons) override {
        messages.push_back({text, caption, icon, buttons});
        if (onMessage)
            onMessage(messages.back());
        if (buttons == MsgButtons::Ok)
            return MsgResult::Ok;
        if (answers.empty())
            return MsgResult::No;
        const MsgResult r = answers.front();
        answers.pop_front();
        return r;
    }
    QString saveFileName(QWidget*, const QString& filter, const QString& initialName,
                         int* chosenFilter = nullptr) override {
        lastFilter = filter;
        lastInitialName = initialName;
        const int entry = saveFilters.empty() ? 0 : saveFilters.front();
        if (!saveFilters.empty())
            saveFilters.pop_front();
        if (chosenFilter)
            *chosenFilter = entry;
        return take(saveNames);
    }
    QString openFileName(QWidget*, const QString& filter) override {
        lastFilter = filter;
        return take(openNames);
    }
    int runModal(QDialog* dialog) override {
        modalDialogs.push_back(dialog->objectName());
        return modalHook ? modalHook(dialog) : int(QDialog::Rejected);
    }

    QString lastFilter;
    QString lastInitialName; // the name a save dialog offered
    QStringList modalDialogs;

    QStringList texts() const {
        QStringList out;
        for (const auto& m : messages)
            out << m.text;
        return out;
    }
    const RecordedMessage& last() const { return messages.back(); }
    void clear() { messages.clear(); }

private:
    static QString take(std::deque<QString>& queue) {
        if (queue.empty())
            return QString();
        QString s = queue.front();
        queue.pop_front();
        return s;
    }
};
