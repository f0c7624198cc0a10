// The main window's openers of the entry pages: the section buttons, "单位情况", and what they
// do to the main window's marks, lock and record functions, over the program's windows.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTest>
#include <QTreeWidget>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CgwcrManage.h"
#include "EntryRows.h"
#include "Finto8Unit.h"
#include "GlyphButton.h"
#include "MainWindowFixture.h"
#include "MemoEditors.h"
#include "ScriptedDialogs.h"
#include "TableRows.h"
#include "UnitNew.h"
#include "UnitPage1.h"
#include "Unitpage2.h"
#include "Unitpage3.h"
#include "Unitpage4.h"
#include "Unitpage4a.h"
#include "Unitpage5.h"
#include "Unitpage8.h"
#include "Unittree.h"
#include "dw_Unit.h"
#include "ui_Finto8Unit.h"
#include "ui_MemoEditor.h"
#include "ui_UnitNew.h"
#include "ui_UnitPage1.h"
#include "ui_Unitpage2.h"
#include "ui_Unitpage3.h"
#include "ui_Unitpage4.h"
#include "ui_Unitpage4a.h"
#include "ui_Unitpage5.h"
#include "ui_Unitpage8.h"

using testsupport::kApplied;
using testsupport::kPatented;
using testsupport::kPatents;
using testsupport::kProfile;
using testsupport::kUnit;
using testsupport::readRows;
using testsupport::record;
using testsupport::Row;
using testsupport::selectItem;
using testsupport::storedUnit;

namespace {

// Key of the single record most tests store; storedField reads from this record.
const char* const kKey = "2004000001";

// The program's windows over records; modal windows run the script given for them (if any)
// and return without blocking, and message boxes are scripted.
class SectionFixture : public testsupport::MainWindowTest {
protected:
    // The records, listed by the main window on the first record of the type of typeIndex.
    void openRecords(const std::vector<Row>& records, int typeIndex = 0) {
        // Lists the records, then sets the type index without firing its change handler.
        // QueryRecordList then queries the list once for that type.
        start(records);
        {
            const QSignalBlocker blocker(ui->ComboBox1);
            ui->ComboBox1->setCurrentIndex(typeIndex);
        }
        m_form->QueryRecordList(DM->Qryhvel, ui->ComboBox1, ui->cbYear, ui->btn_page02);
        // Counts each modal show per window and runs that window's script if one was registered
        // with onShow; a window without a script returns at once.
        m_boxes.onExec = [this](QDialog& dialog) {
            ++m_shownCount[&dialog];
            const auto script = m_scripts.find(&dialog);
            if (script != m_scripts.end()) {
                script->second();
            }
        };
    }

    // Runs script whenever window is shown modally (once openRecords has run).
    void onShow(QDialog* window, std::function<void()> script) {
        // A second call for the same window replaces its script.
        m_scripts[window] = std::move(script);
    }

    // operator[] inserts zero for a window never shown, so such a window reads 0.
    int timesShown(QDialog* window) { return m_shownCount[window]; }

    // Reads the hvel.DBF row with this key from the file itself.
    Row stored(const char* key) const {
        return testsupport::findRow(m_program.file("hvel.DBF"), "ITEM_4", key);
    }
    std::string storedField(const char* field) const { return stored(kKey).at(field); }

    // One value per row, in file order.
    std::vector<std::string> column(const char* table, const char* field) const {
        std::vector<std::string> values;
        for (auto& row : readRows(m_program.file(table))) {
            values.push_back(row[field]);
        }
        return values;
    }

    QStringList boxTexts() const {
        QStringList texts;
        for (const auto& box : m_boxes.boxes) {
            texts << box.text;
        }
        return texts;
    }

    testsupport::ScriptedDialogs m_boxes;
    // Scripts keyed by window, used by the onExec set in openRecords.
    std::map<QDialog*, std::function<void()>> m_scripts;
    // How many times each window was shown modally.
    std::map<QDialog*, int> m_shownCount;
};

// ---- the marks of the section buttons -----------------------------------------------------

struct MarkCase {
    // Two-digit code that sectionButton takes to find the button.
    const char* page;
    // Caption the button must still show after it is marked.
    const char* caption;
};

void PrintTo(const MarkCase& c, std::ostream* os) {
    *os << c.page;
}

class SectionMarkTest : public SectionFixture, public ::testing::WithParamInterface<MarkCase> {};

// A page's save or a list's exit marks its button complete; the button keeps its caption.
TEST_P(SectionMarkTest, MarkedButtonKeepsItsCaption) {
    const MarkCase& c = GetParam();
    // No records: only the button's mark matters here.
    start({});
    GlyphButton* button = m_form->sectionButton(QString::fromLatin1(c.page));
    ASSERT_NE(button, nullptr);
    // Marks the button incomplete first, so that the change to complete can be seen.
    TMainForm::setSectionKind(button, false);
    EXPECT_FALSE(complete(button));
    m_form->markSectionComplete(QString::fromLatin1(c.page));
    EXPECT_TRUE(complete(button));
    EXPECT_EQ(button->text(), QString::fromUtf8(c.caption));
}

// Each section's code together with the caption its button must keep.
INSTANTIATE_TEST_SUITE_P(
    Sections, SectionMarkTest,
    ::testing::Values(MarkCase{"01", "成果概况"}, MarkCase{"02", "知识产权，成果应用情况"},
                      MarkCase{"03", "课题立项，评价情况"}, MarkCase{"04", "第一完成单位情况"},
                      MarkCase{"05", "合作完成单位情况"}, MarkCase{"07", "评价委员会名单"},
                      MarkCase{"08", "成果完成人员名单"}, MarkCase{"09", "鉴定证书内容"}),
    [](const auto& info) { return "page_" + std::string(info.param.page); });

// ---- 01 成果概况 ------------------------------------------------------------------------

class Page1Test : public SectionFixture {};

TEST_F(Page1Test, DropDownPicksFromTheLibraryClassification) {
    // One type "1" record holding the kApplied fields.
    openRecords({record(kKey, "1", kApplied)});
    TFpage1& page = *Fpage1;
    Ui::TFpage1* p = page.form();
    // The page loads the query's current record before it is shown.
    page.loadRecord(DM->Qryhvel);
    TFormTree& tree = *FormTree;
    TreeTargetUnit.fill(1);  // another page's selector left set does not count
    page.FormShow();
    EXPECT_TRUE(p->CB_12_1->isVisibleTo(&page));
    // Opening the drop-down shows the tree modally. The script finds the one item, anywhere in the
    // tree, whose text starts with "A1  " and confirms it.
    m_boxes.onExec = [&](QDialog& shown) {
        ASSERT_EQ(&shown, &tree);
        auto* view = tree.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
        const auto found =
            view->findItems(QStringLiteral("A1  "), Qt::MatchStartsWith | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        view->setCurrentItem(found[0]);
        tree.Button1Click();
    };
    p->CB_12_1->showPopup();
    // The edit gets the item's whole text, both its code and its title.
    EXPECT_EQ(p->edt_12_1->text(), QStringLiteral("A1  马克思、恩格斯著作"));
    EXPECT_EQ(p->edt_12_1->cursorPosition(), 0);  // the code shows first
    EXPECT_EQ(TreeTargetPage1[3], 1);
    m_boxes.onExec = nullptr;
    // Saving stores only the code part, "A1", in ITEM_12_1.
    ASSERT_TRUE(page.btnSave01Click());
    EXPECT_EQ(storedField("ITEM_12_1"), "A1");
    // Reset to 0 so that later tests do not find the unit selector set.
    TreeTargetUnit.fill(0);
}

TEST_F(Page1Test, NewRecordFilledFromTheMainWindow) {
    // No records: the record comes from "新增".
    start({});
    TFormNew& dialog = *FormNew;
    TFpage1& overview = *Fpage1;
    Ui::TFpage1* o = overview.form();

    // One script serves two modal windows in turn: the new-record dialog is filled and saved, and
    // then the overview page is filled, saved and left.
    m_boxes.onExec = [&](QDialog& shown) {
        if (&shown == &dialog) {
            Ui::TFormNew* d = dialog.form();
            d->cbYear->setText(QStringLiteral("2004"));
            d->edt_3->setText(QStringLiteral("节水灌溉技术"));
            d->edt_9->setText(QStringLiteral("水利研究所"));
            dialog.Button1Click();
            return;
        }
        ASSERT_EQ(&shown, &overview);
        EXPECT_EQ(overview.windowTitle(), QStringLiteral("成果名称：节水灌溉技术"));
        o->DTP_121->setDate(QDate(2004, 6, 30));
        o->edt_8_y_s->setText(QStringLiteral("2002"));
        o->edt_8_m_s->setText(QStringLiteral("1"));
        o->edt_8_y_e->setText(QStringLiteral("2004"));
        o->edt_8_m_e->setText(QStringLiteral("5"));
        o->CB_1->setCurrentIndex(0);
        o->edt_14_1->setText(QStringLiteral("节水"));
        o->cb_16->setCurrentIndex(2);
        o->cb_33->setCurrentIndex(0);
        o->RB_123_3->setChecked(true);
        o->Cb_125_1->setCurrentIndex(0);
        o->cb_201->setCurrentIndex(0);
        o->cb_2->setCurrentIndex(1);
        o->CB_125_01->click();
        o->Mo_13_1->setPlainText(QStringLiteral("滴灌\t技术"));
        o->Mo_13->setPlainText(QStringLiteral("第一行\n第二行"));
        o->btnSave01->click();
        o->quit01->click();
    };
    // Main window's Button1 shows the new-record dialog, which the script fills and saves.
    ui->Button1->click();
    // The saved record is listed.
    ASSERT_EQ(DM->Qryhvel.recordCount(), 1);
    EXPECT_FALSE(complete(ui->btn_page01));
    // The section button then shows the overview page for the new record.
    ui->btn_page01->click();

    EXPECT_TRUE(complete(ui->btn_page01));
    EXPECT_FALSE(complete(ui->btn_page03));
    // The save marks only section 01, so the list stays locked.
    EXPECT_FALSE(ui->DBGrid1->isEnabled());  // still held on the record
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("存储成功！")});
    // Two windows in all: the dialog and the page.
    EXPECT_EQ(m_boxes.shown.size(), 2u);

    const Row row = stored(kKey);
    // Combo indexes are stored plus one, so cb_16 at index 2 gives "3". The date is stored as
    // 2004-06-30, and the four period edits are joined into ITEM_8. A tab in Mo_13_1 becomes a
    // blank, and the newline in Mo_13 becomes CR LF.
    const Row expected = {{"ITEM_3", "节水灌溉技术"},
                          {"ITEM_9", "水利研究所"},
                          {"ITEM_CGLB", "1"},
                          {"ITEM_121", "2004-06-30"},
                          {"ITEM_8", "2002.01   至2004.05"},
                          {"ITEM_1", "1"},
                          {"ITEM_14", "节水"},
                          {"ITEM_16", "3"},
                          {"ITEM_33", "1"},
                          {"ITEM_123", "3"},
                          {"ITEM_125_1", "1"},
                          {"ITEM_201", "1"},
                          {"ITEM_2", "2"},
                          {"ITEM_125", "01;"},
                          {"ITEM_13_1", "滴灌 技术"},
                          {"ITEM_13", "第一行\r\n第二行"},
                          {"outcomeb", "9990001000"}};
    for (const auto& [field, value] : expected) {
        EXPECT_EQ(row.at(field), value) << field;
    }
}

// ---- 02 知识产权，成果应用情况 ----------------------------------------------------------

class Page2OpenTest : public SectionFixture {
protected:
    // The patent rows go in before start, so the main window opens over them.
    void openMain() {
        append("zlqk.DBF", kPatents);
        openRecords({record(kKey, "1", kPatented)});
        page = Fpage2;
        p = page->form();
    }

    TFpage2* page = nullptr;
    Ui::TFpage2* p = nullptr;
};

TEST_F(Page2OpenTest, SectionButtonLoadsAndShowsThePage) {
    openMain();
    p->Edt_45->setText(QStringLiteral("stale"));  // from an earlier record
    m_boxes.onExec = [&](QDialog& shown) {
        ASSERT_EQ(&shown, page);
        // The title carries the record's name.
        EXPECT_EQ(page->windowTitle(), QStringLiteral("成果名称：节水灌溉"));
        EXPECT_EQ(p->Edt_45->text(), QStringLiteral("3"));
        EXPECT_EQ(p->edt_51_2->text(), QStringLiteral("2"));
        p->Edt_150->setText(QStringLiteral("30"));
        p->quit01->click();
    };
    // Answers Yes to the save question raised by leaving a changed page.
    m_boxes.answers = {widgets::Yes};
    ui->btn_page02->click();
    // Only the page is shown.
    EXPECT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(boxTexts(), (QStringList{QStringLiteral("记录已经更改,是否保存？"),
                                       QStringLiteral("存储成功！")}));
    EXPECT_EQ(storedField("ITEM_150"), "30");
}

TEST_F(Page2OpenTest, LoadingErrorIsReportedAndThePageStaysShut) {
    openMain();
    // The patent table has gone from the data directory.
    std::filesystem::remove(m_program.file("zlqk.DBF"));
    ui->btn_page02->click();
    // The page is never shown.
    EXPECT_TRUE(m_boxes.shown.empty());
    ASSERT_EQ(m_boxes.boxes.size(), 1u);
    const QString text = m_boxes.boxes[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("读入数据时出错:"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QLatin1Char('0'))) << text.toStdString();
    // The error box is a warning.
    EXPECT_EQ(m_boxes.boxes[0].icon, widgets::Icon::Warning);
}

// ---- 03 课题立项，评价情况 --------------------------------------------------------------

class Page3Test : public SectionFixture {};

TEST_F(Page3Test, OpenedFromTheMainWindowAndSavedOnExit) {
    // A type "2" record, listed by index 1.
    openRecords({record(kKey, "2", {{"ITEM_126", "05;"}, {"ITEM_41_1", "02"}})}, 1);
    TFpage3& opened = *Fpage3;
    Ui::TFpage3* o = opened.form();
    // Marked incomplete first, so that it is the save that marks it.
    TMainForm::setSectionKind(ui->btn_page03, false);
    int closes = 0;
    // Counts the page's closes.
    QObject::connect(&opened, &QDialog::finished, [&] { ++closes; });

    m_boxes.answers = {widgets::Yes};
    m_boxes.onExec = [&](QDialog& shown) {
        ASSERT_EQ(&shown, &opened);
        EXPECT_EQ(opened.windowTitle(), QStringLiteral("成果名称：成果2004000001"));
        EXPECT_EQ(opened.size(), QSize(800, 600));
        EXPECT_TRUE(o->cb_21_l->isVisibleTo(&opened));
        EXPECT_EQ(o->Lb_41->text(), QStringLiteral("“部门基金”的下属分类"));
        EXPECT_EQ(o->CB_41->currentText(), QStringLiteral("02  国家社会科学基金"));
        o->cb_21_l->setCurrentIndex(2);
        o->Edt_141->setText(QStringLiteral("8"));
        o->quit01->click();
    };
    ui->btn_page03->click();

    EXPECT_EQ(closes, 1);
    EXPECT_EQ(boxTexts(), (QStringList{QStringLiteral("记录已经更改,是否保存？"),
                                       QStringLiteral("存储成功！")}));
    EXPECT_TRUE(complete(ui->btn_page03));
    const Row row = stored(kKey);
    // Index 2 of cb_21_l is stored as "6" in ITEM_21.
    EXPECT_EQ(row.at("ITEM_21"), "6");
    EXPECT_EQ(row.at("ITEM_141"), "8");
    // The 8 typed in Edt_141 is found in ITEM_149 as well.
    EXPECT_EQ(row.at("ITEM_149"), "8");
    // ITEM_41_1 keeps its "02".
    EXPECT_EQ(row.at("ITEM_41_1"), "02");
    EXPECT_EQ(row.at("ITEM_34"), "");
}

// ---- 04 第一完成单位情况 ----------------------------------------------------------------

struct OpenCase {
    // Case name.
    const char* name;
    // Fields of the record.
    Row record;
    // Whether dwqk.dbf holds a profile row.
    bool profile;
    std::vector<const char*> windows;  // shown, in order
    // Name Edt_9 must show once the page is open.
    const char* shownName;
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class Page4OpenTest : public SectionFixture, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(Page4OpenTest, FillsAnUnsetUnit) {
    const OpenCase& c = GetParam();
    // The profile goes into dwqk.dbf with lower-cased field names.
    if (c.profile) {
        append("dwqk.dbf", {testsupport::lowerCase(kProfile)});
    }
    openRecords({record(kKey, "1", c.record)});
    TFpage4& page = *Fpage4;
    std::vector<std::string> windows;
    // Replaces the fixture's counting with a record of each modal window's objectName, in order.
    m_boxes.onExec = [&](QDialog& window) { windows.push_back(window.objectName().toStdString()); };
    ui->btn_page04->click();
    std::vector<std::string> expected(c.windows.begin(), c.windows.end());
    EXPECT_EQ(windows, expected);
    EXPECT_EQ(page.form()->Edt_9->text(), QString::fromUtf8(c.shownName));
    EXPECT_EQ(page.windowTitle(), QStringLiteral("成果名称：成果2004000001"));
}

// A record giving only a unit name, which counts as an unset unit.
const Row kUnsetUnit = {{"ITEM_9", "华南农业研究所"}};

// A set unit opens the page at once. An unset unit shows the profile's name, or, with no profile,
// shows Tdw_Form first. The province alone counts as set even though the name stays empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, Page4OpenTest,
    ::testing::Values(
        OpenCase{"set_unit", kUnit, true, {"TFpage4"}, "华南农业研究所"},
        OpenCase{"unset_unit_takes_the_profile", kUnsetUnit, true, {"TFpage4"}, "农业科学院"},
        OpenCase{"unset_unit_without_profile_sets_it_first",
                 kUnsetUnit,
                 false,
                 {"Tdw_Form", "TFpage4"},
                 "华南农业研究所"},
        // The province alone marks the unit as set.
        OpenCase{"province_only", {{"ITEM_64", "44"}}, true, {"TFpage4"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- 05 合作完成单位情况 ----------------------------------------------------------------

class ListsTest : public SectionFixture {};

// A cgwcdw row for key, with the number in ITEM_176 and the name in ITEM_170.
Row unit(const char* number, const char* name, const char* key = kKey) {
    return {{"ITEM_4", key}, {"ITEM_DQDM", "."}, {"ITEM_176", number}, {"ITEM_170", name}};
}

TEST_F(ListsTest, OpenerFiltersToTheRecordAndNumbersItsRows) {
    // The stored numbers are 7, 1 and none, in table order.
    append("cgwcdw.DBF", {unit("7", "甲单位"), unit("1", "丙单位"), unit("", "乙单位")});
    openRecords({record(kKey, "1")});
    // Added after the list is open: another record's row, which the opener must filter out.
    append("cgwcdw.DBF", {unit("", "x", "2004000002")});
    TFpage5& page5 = *Fpage5;
    onShow(&page5, [&page5] {
        // Only this record's three rows are shown, and the first is current.
        EXPECT_EQ(page5.model().rowCount(), 3);
        EXPECT_EQ(page5.model().currentRow(), 0);
        EXPECT_EQ(page5.windowTitle(), QStringLiteral("成果名称：成果2004000001"));
    });
    ui->btn_page05->click();
    // The page is shown once.
    EXPECT_EQ(timesShown(&page5), 1);
    // Renumbered in table order on showing; the other record's row untouched.
    EXPECT_EQ(column("cgwcdw.DBF", "ITEM_176"), (std::vector<std::string>{"1", "2", "3", ""}));
}

// ---- 08 成果完成人员名单 ----------------------------------------------------------------

class PersonsTest : public SectionFixture {};

TEST_F(PersonsTest, AddingAPersonAndLeavingUnlocksTheShell) {
    // A record complete but for its persons (rules ITEM_1 for 01, ITEM_51 for 02).
    openRecords(
        {record(kKey, "1", {{"ITEM_1", "1"}, {"ITEM_51", "1"}, {"ITEM_9", "第一完成单位"}})});
    TFpage8& page8 = *Fpage8;
    TFinto8& into8 = *Finto8;
    Ui::TFpage8* p = page8.form();
    Ui::TFinto8* d = into8.form();
    // Derives the marks and the lock from the tables before anything else. The record has no
    // persons, so 08 is incomplete, the lock stays on and the list is disabled.
    m_form->MarkIncompletePages();
    EXPECT_FALSE(m_form->LockUntilComplete());
    EXPECT_FALSE(complete(ui->btn_page08));
    EXPECT_FALSE(ui->DBGrid1->isEnabled());

    // The list page opens the add dialog with Button2 and is then left.
    onShow(&page8, [&] {
        EXPECT_EQ(page8.windowTitle(), QStringLiteral("成果名称：成果2004000001"));
        p->Button2->click();
        p->quit01->click();
    });
    // The add dialog gets a name with blanks around it, saves with Button1 and closes with
    // Button2.
    onShow(&into8, [&] {
        EXPECT_EQ(into8.windowTitle(), QStringLiteral("新增－－【成果完成人员名单】"));
        d->edtry_180->setText(QStringLiteral(" 张三 "));
        d->Button1->click();
        d->Button2->click();
    });
    ui->btn_page08->click();

    // Only the add dialog's save reports.
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("存储成功！")});
    EXPECT_TRUE(complete(ui->btn_page08));
    // The caption is unchanged by the mark.
    EXPECT_EQ(ui->btn_page08->text(), QStringLiteral("成果完成人员名单"));
    EXPECT_TRUE(ui->DBGrid1->isEnabled());
    EXPECT_TRUE(ui->Button1->isEnabled());
    // The shell re-derives the mark from the table.
    m_form->MarkIncompletePages();
    // The lock is released as soon as the person is stored.
    EXPECT_TRUE(m_form->LockUntilComplete());

    const Row stored = readRows(m_program.file("cgwcr.DBF")).at(0);
    EXPECT_EQ(stored.at("ITEM_4"), kKey);
    // The person gets "1" in ITEM_187, and ITEM_185 takes the record's ITEM_9 unit.
    EXPECT_EQ(stored.at("ITEM_187"), "1");
    EXPECT_EQ(stored.at("ITEM_180"), "张三");
    EXPECT_EQ(stored.at("ITEM_185"), "第一完成单位");
    // Recorded among the known persons too.
    EXPECT_EQ(column("cgwcrNew.dbf", "ITEM_180"), std::vector<std::string>{"张三"});
}

// ---- 单位情况 ---------------------------------------------------------------------------

class UnitPageTest : public SectionFixture {
protected:
    // The records with the given unit rows (none: a fresh installation).
    void open(const std::vector<Row>& units, const std::vector<Row>& records = {}) {
        // The unit rows are stored before the main window starts.
        append("unit.dbf", units);
        start(records, {}, false);
        page = Fpage4a;
        p = page->form();
    }

    // Fills what the unit page requires before it will save.
    void fillRequired() { testsupport::fillUnitRequired(p); }

    // The unit rows, read from the file.
    std::vector<Row> units() const { return readRows(m_program.file("unit.dbf")); }

    TFpage4a* page = nullptr;
    Ui::TFpage4a* p = nullptr;
};

TEST_F(UnitPageTest, FreshInstallationUnitFirstThenRecords) {
    open({});
    // A fresh installation: the record functions and section buttons are disabled, and only "单位情况"
    // (Button2) is open.
    ASSERT_FALSE(ui->Button1->isEnabled());
    ASSERT_FALSE(ui->btn_page01->isEnabled());
    ASSERT_TRUE(ui->Button2->isEnabled());

    Tformunitintrod& introduction = *formunitintrod;
    bool closed = false;
    // The introduction editor writes the memo, saves and closes. The unit page is filled, Memo3 is
    // cleared and clicked, and the page is saved and left.
    m_boxes.onExec = [&](QDialog& shown) {
        if (&shown == &introduction) {
            introduction.form()->Memo1->setPlainText(QStringLiteral("本单位简介"));
            introduction.Button1Click();
            introduction.Button2Click();
        } else if (&shown == page) {
            EXPECT_TRUE(p->edt_9->text().isEmpty());
            fillRequired();
            p->Memo3->clear();
            // Clicking the emptied memo brings back the stored introduction.
            QTest::mouseClick(p->Memo3->viewport(), Qt::LeftButton);
            EXPECT_EQ(p->Memo3->toPlainText(), QStringLiteral("本单位简介"));
            selectItem(p->cb_62, QStringLiteral("1  "));
            selectItem(p->cb_64, QStringLiteral("11  "));
            page->btnSave01Click();
            p->quit01->click();
            // Read while still inside exec: the page must be hidden and accepted.
            closed = !page->isVisible() && page->result() == QDialog::Accepted;
        }
    };
    ui->Button2->click();
    m_boxes.onExec = nullptr;
    EXPECT_TRUE(closed);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("存储成功！")});

    // Exactly one unit row is stored.
    const auto rows = units();
    ASSERT_EQ(rows.size(), 1u);
    Row row = rows[0];
    EXPECT_EQ(row["unitcode"], "9990001000");
    EXPECT_EQ(row["unitlevel"], "1");
    EXPECT_EQ(row["endlevel"], "1");
    EXPECT_EQ(row["chiefexper"], "   9999999999");
    EXPECT_EQ(row["item_9"], "某研究院");
    EXPECT_EQ(row["unitintrod"], "本单位简介");
    EXPECT_EQ(row["item_62"], "1");
    EXPECT_EQ(row["item_64"], "11");

    // The record functions are open: a record can be created.
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui->Button1, ui->Button5, ui->BitBtn2, ui->BitBtn3, ui->BitBtn4, ui->cbYear,
             ui->ComboBox1, ui->DBGrid1, ui->btn_page01, ui->btn_page09}) {
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    }
    TFormNew& dialog = *FormNew;
    m_boxes.onExec = [&](QDialog& shown) {
        if (&shown == &dialog) {
            Ui::TFormNew* d = dialog.form();
            d->ComboBox1->setCurrentIndex(0);
            // 2026 lies inside the accepted range.
            d->cbYear->setText(QStringLiteral("2026"));
            d->edt_3->setText(QStringLiteral("第一项成果"));
            d->edt_9->setText(QStringLiteral("某研究院"));
            dialog.Button1Click();
        }
    };
    ui->Button1->click();
    m_boxes.onExec = nullptr;
    // The record is stored once the unit exists.
    const auto records = readRows(m_program.file("hvel.DBF"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("ITEM_3"), "第一项成果");
}

struct LeaveCase {
    const char* name;
    // Whether unit.dbf holds the unit.
    bool unitStored;
    // Whether the record has ITEM_1 and ITEM_51.
    bool recordComplete;
    bool sectionsOpen;  // the section buttons, "新增" and the code tables
    bool listOpen;  // the lock's controls: the list, the selectors, "新增", "导出", "打印"
};

void PrintTo(const LeaveCase& c, std::ostream* os) {
    *os << c.name;
}

class UnitLeaveTest : public UnitPageTest, public ::testing::WithParamInterface<LeaveCase> {};

// Leaving re-evaluates the marks and the lock from the stored rows: the shell opens only
// once unit.dbf holds the unit, and never over an incomplete record.
TEST_P(UnitLeaveTest, RecordFunctionsFollowTheStoredRows) {
    const LeaveCase& c = GetParam();
    // The record has a person row in every case, so only ITEM_1 and ITEM_51 decide whether it is
    // complete.
    const Row fields = c.recordComplete ? Row{{"ITEM_1", "1"}, {"ITEM_51", "1"}} : Row{};
    std::vector<Row> unitRows;
    if (c.unitStored) {
        unitRows.push_back(storedUnit());
    }
    // Stored before the main window starts, along with the unit rows.
    append("cgwcr.DBF", {testsupport::person("2026000001")});
    open(unitRows, {record("2026000001", "1", fields)});
    for (QWidget* control : {static_cast<QWidget*>(ui->Button1), static_cast<QWidget*>(ui->DBGrid1),
                             static_cast<QWidget*>(ui->btn_page01)}) {
        control->setEnabled(!c.listOpen);  // whatever they were before
    }
    m_boxes.onExec = [this](QDialog& shown) {
        if (&shown == page) {
            fillRequired();
            // Answers No when asked about unsaved changes, so leaving stores nothing; only the
            // rows stored beforehand count.
            m_boxes.answers = {widgets::No};
            p->quit01->click();
        }
    };
    ui->Button2->click();
    m_boxes.onExec = nullptr;
    for (QWidget* control :
         std::initializer_list<QWidget*>{ui->btn_page01, ui->btn_page03, ui->BitBtn3}) {
        EXPECT_EQ(control->isEnabled(), c.sectionsOpen) << control->objectName().toStdString();
    }
    for (QWidget* control :
         std::initializer_list<QWidget*>{ui->Button1, ui->Button5, ui->BitBtn2, ui->BitBtn4,
                                         ui->ComboBox1, ui->cbYear, ui->DBGrid1}) {
        EXPECT_EQ(control->isEnabled(), c.listOpen) << control->objectName().toStdString();
    }
    // Section 01 is marked complete only over a complete record.
    EXPECT_EQ(complete(ui->btn_page01), c.recordComplete);
    EXPECT_TRUE(ui->Button4->isEnabled());  // deleting a record stays possible
}

// A complete record opens both the sections and the list. An incomplete one opens only the
// sections. Without a stored unit, both stay closed.
INSTANTIATE_TEST_SUITE_P(Cases, UnitLeaveTest,
                         ::testing::Values(LeaveCase{"complete_record", true, true, true, true},
                                           LeaveCase{"incomplete_record_stays_locked", true, false,
                                                     true, false},
                                           LeaveCase{"no_unit_stored", false, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
