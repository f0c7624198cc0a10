/*
 * Drives the main window through the MainWindowTest fixture: start() seeds hvel records and person
 * rows and builds the form, after which each test works the widgets in ui or calls m_form handlers
 * directly. Results are read from the DM datasets, from ListSql, from listColumn and from the
 * message boxes and dialogs that ScriptedDialogs captures instead of showing. The tests cover the
 * year and type selection of the list and its numbering, the incomplete-section marks and the lock
 * they impose, the question asked on close, restoring the list, deleting by a quoted value and a
 * renumbering that fails partway.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <map>

#include "Database.h"
#include "Errors.h"
#include "GlyphButton.h"
#include "MainWindowFixture.h"
#include "PrintUnit.h"
#include "QtPrinters.h"
#include "ScriptedDialogs.h"
#include "TableText.h"
#include "Unit1.h"
#include "UnitDM.h"
#include "ui_Unit1.h"

using testsupport::MainWindowTest;
using testsupport::person;
using testsupport::record;
using testsupport::Row;

namespace {

TEST_F(MainWindowTest, YearListIsNewestFirstWithoutMalformedKeys) {
    // The year is the key's first four characters: AB04000001 has none and is left out, 2004 is
    // offered once for two records, and the newest year is selected.
    start({record("2004000001", "1"), record("2005000001", "1"), record("2004000002", "2"),
           record("AB04000001", "1")});
    EXPECT_EQ(items(ui->cbYear), (QStringList{QStringLiteral("2005"), QStringLiteral("2004")}));
    EXPECT_EQ(ui->cbYear->currentText(), QStringLiteral("2005"));
    // ListSql joins the type of ComboBox1's first entry (item_cglb='1') with the selected year as
    // a prefix of item_4, so only 2005000001 is listed.
    EXPECT_EQ(ListSql,
              QStringLiteral("select * from hvel where item_cglb='1' and item_4 like '2005%'\n"));
    EXPECT_EQ(listColumn("ITEM_4"), QStringList{QStringLiteral("2005000001")});
}

// A fresh installation selects the current year the list offers: the list is that year's.
TEST_F(MainWindowTest, EmptyTableOffersAndSelectsTheCurrentYear) {
    // With no records the list offers just one year, the current one, and selects it.
    start({});
    EXPECT_EQ(items(ui->cbYear), QStringList{QStringLiteral("2026")});
    EXPECT_EQ(ui->cbYear->currentIndex(), 0);
    EXPECT_EQ(ui->cbYear->currentText(), QStringLiteral("2026"));
    EXPECT_EQ(ListSql,
              QStringLiteral("select * from hvel where item_cglb='1' and item_4 like '2026%'\n"));
    EXPECT_EQ(DM->Qryhvel.recordCount(), 0);
    // With no record to check, every section button reads complete, and the lock leaves the grid
    // enabled.
    for (auto* button : ui->Panel8->findChildren<GlyphButton*>()) {
        EXPECT_TRUE(complete(button));
    }
    m_form->MarkIncompletePages();
    EXPECT_TRUE(m_form->LockUntilComplete());
    EXPECT_TRUE(ui->DBGrid1->isEnabled());
}

TEST_F(MainWindowTest, TypeAndYearSelectTheListAndNumberIt) {
    // Records are listed in table order, not by key: 2004000002 comes first and is numbered 1.
    start({record("2004000002", "1"), record("2004000001", "1"), record("2004000003", "2"),
           record("2003000001", "1")});
    ui->cbYear->setCurrentText(QStringLiteral("2004"));
    EXPECT_EQ(listColumn("ITEM_4"),
              (QStringList{QStringLiteral("2004000002"), QStringLiteral("2004000001")}));
    EXPECT_EQ(listColumn("NO"), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_TRUE(ui->btn_page02->isVisibleTo(m_form));

    // Type 2 lists only 2004000003 and hides btn_page02; going back to type 1 shows it again.
    ui->ComboBox1->setCurrentIndex(1);  // 软科学
    EXPECT_EQ(listColumn("ITEM_4"), QStringList{QStringLiteral("2004000003")});
    EXPECT_FALSE(ui->btn_page02->isVisibleTo(m_form));
    ui->ComboBox1->setCurrentIndex(0);
    EXPECT_TRUE(ui->btn_page02->isVisibleTo(m_form));

    // Every keystroke lists what the year typed so far selects.
    ui->cbYear->setEditText(QStringLiteral("200"));
    EXPECT_EQ(listColumn("ITEM_4").size(), 3);
    ui->cbYear->setEditText(QString());
    EXPECT_EQ(listColumn("ITEM_4").size(), 3);
}

TEST_F(MainWindowTest, TypingAYearListsWhatIsTypedOnceAtEachKeystroke) {
    const Row complete = {{"ITEM_1", "1"}, {"ITEM_51", "1"}};
    start({record("2004000002", "1", complete), record("2004000001", "1", complete),
           record("2003000001", "1", complete)},
          {person("2004000002"), person("2004000001"), person("2003000001")});
    QStringList lists;
    // Records the list as it stands each time the edit text changes, one entry per keystroke.
    QObject::connect(ui->cbYear, &QComboBox::editTextChanged, ui->cbYear,
                     [&] { lists << listColumn("ITEM_4").join(QLatin1Char(' ')); });
    // Focus and an active window are needed for keyClicks to reach the line edit; selectAll makes
    // the first key replace the shown 2004.
    QApplication::setActiveWindow(m_form);
    ui->cbYear->setFocus();
    ui->cbYear->lineEdit()->selectAll();
    // No completion to the listed year 2004 in between: the text stays what was typed.
    QTest::keyClicks(ui->cbYear->lineEdit(), QStringLiteral("200"));
    EXPECT_EQ(ui->cbYear->currentText(), QStringLiteral("200"));
    // Three keys, three identical lists, since "2", "20" and "200" each select all three type-1
    // records.
    EXPECT_EQ(lists, QStringList(3, QStringLiteral("2004000002 2004000001 2003000001")));
    QTest::keyClicks(ui->cbYear->lineEdit(), QStringLiteral("3"));
    // "2003" selects just the one record, numbered again from 1.
    EXPECT_EQ(lists.back(), QStringLiteral("2003000001"));
    EXPECT_EQ(listColumn("NO"), QStringList{QStringLiteral("1")});
}

TEST_F(MainWindowTest, StartWithoutARegisteringUnitLeavesOnlyTheFirstSteps) {
    // The third argument false starts with no registering unit.
    start({}, {}, false);
    // Everything that reads or edits records stays disabled.
    for (QWidget* off : std::initializer_list<QWidget*>{
             ui->Button1, ui->Button5, ui->BitBtn2, ui->BitBtn3, ui->BitBtn4, ui->cbYear,
             ui->ComboBox1, ui->DBGrid1, ui->btn_page01, ui->btn_page09}) {
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    }
    // Only these stay enabled.
    for (QWidget* on : std::initializer_list<QWidget*>{ui->Button4, ui->BitBtn1, ui->Button2,
                                                       ui->BitBtn7, ui->SpeedButton16}) {
        EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
    }
}

// record is the only hvel row, withPerson adds a person row for its key, incomplete names the
// pages expected to show the help mark, and locked whether the grid and Button1 are disabled.
struct MarkCase {
    const char* name;
    Row record;
    bool withPerson;
    std::vector<const char*> incomplete;  // pages marked "help"
    bool locked;
};

void PrintTo(const MarkCase& c, std::ostream* os) {
    *os << c.name;
}

class MarkTest : public MainWindowTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkTest, MarksAndLock) {
    const MarkCase& c = GetParam();
    const std::string key = c.record.at("ITEM_4");
    start({c.record}, c.withPerson ? std::vector<Row>{person(key.c_str())} : std::vector<Row>{});
    {
        // Blocked so choosing the record's type does not run the change handler; it is run once,
        // directly, below.
        const QSignalBlocker blocker(ui->ComboBox1);
        ui->ComboBox1->setCurrentIndex(c.record.at("ITEM_CGLB") == "1" ? 0 : 1);
    }
    m_form->ComboBox1Change();
    // Page 06 is not among the pages checked.
    for (const char* page : {"01", "02", "03", "04", "05", "07", "08", "09"}) {
        const bool expectedHelp =
            std::find_if(c.incomplete.begin(), c.incomplete.end(),
                         [&](auto p) { return std::string(p) == page; }) != c.incomplete.end();
        EXPECT_EQ(!complete(m_form->sectionButton(QString::fromLatin1(page))), expectedHelp)
            << page;
    }
    EXPECT_EQ(ui->DBGrid1->isEnabled(), !c.locked);
    EXPECT_EQ(ui->Button1->isEnabled(), !c.locked);
    // Delete and btn_page01 stay enabled even when locked, so an incomplete record can still be
    // deleted or opened for editing.
    EXPECT_TRUE(ui->Button4->isEnabled());  // delete is never locked
    EXPECT_TRUE(ui->btn_page01->isEnabled());
}

// Traced from the cases: type 1 marks 02 without ITEM_51 and 08 without a person; type 2 ignores
// 02 and marks 03 when ITEM_127 is missing, so the {ITEM_1} record lacks 03 and 08.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkTest,
    ::testing::Values(MarkCase{"applied_complete",
                               record("2004000001", "1", {{"ITEM_1", "1"}, {"ITEM_51", "1"}}),
                               true,
                               {},
                               false},
                      MarkCase{"applied_without_person",
                               record("2004000001", "1", {{"ITEM_1", "1"}, {"ITEM_51", "1"}}),
                               false,
                               {"08"},
                               true},
                      MarkCase{"applied_missing_section_02",
                               record("2004000001", "1", {{"ITEM_1", "1"}}),
                               true,
                               {"02"},
                               true},
                      MarkCase{"soft_science_ignores_section_02_rules",
                               record("2004000001", "2", {{"ITEM_1", "1"}, {"ITEM_127", "x"}}),
                               true,
                               {},
                               false},
                      MarkCase{"soft_science_missing_section_03_and_person",
                               record("2004000001", "2", {{"ITEM_1", "1"}}),
                               false,
                               {"03", "08"},
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, ClickOnAnIncompleteRecordSaysSoOnce) {
    // The first record has ITEM_51 and a person; the second has neither.
    start(
        {record("2004000001", "1", {{"ITEM_1", "1"}, {"ITEM_51", "1"}}), record("2004000002", "1")},
        {person("2004000001")});
    testsupport::ScriptedDialogs dialogs;
    // Moves to the complete record: clicking it shows nothing and leaves the type combo usable.
    DM->Qryhvel.first();  // the complete one
    m_form->DBGrid1CellClick();
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(ui->ComboBox1->isEnabled());
    DM->Qryhvel.next();
    m_form->DBGrid1CellClick();
    // Exactly one box for the incomplete record, after which type and year are locked.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("当前项目有未完成栏目，请您填写完毕!"));
    EXPECT_EQ(dialogs.boxes[0].title, QStringLiteral("提示信息"));
    EXPECT_EQ(dialogs.boxes[0].icon, widgets::Icon::Information);
    EXPECT_FALSE(ui->ComboBox1->isEnabled());
    EXPECT_FALSE(ui->cbYear->isEnabled());
}

// "打印" shows the print dialog on a complete record, its child tables filtered to the record;
// on an incomplete one it only refreshes the marks and the lock.
TEST_F(MainWindowTest, PrintOpensTheDialogOnACompleteRecordWithItsOwnChildRows) {
    // Two person rows belong to 2004000002, so its filtered child table holds 2 rows; the third
    // record lacks ITEM_51 and a person.
    start(
        {record("2004000001", "1", {{"ITEM_1", "1"}, {"ITEM_51", "1"}}),
         record("2004000002", "1", {{"ITEM_1", "1"}, {"ITEM_51", "1"}}), record("2004000003", "1")},
        {person("2004000001"), person("2004000002"), person("2004000002")});
    testsupport::ScriptedDialogs dialogs;
    TPrintForm& printForm = *PrintForm;
    ASSERT_TRUE(DM->Qryhvel.locate("ITEM_4", store::Value("2004000002")));
    ui->BitBtn4->click();
    // The dialog opened is the print form itself, and the current record stays 2004000002 after
    // it.
    EXPECT_EQ(dialogs.shown, std::vector<QDialog*>{&printForm});
    EXPECT_EQ(DM->TblCgwcr.recordCount(), 2);
    EXPECT_EQ(DM->Qryhvel.field("ITEM_4").asText(), "2004000002");

    dialogs.shown.clear();
    ASSERT_TRUE(DM->Qryhvel.locate("ITEM_4", store::Value("2004000003")));
    ui->BitBtn4->click();
    // The incomplete record opens no dialog; the refreshed lock disables the type combo.
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(ui->ComboBox1->isEnabled());
}

// A record of which the sections listed were saved, checked by the delivered completeness
// rules: the close asks about the first required section left incomplete, in its own words.
struct CloseCase {
    // type is the ITEM_CGLB value and also, less one, the ComboBox1 index.
    const char* name;
    const char* type;
    std::vector<std::string> saved;  // "01" .. "04", "08" (a person)
    const char* question;            // "" when none is asked
};

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class CloseTest : public MainWindowTest, public ::testing::WithParamInterface<CloseCase> {
protected:
    static std::filesystem::path deliveredRules() {
        // VELMORA_DATA_DIR is supplied at build time and points at the rules file the program
        // ships with.
        return std::filesystem::path(VELMORA_DATA_DIR) / "CheckUp.dbf";
    }

    // The columns the delivered rules require of the saved sections for the record's type.
    static Row savedColumns(const CloseCase& c) {
        // Each rule row names a type group in lb ("a" for every type), a section in button and a
        // column in id.
        Row columns;
        // Only type "1" is group 1; types "2" and "3" both read group 2 rules.
        const std::string group = std::string(c.type) == "1" ? "1" : "2";
        for (auto& rule : testsupport::readRows(deliveredRules())) {
            const bool applies = rule["lb"] == "a" || rule["lb"] == group;
            // A column is filled with "1" when its rule applies to the type and its section is
            // among those saved; rules for unsaved sections stay empty.
            if (applies && std::count(c.saved.begin(), c.saved.end(), rule["button"]) > 0) {
                columns[rule["id"]] = "1";
            }
        }
        return columns;
    }
};

TEST_P(CloseTest, AsksAboutTheFirstIncompleteSection) {
    const CloseCase& c = GetParam();
    // Section "08" is saved as a person row rather than as columns.
    const bool withPerson = std::count(c.saved.begin(), c.saved.end(), "08") > 0;
    start({record("2004000001", c.type, savedColumns(c))},
          withPerson ? std::vector<Row>{person("2004000001")} : std::vector<Row>{});
    // The delivered rules in place of the fixture's small ones.
    const auto rules = m_program.file("CheckUp.dbf");
    // Copying beside the file and renaming replaces it in one step; copy_file onto the existing
    // file would fail with default options.
    std::filesystem::copy_file(deliveredRules(), rules.string() + ".new");
    std::filesystem::rename(rules.string() + ".new", rules);
    // Selects the record's type so that its one record is listed before the marks are refreshed.
    ui->ComboBox1->setCurrentIndex(std::stoi(c.type) - 1);
    ASSERT_EQ(DM->Qryhvel.recordCount(), 1);
    m_form->MarkIncompletePages();
    // A fresh ScriptedDialogs for each answer; the queued answer replies to the box, and the form
    // closes only on Ok.
    for (int answer : {widgets::Cancel, widgets::Ok}) {
        testsupport::ScriptedDialogs dialogs;
        dialogs.answers.push_back(answer);
        const bool closes = m_form->FormCloseQuery();
        // With nothing incomplete no box appears and both passes close.
        if (std::string(c.question).empty()) {
            EXPECT_TRUE(dialogs.boxes.empty());
            EXPECT_TRUE(closes);
            continue;
        }
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, QString::fromUtf8(c.question));
        EXPECT_EQ(dialogs.boxes[0].title, QStringLiteral("提示信息"));
        EXPECT_EQ(dialogs.boxes[0].buttons, widgets::Ok | widgets::Cancel);
        EXPECT_EQ(closes, answer == widgets::Ok);
    }
}

// Each section's question, compared character for character with the box text.
const char* const k01 = "成果概况没有填完,是否以后再填写该项目？";
const char* const k02 = "知识产权，成果应用情况没有填完,是否以后再填写该项目？";
const char* const k03 = "课题立项，评价没有填完,是否以后再填写该项目？";
const char* const k04 = "第一完成单位情况没有填完,是否以后再填写该项目？";
const char* const k08 = "成果完成人员名单没有填完,是否以后再填写该项目？？";

// Sections are asked about in the order 01, 02, 03, 04, 08: applied_03_before_08 asks about 03
// though the person is also missing, and a type 2 record with 01 and 03 saved is asked about 04
// since 02 is not required.
INSTANTIATE_TEST_SUITE_P(
    Sections, CloseTest,
    ::testing::Values(CloseCase{"applied_complete", "1", {"01", "02", "03", "04", "08"}, ""},
                      CloseCase{"applied_new", "1", {}, k01},
                      CloseCase{"applied_without_02", "1", {"01", "03", "04", "08"}, k02},
                      CloseCase{"applied_without_03", "1", {"01", "02", "04", "08"}, k03},
                      CloseCase{"applied_without_04", "1", {"01", "02", "03", "08"}, k04},
                      CloseCase{"applied_without_persons", "1", {"01", "02", "03", "04"}, k08},
                      CloseCase{"applied_03_before_08", "1", {"01", "02", "04"}, k03},
                      CloseCase{
                          "soft_science_complete_without_02", "2", {"01", "03", "04", "08"}, ""},
                      CloseCase{"soft_science_new", "2", {}, k01},
                      CloseCase{"soft_science_01_and_03_saved", "2", {"01", "03"}, k04},
                      CloseCase{"soft_science_without_persons", "2", {"01", "03", "04"}, k08},
                      CloseCase{"basic_theory_complete", "3", {"01", "03", "04", "08"}, ""},
                      CloseCase{"basic_theory_without_03", "3", {"01", "04", "08"}, k03},
                      CloseCase{"basic_theory_without_04", "3", {"01", "03", "08"}, k04}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, RestoreListsAgainAndClearsTheCondition) {
    start({record("2004000001", "1")});
    ui->MMSysV->setPlainText(QStringLiteral(" item_1 ='2'"));
    ui->MMUserV->setPlainText(QStringLiteral(" 成果密级"));
    // The list is reopened on a condition matching nothing, so the restore must bring the one
    // record back.
    DM->Qryhvel.close();
    DM->Qryhvel.setSql("select * from hvel where item_4='none'");
    DM->Qryhvel.open();
    m_form->SpeedButton26Click();
    EXPECT_EQ(DM->Qryhvel.recordCount(), 1);
    // The condition text is cleared while MMUserV's item names are kept.
    EXPECT_TRUE(ui->MMSysV->toPlainText().isEmpty());
    EXPECT_EQ(ui->MMUserV->toPlainText(), QStringLiteral(" 成果密级"));
}

TEST_F(MainWindowTest, DeleteRecordRowsQuotesTheValue) {
    // The first record's ITEM_3 holds a single quote, so the value must be quoted with it doubled
    // to match.
    start({record("2004000001", "1", {{"ITEM_3", "O'Brien"}}), record("2004000002", "1")});
    // A separate query on the same database, so the main list is left to be refreshed.
    store::Query scratch(DM->database());
    m_form->DeleteRecordRows(scratch, QStringLiteral("ITEM_3"), QStringLiteral("O'Brien"));
    EXPECT_EQ(listColumn("ITEM_4"), QStringList{QStringLiteral("2004000002")});
}

TEST_F(MainWindowTest, RenumberingThatFailsKeepsEveryNumber) {
    // A one-character number column: the tenth row's number cannot be stored.
    replaceTable("hvel.DBF",
                 "NO C(1)\tITEM_4 C(10)\tITEM_DQDM C(10)\tITEM_CGLB C(1)\tITEM_3 C(140)\t"
                 "ITEM_120 C(20)\tITEM_9 C(100)\tITEM_1 C(3)\tITEM_51 C(3)\tITEM_127 C(3)\n");
    std::vector<Row> records;
    for (const char* key : {"2004000001", "2004000002", "2004000003", "2004000004", "2004000005",
                            "2004000006", "2004000007", "2004000008", "2004000009"}) {
        records.push_back(record(key, "1"));
    }
    start(records);
    store::Database& db = DM->database();
    // The tenth row is added directly, past start(), and every number is then set to 'x' so any
    // change is visible.
    db.run(
        "insert into hvel (item_4, item_dqdm, item_cglb, item_3) "
        "values ('2004000010', '.', '1', 'x')");
    db.run("update hvel set no = 'x'");
    m_form->QueryRecordList(DM->Qryhvel, ui->ComboBox1, ui->cbYear, ui->btn_page02);

    // The ValueError on the tenth number reaches the caller, with the list back in Browse and all
    // ten numbers still 'x', the nine already renumbered included.
    EXPECT_THROW(m_form->RenumberList(), store::ValueError);
    EXPECT_EQ(DM->Qryhvel.state(), store::Dataset::State::Browse);
    EXPECT_EQ(listColumn("NO"), QStringList(10, QStringLiteral("x")));
}

}  // namespace
