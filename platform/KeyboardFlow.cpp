/*
 * Adds keyboard behaviour to editor widgets through event filters that consume only the keys they
 * handle and pass all other events on. Each filter object is parented to a widget it serves and is
 * deleted with it. On one widget, the filter installed last sees a key first. That is why
 * EnterChoosesOnly goes after EnterFlow: when it lets Enter pass, EnterFlow then moves on.
 */
#include "KeyboardFlow.h"

#include "Pinyin.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>

namespace {

// Visibility is judged against the window, not the screen, so inputs of a form not yet shown still
// count; only line edits are checked for read-only.
bool takesInput(QWidget* w) {
    if (!w->isVisibleTo(w->window()) || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus)
        return false;
    const auto* edit = qobject_cast<QLineEdit*>(w);
    return !(edit && edit->isReadOnly());
}

bool isPlainEnter(QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad modifier is dropped so the numeric keypad's Enter counts as plain, while Shift,
    // Ctrl or Alt with Enter do not.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
}

class EnterFlow : public QObject {
public:
    EnterFlow(QWidget* owner, const QList<QWidget*>& inputs, std::function<void()> finish)
        : QObject(owner), m_inputs(inputs), m_finish(std::move(finish)) {
        for (QWidget* w : m_inputs)
            w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!isPlainEnter(event))
            return false;
        // While the combo's list is open, Enter belongs to the list for choosing an entry.
        if (auto* combo = qobject_cast<QComboBox*>(watched); combo && combo->view()->isVisible())
            return false;
        // Scanning starts after the watched input and skips those that take no input; when none is
        // left, as in the last input, finish runs and the key is consumed.
        const qsizetype at = m_inputs.indexOf(static_cast<QWidget*>(watched));
        for (qsizetype i = at + 1; i < m_inputs.size(); ++i) {
            if (takesInput(m_inputs[i])) {
                m_inputs[i]->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
        m_finish();
        return true;
    }

private:
    QList<QWidget*> m_inputs;
    std::function<void()> m_finish;
};

class PinyinJump : public QObject {
public:
    explicit PinyinJump(QComboBox* combo) : QObject(combo), m_combo(combo) {
        combo->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift stays allowed, so capital letters work too; only single ASCII letters and digits
        // go on.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const QString text = key->text();
        if (text.size() != 1 || text[0].unicode() > 0x7f || !text[0].isLetterOrNumber())
            return false;
        // Letters typed in quick succession make one search, as the list's own search does.
        if (!m_typing.isValid() || m_typing.elapsed() > QApplication::keyboardInputInterval())
            m_typed.clear();
        m_typing.start();
        if (m_typed.isEmpty() && text[0].isDigit())
            return false; // a name beginning with digits is found by the list's own search
        m_typed += text;
        int found = find(m_typed);
        // Example: typing s then n quickly searches "sn"; if no entry starts with it, the search
        // restarts as "n" alone rather than finding nothing.
        if (found < 0 && m_typed.size() > 1) {
            m_typed = text; // a new search from this letter
            found = find(m_typed);
        }
        // activated is emitted only on a real change, as for a keyboard choice; the key is
        // consumed even when nothing matched.
        if (found >= 0 && found != m_combo->currentIndex()) {
            m_combo->setCurrentIndex(found);
            emit m_combo->activated(found);
        }
        return true;
    }

private:
    int find(const QString& typed) const {
        for (int i = 0; i < m_combo->count(); ++i)
            if (Pinyin::StartsWith(m_combo->itemText(i), typed))
                return i;
        return -1;
    }

    QComboBox* m_combo;
    QString m_typed;
    QElapsedTimer m_typing;
};

// Enter in a search text chooses the drop-down's only entry (as a keyboard choice would) and
// goes on to `next`; among several it goes to the drop-down to choose from.
class EnterChoosesOnly : public QObject {
public:
    EnterChoosesOnly(QLineEdit* search, QComboBox* choice, QWidget* next)
        : QObject(search), m_choice(choice), m_next(next) {
        search->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // With an empty choice, Enter passes on untouched, so an EnterFlow below it handles the
        // key.
        if (!isPlainEnter(event) || m_choice->count() == 0)
            return false;
        if (m_choice->count() > 1) {
            m_choice->setFocus(Qt::TabFocusReason);
            return true;
        }
        // The focus is noted before emitting activated, so a receiver that moves the focus itself
        // is not overridden.
        QWidget* const before = m_choice->window()->focusWidget();
        if (m_choice->currentIndex() != 0)
            m_choice->setCurrentIndex(0);
        emit m_choice->activated(0);
        if (m_next && takesInput(m_next) && m_choice->window()->focusWidget() == before)
            m_next->setFocus(Qt::TabFocusReason);
        return true;
    }

private:
    QComboBox* m_choice;
    QWidget* m_next;
};

// Up and Down in a closed drop-down open its list instead of choosing the neighbour: the
// choice (and whatever follows it, such as moving on to the next field) waits for Enter.
class ArrowOpensList : public QObject {
public:
    explicit ArrowOpensList(QComboBox* combo) : QObject(combo), m_combo(combo) {
        combo->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only plain Up or Down is handled, keypad included; an empty list is not opened and the
        // key goes through.
        if ((key->key() != Qt::Key_Down && key->key() != Qt::Key_Up) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || m_combo->count() == 0)
            return false;
        m_combo->showPopup();
        return true;
    }

private:
    QComboBox* m_combo;
};

} // namespace

void InstallEnterChoosesOnly(QLineEdit* search, QComboBox* choice, QWidget* next) {
    new EnterChoosesOnly(search, choice, next);
}

void InstallArrowOpensList(QComboBox* combo) { new ArrowOpensList(combo); }

void FocusFirstInput(const QList<QWidget*>& inputs) {
    for (QWidget* w : inputs) {
        if (takesInput(w)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void InstallEnterFlow(QWidget* owner, const QList<QWidget*>& inputs, std::function<void()> finish) {
    new EnterFlow(owner, inputs, std::move(finish));
}

void InstallPinyinJump(QComboBox* combo) { new PinyinJump(combo); }

void BindShortcut(QAbstractButton* button, const QKeySequence& keys, const QString& also) {
    // A window-context shortcut fires anywhere in the button's window; the button is the
    // connection's context, so the connection ends with it.
    auto* shortcut = new QShortcut(keys, button->window());
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        // A disabled or hidden button is not clicked, even though its shortcut stays live.
        if (button->isEnabled() && button->isVisibleTo(button->window()))
            button->click();
    });
    // Example: a button captioned 删除 with Delete and also "或双击行" gets the tooltip 删除（Delete，或双击行）.
    QString keysText = keys.toString(QKeySequence::NativeText);
    if (!also.isEmpty())
        keysText += QStringLiteral("，") + also;
    button->setToolTip(button->text() + QStringLiteral("（") + keysText + QStringLiteral("）"));
}
