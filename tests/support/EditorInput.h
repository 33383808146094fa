#pragma once
// Chooses an item in a storage-in or export-out editor as the storekeeper does: the name, then
// the model, each announced as a user's choice.
#include "UFrmMovementEditor.h"

#include <QComboBox>
#include <gtest/gtest.h>

inline void PickEditorItem(TFrmMovementEditor& e, const QString& name, const QString& model) {
    for (auto [combo, text] : {std::pair{e.CbbWPMC, name}, {e.CbbGGXH, model}}) {
        const int i = combo->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        combo->setCurrentIndex(i);
        emit combo->activated(i);
    }
}
