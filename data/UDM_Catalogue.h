#pragma once
// The stock catalogue (table StockBase): its list, the single-item writes, the lookups the
// editors make, and the batch import from a workbook (UDM_Import.cpp).
#include "UDM_ImportPlan.h"
#include "UDM_Session.h"

#include <functional>
#include <optional>

class TCatalogueData : public virtual TDbSession {
public:
    // Fills the window's list with the catalogue, searched or whole, in number order.
    void Read_JCK_Info(TQuery& list, const TListSearch& search = {});
    // number is the one Next_CatalogueNumber proposed. With numberTaken, a number another user
    // has taken since (their add came first) is replaced by the next free one, and numberTaken
    // gets the number stored; without it such a number is refused like any duplicate.
    QString Insert_JCK(const QString& number, const QString& name, const QString& model,
                       const QString& unit, const QString& remark,
                       QString* numberTaken = nullptr);
    QString Update_JCK(const QString& number, const QString& name, const QString& model,
                       const QString& unit, const QString& remark);
    QString Delete_JCK(const QString& number);

    // One item as stored, for its editor; number "" when there is no such item. No value when
    // the read failed (its message shown).
    struct TCatalogueItem {
        QString number, name, model, unit, remark;
    };
    std::optional<TCatalogueItem> Read_CatalogueItem(const QString& number);
    // The number an add would be offered: the first free one ("0" when it cannot be read).
    QString Next_CatalogueNumber();
    // The number of the item with exactly this name, model and unit, "" when there is none;
    // no value when the read failed (its message shown).
    std::optional<QString> Find_CatalogueItem(const QString& name, const QString& model,
                                              const QString& unit);
    // How many balance rows and movements refer to the item (it may be deleted only at 0);
    // no value when a count failed (its message shown).
    std::optional<int> Count_ItemUses(const QString& number);
    // The distinct names containing the text (all for ""), pinyin matches included, and the
    // distinct models of a name, sorted by the engine. False when the read failed.
    bool Read_CatalogueNames(QStringList& names, const QString& contains);
    bool Read_CatalogueModels(QStringList& models, const QString& name);

    // ---- batch import (UDM_Import.cpp) -----------------------------------------------
    // cell(row, column) is 1-based, as the worksheet numbers them, and may throw TAppError.
    using CellReader = std::function<QString(int row, int column)>;
    // What an import of the worksheet would do, before anything is stored: the heading found
    // (FindImportHeading) and every row's fate against the catalogue (ClassifyImportRows).
    // Returns "" and fills plan, or the reason: a heading refused, a cell or the catalogue
    // not read. Reporting is left to the caller, whose message it is.
    QString Preview_JCKPL(const CellReader& cell, int rowCount, int columnCount,
                          TImportPlan& plan);
    // Inserts the plan's rows marked 新增 whose name, model and unit are still not in the
    // catalogue, numbered with the first free numbers, all in one transaction, and records
    // them as one import (ImportBatch, ImportBatchItem) that Undo_Import removes.
    // progress(rowsDone) is called every few hundred rows. Returns the failure's text
    // (nothing stored) or empty; added receives the count inserted.
    QString Import_JCKPL(const TImportPlan& plan, const QString& fileName, int& added,
                         const std::function<void(int rowsDone)>& progress = {});
    // The same for the template's layout taken as it is, without heading or row checks:
    // rows from 2 on until the first empty first cell, columns 1-4.
    QString Import_JCKPL(const CellReader& cell, int& added,
                         const std::function<void(int rowsDone)>& progress = {});

    struct TImportBatch {
        qint64 id = 0; // 0: no import recorded
        QString time, fileName;
        int count = 0;
        bool undone = false;
    };
    // The latest import recorded. No value when the read failed (its message shown).
    std::optional<TImportBatch> Read_LastImport();
    // Removes the items the import added, in one transaction, unless any of them is used by a
    // balance row or a movement: then nothing changes and inUse names them ("名称 规格 单位").
    // Items changed since the import (or whose number went to another item) stay; kept counts
    // them. Returns the failure's text (shown and logged), "" otherwise.
    QString Undo_Import(qint64 batch, QStringList& inUse, int& removed, int& kept);

protected:
    TCatalogueData() = default;

private:
    QString importRows(const std::vector<TImportRow>& rows, const QString& fileName, int& added,
                       const std::function<void(int rowsDone)>& progress);
};
