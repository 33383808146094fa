#pragma once
// Keyboard entry in the editors: Enter walks through the inputs and, in the last one, does
// what the form's button does; drop-downs jump to an entry by the pinyin of typed letters.
#include <QList>
#include <functional>

class QAbstractButton;
class QComboBox;
class QKeySequence;
class QWidget;

// Enter (either key, no modifier) in one of `inputs` moves the focus to the next of them that
// is shown, enabled and not read-only; in the last such one it calls `finish`. An open
// drop-down list keeps Enter for itself.
void InstallEnterFlow(QWidget* owner, const QList<QWidget*>& inputs, std::function<void()> finish);

// Typed Latin letters (and digits after them, typed in quick succession) make the drop-down
// choose its first entry whose pinyin initials or whole pinyin begin with them ("sn" 水泥),
// as a choice by the keyboard does (activated is emitted). Other keys work as before.
void InstallPinyinJump(QComboBox* combo);

// The keys press the button anywhere in its window (when it is enabled and shown; an input
// that uses the keys itself, such as Delete in a text, keeps them). The button's tooltip
// announces them after its caption: "删除（Delete）"; `also` adds another way ("或双击行").
void BindShortcut(QAbstractButton* button, const QKeySequence& keys, const QString& also = {});
