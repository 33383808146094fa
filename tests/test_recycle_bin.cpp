// The 回收站 window: a delete listed, 恢复 brings it back and takes it off the list.
#include "GridClicks.h"
#include "ShellFixture.h"
#include "UFrmRecycleBin.h"

#include <QToolButton>

namespace {

// Relies on the shell fixture for the connection dm, the exec helper and the dialogs recorder,
// which supplies answers to message boxes and records their texts.
class RecycleBinWindowTest : public ShellTest {};

TEST_F(RecycleBinWindowTest, RestoreBringsTheSelectedDeleteBackAndListsItNoMore) {
    dm->Set_CurrentUser(QStringLiteral("admin"), TRole::Admin);
    exec(QStringLiteral("insert into StockBase(SBXH,SBMC,SBGG,SBDW) values (1,'水泥','P.O','吨'),(2,'砂','中','方');"
                        "insert into ProjectInfo(PIHTBH,PIXMMC) values ('HT-1','一');"));
    // One receipt of 300 for item 1 is added and then deleted, and base item 2 is deleted, so the
    // bin holds two delete lines.
    ASSERT_EQ(dm->Insert_XMRK("1", "300", "2024-03-15", "HT-1", QString()), QString());
    // With no where clause this reads SSXH from the only receipt in the table, which is the one
    // just inserted.
    const QString record = dm->ReadFieldValue(QStringLiteral("StockStorage"), QStringLiteral("SSXH"), QString());
    ASSERT_EQ(dm->Delete_XMRK(record), QString());
    ASSERT_EQ(dm->Delete_JCK("2"), QString());

    TFrmRecycleBin window;
    window.show();
    ASSERT_EQ(window.List().RecordCount(), 2);
    // The bin window only restores: the add and delete buttons are hidden and the edit button
    // carries the restore label.
    EXPECT_FALSE(window.BtnAdd->isVisible());
    EXPECT_FALSE(window.BtnDel->isVisible());
    EXPECT_EQ(window.BtnEdit->text(), QStringLiteral("恢复"));

    // Newest first: the receipt is the second line.
    ClickGridRow(window.grid, 1);
    ASSERT_EQ(window.selected(1), QStringLiteral("入库删除"));
    // The recorder answers Yes to the confirmation. Two messages are expected, the question and
    // the done notice, and both name the restored record by its number.
    dialogs.answers = {MsgResult::Yes};
    window.BtnEdit->click();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages.front().text,
              QStringLiteral("是否要恢复“入库删除（记录：%1）”删除的内容？").arg(record));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("“入库删除（记录：%1）”删除的内容已经恢复！").arg(record));
    EXPECT_EQ(dm->ReadFieldValue(QStringLiteral("StockStorage"), QStringLiteral("SSRKSL"),
                                 QStringLiteral(" where SSXH=") + record),
              QStringLiteral("300"));
    // The list follows the restore by itself.
    ASSERT_EQ(window.List().RecordCount(), 1);
    // The one line left is the base-item delete, identified by its OLDZ action column.
    EXPECT_EQ(window.List().ValueText(0, window.List().FieldIndex(QStringLiteral("OLDZ"))),
              QStringLiteral("基础库删除"));
}

} // namespace
