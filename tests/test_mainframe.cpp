// The main window's frame, its login gate and exit question, and the program's run from
// start to end.
#include "ShellFixture.h"
#include "Startup.h"
#include "UFrmServerSettings.h"
#include "UFrmUpPwd.h"
#include "ULogin.h"
#include "UMain.h"
#include "uProgLog.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The exit question's exact text. Both the frame tests and the whole-run tests compare recorded
// message texts against it.
const QString kExitQuestion = QStringLiteral("是否要退出\"Tallyvane\"？");

// Scans the top-level widgets and returns the first TFrmMain it finds, or nullptr if there is
// none. The whole-run tests need this because RunProgram builds the main window itself and hands
// the test no pointer to it.
TFrmMain* findMainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<TFrmMain*>(w))
            return main;
    return nullptr;
}

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    int shows = 0;
    // Counts only QEvent::Show, so a window shown, hidden and shown again counts 2. It returns
    // false so the event still reaches the widget and filtering never changes what the widget
    // does.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

// Each test gets a fresh TFrmMain built from the base fixture's settings, with its run log in a
// Log folder inside the fixture's temporary directory.
class MainFrameTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        frm = std::make_unique<TFrmMain>(*settings, dir.filePath(QStringLiteral("Log")));
    }
    void TearDown() override {
        // frm was built from *settings, so it is dropped before the base fixture tears down what
        // it refers to.
        frm.reset();
        ShellTest::TearDown();
    }
    // The login dialog's modal run: types the password, presses "登录" or "退出".
    void scriptLogin(const QString& password, bool login = true) {
        // Replaces the login dialog's modal run. The value returned is the dialog's own result, so
        // the gate sees Accepted only if the pressed button accepted the dialog.
        dialogs.modalHook = [this, password, login](QDialog* dialog) {
            auto* frmLogin = qobject_cast<TFrmLogin*>(dialog);
            EXPECT_NE(frmLogin, nullptr);
            // A dialog of another type is a failure. Returning Rejected ends the gate instead of
            // dereferencing a null login.
            if (!frmLogin)
                return int(QDialog::Rejected);
            // The main window must still be hidden while the login runs; it may appear only once
            // the login is accepted.
            EXPECT_FALSE(frm->isVisible());
            frmLogin->show();
            frmLogin->edtpwd->setText(password);
            (login ? frmLogin->btnLogin : frmLogin->btnclose)->click();
            // Records whether pressing the button itself made the main window visible, before the
            // hook hands control back to the gate.
            visibleAtAcceptance = frm->isVisible();
            return frmLogin->result();
        };
    }

    std::unique_ptr<TFrmMain> frm;
    // Set only by scriptLogin's hook, so it stays false if the login dialog was never run.
    bool visibleAtAcceptance = false;
};

TEST_F(MainFrameTest, FrameLayoutAndCaptions) {
    EXPECT_EQ(frm->windowTitle(), QStringLiteral("TallyvaneV1.0【单机版】"));
    EXPECT_EQ(frm->size(), QSize(1340, 740));

    // Each separator becomes "|" and each button becomes "objectName caption". One comparison then
    // checks order, names, captions and where the separators sit.
    QStringList bar;
    for (QAction* action : frm->ToolBar->actions()) {
        if (action->isSeparator()) {
            bar << QStringLiteral("|");
            continue;
        }
        auto* button = qobject_cast<QToolButton*>(frm->ToolBar->widgetForAction(action));
        // Every non-separator action must be backed by a QToolButton. The ASSERT stops the test at
        // the first action that is not, before button is dereferenced.
        ASSERT_NE(button, nullptr);
        bar << button->objectName() + QLatin1Char(' ') + button->text();
        EXPECT_EQ(button->size(), QSize(75, 40));
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_FALSE(button->icon().isNull());
    }
    EXPECT_EQ(bar, QStringList({"BtnPrj 项目管理", "BtnSIn 项目入库", "BtnSExp 项目出库",
                                "BtnReceiptDoc 入库单", "BtnIssueDoc 领料单",
                                "BtnSBase 基础库", "BtnParties 往来单位", "BtnKCPD 库存盘点", "BtnReports 报表查询",
                                "BtnWarnings 库存预警", "BtnOperationLog 操作日志", "BtnPlans 材料计划", "|",
                                "Btnuppwd 修改密码", "BtnMaintain 数据维护", "BtnUsers 用户管理",
                                "BtnRecycleBin 回收站", "|",
                                "BtnExit 退出系统"}));

    ASSERT_EQ(frm->PageControl->count(), 1);
    EXPECT_EQ(frm->PageControl->tabText(0), QStringLiteral("库存总览"));
    EXPECT_EQ(frm->Panel_Search->height(), 45);
    // The panel from left to right.
    QStringList panel;
    QLayout* row = frm->Panel_Search->layout();
    // Walks the search panel's layout in order and skips items without a widget, such as
    // stretches. Unnamed labels are recorded by their text and must have a buddy. Buttons are
    // recorded by name and caption, and anything else by object name. For example, the label
    // "查询条件：" is followed by "cbblist".
    for (int i = 0; i < row->count(); ++i) {
        QWidget* w = row->itemAt(i)->widget();
        if (!w)
            continue;
        if (auto* label = qobject_cast<QLabel*>(w); label && label->objectName().isEmpty()) {
            panel << label->text();
            EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            panel << button->objectName() + QLatin1Char(' ') + button->text();
        } else {
            panel << w->objectName();
        }
    }
    EXPECT_EQ(panel,
              QStringList({"查询条件：", "cbblist", "查询内容：", "edtSearch", "btnSearch 查询",
                           "BtnRef 刷新", "BtnExport 导出数据", "BtnPrint 打印", "LbUSXMXX"}));
    EXPECT_EQ(frm->cbblist->count(), 2);
    EXPECT_EQ(frm->cbblist->itemText(0), QStringLiteral("物品名称"));
    EXPECT_EQ(frm->cbblist->itemText(1), QStringLiteral("规格型号"));
    EXPECT_EQ(frm->cbblist->currentIndex(), 0);
    EXPECT_FALSE(frm->cbblist->isEditable());
    EXPECT_TRUE(frm->LbUSXMXX->alignment() & Qt::AlignRight);
    // These labels carry no text and stay hidden, so the panel walk above never lists them.
    for (QLabel* hidden : {frm->LbXH, frm->LbMC, frm->LbJCKXH}) {
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
        EXPECT_TRUE(hidden->text().isEmpty());
    }
    // The overview grid is laid out inside the grid host, not in some other layout of the page.
    EXPECT_EQ(frm->overviewLayout(), frm->gridHost()->layout());

    EXPECT_EQ(frm->StatusPane_Title->text(), QStringLiteral("TallyvaneV1.0【单机版】"));
    EXPECT_EQ(frm->StatusPane_Title->alignment(), Qt::AlignCenter);
    EXPECT_EQ(frm->StatusPane_Clock->alignment(), Qt::AlignCenter);
    // The clock shows a four-digit year followed by two-digit month, day, hour, minute and second
    // fields, with no other characters around them.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(frm->StatusPane_Clock->text())
                    .hasMatch())
        << frm->StatusPane_Clock->text().toStdString();

    // Shown, the grid's place fills the page below the panel; the clock sits at the right.
    frm->show();
    // Lets the layouts give the widgets their geometry after show, so the rectangles below are
    // final.
    QCoreApplication::processEvents();
    const QRect panelRect = frm->Panel_Search->geometry();
    const QRect hostRect = frm->gridHost()->geometry();
    // QRect::bottom is top + height - 1, so a top of bottom + 1 means the grid host starts on the
    // very next pixel row, with no gap and no overlap.
    EXPECT_EQ(hostRect.top(), panelRect.bottom() + 1);
    // The host reaches the last pixel row of the tab sheet, so it fills the page below the panel.
    EXPECT_EQ(hostRect.bottom(), frm->TabSheet_KCZL->height() - 1);
    EXPECT_GT(frm->StatusPane_Clock->x(), frm->StatusPane_Title->x());
    frm->hide();
}

// Qt's own dialogs (the file dialogs of export and import) speak the program's language.
TEST(Translations, QtsOwnDialogsSpeakChinese) {
    // The lookups below use Qt's own translation contexts, so they pass only if Qt's Chinese
    // catalogues were installed, not just the program's own.
    ASSERT_TRUE(InstallChineseTranslations());
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("查找范围："));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
}

TEST_F(MainFrameTest, OnlyAYesToTheExitQuestionCloses) {
    struct Way {
        const char* name;
        std::function<void(TFrmMain&)> close;
    };
    // Both exit paths, the tool bar button and the window's close box, must put the same question.
    const Way ways[] = {{"button", [](TFrmMain& w) { w.BtnExit->click(); }},
                        {"close box", [](TFrmMain& w) { w.close(); }}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Shown again on each pass, because the previous pass ended with the window hidden.
        frm->show();
        frm->edtSearch->setText(QStringLiteral("钢筋"));
        dialogs.clear();
        // The scripted answers are used in order: the first close is answered No and the second
        // Yes.
        dialogs.answers = {MsgResult::No, MsgResult::Yes};
        way.close(*frm);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.last().text, kExitQuestion);
        EXPECT_EQ(dialogs.last().caption, QStringLiteral("退出系统"));
        EXPECT_EQ(dialogs.last().icon, MsgIcon::Question);
        EXPECT_EQ(dialogs.last().buttons, MsgButtons::YesNo);
        EXPECT_TRUE(frm->isVisible());
        // Declining the question leaves the window open with its state untouched, so the search
        // text typed before is still there.
        EXPECT_EQ(frm->edtSearch->text(), QStringLiteral("钢筋"));

        way.close(*frm);
        // The second attempt asks again rather than reusing the earlier answer, so two questions
        // have now been put in total.
        EXPECT_EQ(dialogs.messages.size(), 2u);
        EXPECT_FALSE(frm->isVisible());
    }
}

TEST_F(MainFrameTest, LoginGateLoadsTheCurrentProjectIntoTheLabel) {
    exec(QStringLiteral(
        "insert into ProjectInfo(PIHTBH, PIXMMC) values('HT-01', '一号工地'), "
        "('O''Hara-7', '奥哈拉'), ('', '无编号');"
        "insert into StockBase(SBXH, SBMC, SBGG, SBDW) values(1, '钢筋', 'HRB400', '吨');"
        "insert into StockList(SLJCKXH, SLKCL, SLZRKL, SLZCKL, SLHTBH) values"
        "(1, 5, 5, 0, 'HT-01'), (1, 2, 2, 0, 'O''Hara-7');"));
    struct Case {
        const char* projectNow; // nullptr: no ProjectNow row with id 1
        const char* label;
        int rows;
    };
    // HT-99 has no ProjectInfo row, so its name is empty and no stock rows match. With ProjectNow
    // emptied the current project is the empty string. That matches the ProjectInfo row whose
    // PIHTBH is '', so the label reads "/无编号", and since no StockList row has an empty SLHTBH the
    // count is 0.
    const Case cases[] = {
        {"HT-01", "当前使用项目：HT-01/一号工地  ", 1},
        {"O'Hara-7", "当前使用项目：O'Hara-7/奥哈拉  ", 1},
        {"HT-99", "当前使用项目：HT-99/  ", 0},
        {nullptr, "当前使用项目：/无编号  ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The apostrophe case goes through QuotedStr, and the label then has to show O'Hara-7
        // exactly as written.
        exec(c.projectNow ? QStringLiteral("insert or replace into ProjectNow values(1, %1);")
                                .arg(QuotedStr(QString::fromUtf8(c.projectNow)))
                          : QStringLiteral("delete from ProjectNow;"));
        // Built after ProjectNow is set for this case. Assigning it destroys the previous case's
        // window.
        frm = std::make_unique<TFrmMain>(*settings, dir.filePath(QStringLiteral("Log")));
        // Set to another format first, so that the check below proves the gate itself switches the
        // program to year-month-day dates.
        ShortDateFormat = QStringLiteral("dd/MM/yyyy");
        dialogs.clear();
        // Cleared so each case expects exactly one modal run, the login.
        dialogs.modalDialogs.clear();
        scriptLogin(QStringLiteral("tovel"));

        ASSERT_TRUE(frm->runLoginGate());
        EXPECT_TRUE(visibleAtAcceptance); // shown by the login, before the project is read
        EXPECT_TRUE(frm->isVisible());
        EXPECT_EQ(frm->LbUSXMXX->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(CurrentProjectNo, QString::fromUtf8(c.projectNow ? c.projectNow : ""));
        EXPECT_EQ(frm->StockList()->RecordCount(), c.rows);
        EXPECT_EQ(ShortDateFormat, QStringLiteral("yyyy-MM-dd"));
        EXPECT_EQ(DateToText(QDate(2024, 3, 5)), QStringLiteral("2024-03-05"));
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_EQ(dialogs.modalDialogs, QStringList{QStringLiteral("FrmLogin")});
        // The run log is opened by the gate and stays open as long as the main window exists.
        EXPECT_NE(LogFile, nullptr);
    }
    frm.reset();
    EXPECT_EQ(LogFile, nullptr); // freed with the main window
}

// A current project that cannot be read leaves none chosen, and the label says so in its
// usual form rather than staying blank.
TEST_F(MainFrameTest, AFailedProjectReadStillShowsTheLabel) {
    // Without the ProjectNow table the current project cannot be read, which takes the gate into
    // its error path.
    exec(QStringLiteral("drop table ProjectNow;"));
    scriptLogin(QStringLiteral("tovel"));
    ASSERT_TRUE(frm->runLoginGate());
    // The label keeps its usual prefix, separator and trailing spaces, with both the number and
    // the name empty.
    EXPECT_EQ(frm->LbUSXMXX->text(), QStringLiteral("当前使用项目：/  "));
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.messages.front().text.startsWith(QStringLiteral("读取数据错误！")));
}

TEST_F(MainFrameTest, CancelledLoginNeverShowsTheMainWindow) {
    // Installed before the gate runs, so even a brief show followed by a hide would be counted.
    ShowCounter counter;
    frm->installEventFilter(&counter);
    // A wrong password and then the exit button: the gate must end without ever showing the
    // window.
    scriptLogin(QStringLiteral("wrong"), false);
    EXPECT_FALSE(frm->runLoginGate());
    EXPECT_EQ(counter.shows, 0);
    EXPECT_FALSE(frm->isVisible());
    EXPECT_NE(LogFile, nullptr); // the run log exists from the gate on
    // The project is only read after a successful login, so the label is never filled.
    EXPECT_TRUE(frm->LbUSXMXX->text().isEmpty());
}

TEST_F(MainFrameTest, FailedLoginAttemptsThenExitStillEndTheGate) {
    // One rejected attempt and then the exit button, all inside a single modal run of the dialog.
    dialogs.modalHook = [](QDialog* dialog) {
        auto* login = qobject_cast<TFrmLogin*>(dialog);
        login->show();
        login->edtpwd->setText(QStringLiteral("nope"));
        login->btnLogin->click();
        login->btnclose->click();
        return login->result();
    };
    EXPECT_FALSE(frm->runLoginGate());
    // The failed attempt leaves the login user name at "admin".
    EXPECT_EQ(LoginUserName, QStringLiteral("admin"));
    EXPECT_FALSE(frm->isVisible());
}

TEST_F(MainFrameTest, PasswordButtonOpensTheChangeDialogModally) {
    QDialog* received = nullptr;
    // Records the dialog, checks its type and that the main window is its parent, then cancels it.
    dialogs.modalHook = [&](QDialog* dialog) {
        received = dialog;
        EXPECT_NE(qobject_cast<TFrmUpPwd*>(dialog), nullptr);
        EXPECT_EQ(dialog->parentWidget(), frm.get());
        return int(QDialog::Rejected);
    };
    frm->Btnuppwd->click();
    EXPECT_NE(received, nullptr);
    EXPECT_EQ(dialogs.modalDialogs, QStringList{QStringLiteral("FrmUpPwd")});
    // Once its run is over, the change dialog no longer remains as a child of the main window.
    EXPECT_TRUE(frm->findChildren<TFrmUpPwd*>().isEmpty()); // freed after its run
}

// Ctrl+1 … Ctrl+9 press the tool bar's window buttons in order, as their tooltips say.
TEST_F(MainFrameTest, CtrlDigitsOpenTheToolBarWindows) {
    frm->show();
    // Shown and made active so the key presses reach the main window at all.
    QApplication::setActiveWindow(frm.get());
    const std::pair<QToolButton*, const char*> buttons[] = {
        {frm->BtnPrj, "项目管理（Ctrl+1）"}, {frm->BtnSIn, "项目入库（Ctrl+2）"},
        {frm->BtnSExp, "项目出库（Ctrl+3）"}, {frm->BtnSBase, "基础库（Ctrl+4）"},
        {frm->BtnKCPD, "库存盘点（Ctrl+5）"}, {frm->BtnReports, "报表查询（Ctrl+6）"},
        {frm->Btnuppwd, "修改密码（Ctrl+7）"}, {frm->BtnMaintain, "数据维护（Ctrl+8）"},
        {frm->BtnWarnings, "库存预警（Ctrl+9）"}};
    for (const auto& [button, tip] : buttons)
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(tip));
    // The keys go to the search box, so the shortcuts must work while focus is on a child. Ctrl+2
    // opens the receiving window, Ctrl+7 the password change and Ctrl+9 the stock warnings, in
    // that order.
    QTest::keyClick(frm->edtSearch, Qt::Key_2, Qt::ControlModifier);
    QTest::keyClick(frm->edtSearch, Qt::Key_7, Qt::ControlModifier);
    QTest::keyClick(frm->edtSearch, Qt::Key_9, Qt::ControlModifier);
    EXPECT_EQ(dialogs.modalDialogs, QStringList({"FrmPrjStorage", "FrmUpPwd", "FrmStockWarnings"}));
}

// ---- the whole run -----------------------------------------------------------------------

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The run globals are reset both before and after each test, so nothing from one run leaks
        // into the next.
        ResetRunGlobals();
        ASSERT_TRUE(dir.isValid());
        options.lockFolder = dir.path();
        options.settingsFile = dir.filePath(QStringLiteral("Quillmere.ini"));
        options.logFolder = dir.filePath(QStringLiteral("Log"));
        options.backupFolder = dir.filePath(QStringLiteral("Backup"));
        // The loop must never outlive a test, whatever goes wrong.
        watchdog.setSingleShot(true);
        // QCoreApplication::exit(99) ends a running event loop with code 99, so a run that hangs
        // ends instead of blocking the suite.
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        // 20 seconds, armed once per test.
        watchdog.start(20000);
    }
    void TearDown() override { ResetRunGlobals(); }

    QTemporaryDir dir;
    TStartupOptions options;
    ScriptedDialogs dialogs;
    QTimer watchdog;
};

TEST_F(StartupTest, LoginThenConfirmedExitEndsTheRunInOrder) {
    options.dbFile = CreateFreshDatabase(dir);
    bool mainShownAtLogin = false;
    dialogs.answers = {MsgResult::No, MsgResult::Yes};
    dialogs.modalHook = [&](QDialog* dialog) {
        auto* login = qobject_cast<TFrmLogin*>(dialog);
        login->show();
        login->edtpwd->setText(QStringLiteral("tovel"));
        login->btnLogin->click();
        TFrmMain* main = findMainWindow();
        // Checked right after the login button, while the hook is still inside the modal run, to
        // see that acceptance itself shows the main window.
        mainShownAtLogin = main && main->isVisible();
        // Once the loop runs: the exit question answered No, then Yes.
        QTimer::singleShot(0, [] {
            if (TFrmMain* w = findMainWindow()) {
                w->close();
                w->close();
            }
        });
        return login->result();
    };
    EXPECT_EQ(RunProgram(options), 0);
    EXPECT_TRUE(mainShownAtLogin);
    EXPECT_EQ(dialogs.texts(), QStringList({kExitQuestion, kExitQuestion}));
    EXPECT_EQ(findMainWindow(), nullptr);
    // After the run both the log file and the data module are freed, as well as the window.
    EXPECT_EQ(LogFile, nullptr);
    EXPECT_EQ(DMProject, nullptr);
}

TEST_F(StartupTest, DatabaseThatCannotOpenLeavesOnlyTheWayOut) {
    // The folder does not exist, so the database file cannot be opened.
    options.dbFile = dir.filePath(QStringLiteral("missing/XMDB.db"));
    bool listEmpty = false;
    dialogs.modalHook = [&](QDialog* dialog) {
        auto* login = qobject_cast<TFrmLogin*>(dialog);
        login->show();
        // With no database the login's user list stays empty.
        listEmpty = login->cbbuser->count() == 0;
        login->edtpwd->setText(QStringLiteral("tovel"));
        login->btnLogin->click();
        // The login attempt fails and the exit button is the only way left to end the gate.
        login->btnclose->click();
        return login->result();
    };
    EXPECT_EQ(RunProgram(options), 0);
    EXPECT_TRUE(listEmpty);
    const QStringList texts = dialogs.texts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts.at(0).startsWith(QStringLiteral("数据库连接失败，请联系开发人员！")));
    // The first message carries more text after its fixed opening, not the bare prefix alone.
    EXPECT_GT(texts.at(0).size(), QStringLiteral("数据库连接失败，请联系开发人员！").size());
    EXPECT_EQ(texts.at(1), QStringLiteral("数据库连接失败！请重新运行程序或联系开发人员！"));
    EXPECT_EQ(texts.at(2),
              QStringLiteral("载入登录用户错误，系统无法登录！请重新运行软件或联系开发人员！"));
    for (const auto& m : dialogs.messages)
        EXPECT_EQ(m.caption, QStringLiteral("错误"));
    EXPECT_FALSE(DbConnected);
    EXPECT_EQ(findMainWindow(), nullptr);
    EXPECT_EQ(LogFile, nullptr);
}

// The server comes from --server, else from 连接设置; a file named by --db, or nothing
// stored, is the standalone program as ever.
TEST_F(StartupTest, ServerFromTheSwitchOrTheStoredSettingElseTheFile) {
    if (TestServer().isEmpty())
        GTEST_SKIP() << "no test server (TALLYVANE_TEST_PG); scripts/test starts one";
    TServerSchema schema;
    options.dbFile = CreateFreshDatabase(dir);
    // server stands for the --server switch, stored for the saved setting, and dbNamed for a
    // database named by --db. onServer says whether the run should end up on the server.
    const struct {
        const char* name;
        QString server;
        QString stored;
        bool dbNamed;
        bool onServer;
    } cases[] = {
        {"--server", schema.connInfo(), QString(), false, true},
        {"stored", QString(), schema.connInfo(), false, true},
        {"--db wins over the stored server", QString(), schema.connInfo(), true, false},
        {"nothing stored", QString(), QString(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options.server = c.server;
        // dbMustExist is what marks the --db case. With it set, the file wins even though a server
        // is stored.
        options.dbMustExist = c.dbNamed;
        // Rewritten on every pass; an empty value leaves no server stored.
        TSettingsStore(options.settingsFile).writeStrings({{kServerSetting, c.stored}});
        QString title, status;
        dialogs.clear();
        // A single Yes, because each run puts the exit question only once.
        dialogs.answers = {MsgResult::Yes};
        dialogs.modalHook = [&](QDialog* dialog) {
            auto* login = qobject_cast<TFrmLogin*>(dialog);
            login->show();
            login->edtpwd->setText(QStringLiteral("tovel"));
            login->btnLogin->click();
            // Read while the login hook still runs, because the window is gone by the time
            // RunProgram returns.
            if (TFrmMain* main = findMainWindow()) {
                title = main->windowTitle();
                status = main->findChild<QLabel*>(QStringLiteral("StatusPane_Title"))->text();
            }
            QTimer::singleShot(0, [] {
                if (TFrmMain* w = findMainWindow())
                    w->close();
            });
            return login->result();
        };
        EXPECT_EQ(RunProgram(options), 0);
        EXPECT_EQ(dialogs.texts(), QStringList({kExitQuestion}));
        if (c.onServer) {
            EXPECT_EQ(title, QStringLiteral("TallyvaneV1.0【网络版】"));
            EXPECT_TRUE(status.startsWith(title + QStringLiteral("    服务器："))) << status.toStdString();
            // A server's database is never copied as a file at the start.
            EXPECT_FALSE(QDir(options.backupFolder).exists());
        } else {
            EXPECT_EQ(title, QStringLiteral("TallyvaneV1.0【单机版】"));
            EXPECT_EQ(status, title);
        }
    }
}


// On a server the storekeeper logs in with their server role (the string's user offered,
// editable; no initial-password hint); a server that takes no writes opens read-only: "只读"
// in the title and the status bar, and the writes greyed.
TEST_F(StartupTest, ServerLoginIsTheRoleAndAReadOnlyServerGreysWrites) {
    if (TestServer().isEmpty())
        GTEST_SKIP() << "no test server (TALLYVANE_TEST_PG); scripts/test starts one";
    TServerSchema database(TServerSchema::Database);
    options.server = database.connInfo();
    // The read-only pass comes second, because the database setting is switched on there and never
    // switched back.
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        if (readOnly)
            database.exec(QStringLiteral("alter database %1 set default_transaction_read_only = on")
                              .arg(QString(database.connInfo()).section(QStringLiteral("dbname="), -1)));
        QString title, status, offered;
        // hint starts true, so a hook that never runs still fails the check that no hint is shown.
        bool editable = false, hint = true, passwordGreyed = false, deleteGreyed = false;
        dialogs.clear();
        dialogs.answers = {MsgResult::Yes};
        dialogs.modalHook = [&](QDialog* dialog) {
            auto* login = qobject_cast<TFrmLogin*>(dialog);
            login->show();
            offered = login->cbbuser->currentText();
            editable = login->cbbuser->isEditable();
            // Asks whether the hint would be visible within the login dialog, independent of
            // whether the dialog is on screen.
            hint = login->findChild<QLabel*>(QStringLiteral("LbHint"))->isVisibleTo(login);
            // No password is typed before pressing login.
            login->btnLogin->click();
            if (TFrmMain* main = findMainWindow()) {
                title = main->windowTitle();
                status = main->findChild<QLabel*>(QStringLiteral("StatusPane_Title"))->text();
                passwordGreyed = !main->Btnuppwd->isEnabled();
                deleteGreyed = !main->KCZL_DEL->isEnabled();
            }
            QTimer::singleShot(0, [] {
                if (TFrmMain* w = findMainWindow())
                    w->close();
            });
            return login->result();
        };
        EXPECT_EQ(RunProgram(options), 0);
        EXPECT_EQ(dialogs.texts(), QStringList({kExitQuestion}));
        EXPECT_EQ(offered, QStringLiteral("tallyvane"));
        EXPECT_TRUE(editable);
        EXPECT_FALSE(hint);
        EXPECT_EQ(title.contains(QStringLiteral("只读")), readOnly) << title.toStdString();
        EXPECT_EQ(status.contains(QStringLiteral("只读")), readOnly) << status.toStdString();
        EXPECT_EQ(passwordGreyed, readOnly);
        // Only the read-only pass requires deletion to be greyed; in the other pass its state is
        // not checked.
        if (readOnly)
            EXPECT_TRUE(deleteGreyed);
    }
}

} // namespace
