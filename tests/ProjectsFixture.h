#pragma once
// Three projects whose numbers a pattern would confuse, stock and movements in two of them,
// "HT-1" current, and the main window showing its overview. Modal windows opened from the
// main window are driven by the test's handlers instead of blocking.
#include "GridClicks.h"
#include "DataGrid.h"
#include "ShellFixture.h"
#include "UMain.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <functional>

class ProjectsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        exec(QStringLiteral(
            "insert into ProjectInfo values"
            "('HT-1','一号工地','甲建设','业主甲','2024-03-15','张三','12','李四 王五','2024-04-01','','',''),"
            "('HT%','百分工程','乙建设','业主乙','2023-11-02','赵六','','','','','',''),"
            "('HTX','O''Neil 大厦','丙建设','业主甲','2024-12-01','张三','6','','','','','备注');"
            "insert into StockBase(SBXH,SBMC,SBGG,SBDW) values(1,'钢筋','HRB400','吨'),(2,'水泥','P.O 42.5','袋');"
            "insert into StockList(SLJCKXH,SLKCL,SLZRKL,SLZCKL,SLHTBH) values"
            "(1,5,5,0,'HT-1'),(1,3,3,0,'HT%'),(2,2,2,0,'HT%');"
            "insert into StockStorage(SSJCKXH,SSRKSL,SSHTBH) values(1,'3','HT%'),(2,'2','HT%');"
            "insert into StockExport(SEJCKXH,SECKSL,SEHTBH) values(1,'0','HT%');"
            "update ProjectNow set CurrentHTBH='HT-1' where id=1;"));
        CurrentProjectNo = QStringLiteral("HT-1");
        CurrentProjectName = QStringLiteral("一号工地");
        frm = std::make_unique<TFrmMain>(*settings, dir.filePath(QStringLiteral("Log")));
        frm->show();
        frm->RefreshProjectLabel();
        frm->BtnRef->click();
        dialogs.modalHook = [this](QDialog* dialog) {
            const auto it = handlers.find(dialog->metaObject()->className());
            EXPECT_NE(it, handlers.end()) << dialog->metaObject()->className();
            if (it == handlers.end())
                return int(QDialog::Rejected);
            dialog->show();
            it->second(dialog);
            const int result = dialog->result();
            dialog->hide();
            return result;
        };
    }
    void TearDown() override {
        frm.reset();
        ShellTest::TearDown();
    }

    // What the test does with a modal dialog of class W while it is shown.
    template <class W>
    void onModal(std::function<void(W*)> handler) {
        handlers[W::staticMetaObject.className()] = [handler](QDialog* d) {
            handler(static_cast<W*>(d));
        };
    }
    // Presses a tool-bar button of the main window and runs body while its window W is shown.
    template <class W>
    void openFrom(QAbstractButton* button, const std::function<void(W*)>& body) {
        bool ran = false;
        onModal<W>([&](W* w) {
            ran = true;
            body(w);
        });
        button->click();
        EXPECT_TRUE(ran);
    }
    static void clickRow(DataGrid* grid, int row, int column) { ClickGridRow(grid, row, column); }
    int count(const QString& table, const QString& where = QString()) {
        return dm->ReadTableRecordCount(table, where).value_or(-1);
    }
    QString projectField(const QString& number, const QString& column) {
        return dm->ReadFieldValue(QStringLiteral("ProjectInfo"), column,
                                  QStringLiteral(" where PIHTBH=") + QuotedStr(number));
    }

    std::unique_ptr<TFrmMain> frm;
    std::map<std::string, std::function<void(QDialog*)>> handlers;
};
