#pragma once
// Keyboard entry in the editors: Enter walks through the inputs and, in the last one, does
// what the form's button does; drop-downs jump to an entry by the pinyin of typed letters.
#include <QList>
#include <functional>

class QAbstractButton;
class QComboBox;
class QKeySequence;
class QLineEdit;
class QWidget;

// Enter (either key, no modifier) in one of `inputs` moves the focus to the next of them that
// is shown, enabled and not read-only; in the last such one it calls `finish`. An open
// drop-down list keeps Enter for itself.
void InstallEnterFlow(QWidget* owner, const QList<QWidget*>& inputs, std::function<void()> finish);

// Enter in a search text with one entry left in `choice` chooses it (activated is emitted, as
// for a keyboard choice) and moves on to `next` (unless the choice moved the focus itself);
// with several entries the focus goes to `choice`. Install after InstallEnterFlow: the filter
// installed last sees the key first.
void InstallEnterChoosesOnly(QLineEdit* search, QComboBox* choice, QWidget* next);

// Up and Down in the closed drop-down open its list rather than choosing the next entry.
void InstallArrowOpensList(QComboBox* combo);

// Focus on the first of `inputs` that is shown, enabled and writable.
void FocusFirstInput(const QList<QWidget*>& inputs);

// Typed Latin letters (and digits after them, typed in quick succession) make the drop-down
// choose its first entry whose pinyin initials or whole pinyin begin with them ("sn" 水泥),
// as a choice by the keyboard does (activated is emitted). Other keys work as before.
void InstallPinyinJump(QComboBox* combo);

// The keys press the button anywhere in its window (when it is enabled and shown; an input
// that uses the keys itself, such as Delete in a text, keeps them). The button's tooltip
// announces them after its caption: "删除（Delete）"; `also` adds another way ("或双击行").
void BindShortcut(QAbstractButton* button, const QKeySequence& keys, const QString& also = {});
