// The second-level units of the registering unit and the persons list they open.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <stdexcept>

#include "ExitWays.h"
#include "Finto8Unit.h"
#include "LineEdits.h"
#include "ListFixture.h"
#include "UnitWindows.h"
#include "Unitpage10.h"
#include "Unitpage12.h"
#include "Unitpage4a.h"
#include "ui_Unitpage10.h"
#include "ui_Unitpage8.h"

using testsupport::Row;
using testsupport::Way;

namespace {

// These are the expected save-confirmation and delete-question texts, shared by several tests.
const QString kStored = QStringLiteral("存储成功！");
const QString kDeleteQuestion = QStringLiteral("是否删除该项目？!");

// Builds a unit.dbf row. By default it is a level-2 unit under the registering unit 9990001000.
// Fields in more are kept, but the four set here override any of the same name.
Row unit(const char* code, const char* name, const char* parent = "9990001000",
         const char* level = "2", Row more = {}) {
    more["unitcode"] = code;
    more["item_9"] = name;
    more["upunitcode"] = parent;
    more["unitlevel"] = level;
    return more;
}

// The level-1 unit whose second-level units the page lists. open always writes it first, so
// Tblunit.first() lands on it.
const Row kRegistering{{"unitcode", "9990001000"}, {"unitlevel", "1"}, {"item_9", "某研究院"}};

// ---- codes of new units -------------------------------------------------------------------

struct CodeCase {
    const char* name;
    const char* parent;
    const char* largest;  // among the parent's units; empty: none
    const char* expected;
};

// Checks the static code function on its own, with no page or data.
class NextUnitCodeTest : public ::testing::TestWithParam<CodeCase> {};

// Per the cases, the next code adds 10 to the largest code and keeps the width: "9990001010" gives
// "9990001020" and "0010001010" gives "0010001020". With none, a 10-digit parent gives parent plus
// 10, while "12345" gives "12345010". Past "9990001990" the result is "".
TEST_P(NextUnitCodeTest, CountsOnFromTheLargest) {
    const CodeCase& c = GetParam();
    EXPECT_EQ(TFpage10::nextUnitCode(QString::fromLatin1(c.parent), QString::fromLatin1(c.largest)),
              QString::fromLatin1(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NextUnitCodeTest,
    ::testing::Values(CodeCase{"first_unit", "9990001000", "", "9990001010"},
                      CodeCase{"second_unit", "9990001000", "9990001010", "9990001020"},
                      CodeCase{"tenth_unit", "9990001000", "9990001090", "9990001100"},
                      CodeCase{"shorter_parent", "12345", "", "12345010"},
                      CodeCase{"second_of_a_shorter_parent", "12345", "12345010", "12345020"},
                      // The width stays, so the code still starts with its parent's.
                      CodeCase{"leading_zeros_kept", "0010001000", "0010001010", "0010001020"},
                      CodeCase{"ninety_ninth_unit", "9990001000", "9990001980", "9990001990"},
                      // The next would be 9990002000, a code of the next parent's block.
                      CodeCase{"block_exhausted", "9990001000", "9990001990", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A largest code that is not a number makes the function throw std::invalid_argument rather than
// return a code.
TEST(NextUnitCode, LargestThatIsNotANumberIsRefused) {
    EXPECT_THROW(TFpage10::nextUnitCode(QStringLiteral("AB"), QStringLiteral("AB010")),
                 std::invalid_argument);
}

// ---- the page -----------------------------------------------------------------------------

class SubUnitsTest : public testsupport::ListFixture {
protected:
    // The registering unit first, then units; a record for the persons list.
    void open(const std::vector<Row>& units) {
        // The registering unit leads unit.dbf, and a record row is opened for the persons list.
        // UnitWindows builds all four windows over one module and the fixture's mocks. The raw
        // pointers alias its members and stay valid only until m_windows is reset.
        std::vector<Row> rows{kRegistering};
        rows.insert(rows.end(), units.begin(), units.end());
        append("unit.dbf", rows);
        openRecord({{"ITEM_1", "1"}});
        m_windows = std::make_unique<testsupport::UnitWindows>(*m_dm, m_main, m_picker, help());
        unitPage = &m_windows->unitPage;
        page = &m_windows->subUnits;
        persons = &m_windows->persons;
        into8 = &m_windows->personDialog;
        p = page->form();
    }

    // The windows are destroyed before the fixture's teardown because they were built over its
    // module and mocks.
    void TearDown() override {
        m_windows.reset();
        ListFixture::TearDown();
    }

    // The unit page's "所属二级单位情况"; act runs while the page is shown.
    void showUnits(std::function<void()> act) {
        // act is registered before the click that shows the page. Tblunit is moved to its first
        // row, the registering unit, so the page opens on that unit's sub-units.
        onShow(page, std::move(act));
        DM->Tblunit.first();
        unitPage->Button5Click();
    }

    // Moving the grid's current index is what fills the edits with the selected unit;
    // SelectingAUnitShowsItSoTheSaveKeepsTheOthers relies on this.
    void select(int row) { p->DBGrid1->setCurrentIndex(p->DBGrid1->model()->index(row, 0)); }

    // Reads one column from every row Qryunit holds, which is only the rows that pass its current
    // filter.
    QStringList listed(const char* field) const {
        QStringList values;
        for (int row = 0; row < DM->Qryunit.recordCount(); ++row) {
            values << QString::fromStdString(
                DM->Qryunit.valueAt(row, DM->Qryunit.fieldIndex(field)).asText());
        }
        return values;
    }

    // Reads unit.dbf itself rather than the query, so only posted values appear.
    Row storedUnit(const char* code) const {
        return testsupport::findRow(m_program.file("unit.dbf"), "unitcode", code);
    }

    // Looks up by object name the code-list edits, such as edt_124_1_2, that the tests reach only
    // through their names.
    QLineEdit* edit(const char* name) const {
        return page->findChild<QLineEdit*>(QString::fromLatin1(name));
    }

    std::unique_ptr<testsupport::UnitWindows> m_windows;
    TFpage4a* unitPage = nullptr;
    TFpage10* page = nullptr;
    TFpage12* persons = nullptr;
    TFinto8* into8 = nullptr;
    Ui::TFpage10* p = nullptr;
};

// The level-3 unit and the unit under 1230001000 are both left out of the list, as the filter
// checked at the end shows. The edits show the first listed unit. "01 ;03 ;" fills the code edits
// in order, so edt_124_1_2 shows code 03 with its label.
TEST_F(SubUnitsTest, OpensOnTheSecondLevelUnitsOfTheUnit) {
    open({unit("9990001010", "一分院", "9990001000", "2",
               {{"item_37", "某路2号"}, {"item_124_1", "01 ;03 ;"}, {"advantage", "优势"}}),
          unit("9990001011", "三级所", "9990001000", "3"),
          unit("1230001010", "别家分院", "1230001000"), unit("9990001020", "二分院")});
    bool shown = false;
    showUnits([&] {
        shown = true;
        EXPECT_EQ(p->Panel4->text(), QStringLiteral("某研究院"));
        EXPECT_EQ(p->Panel5->text(), QStringLiteral("9990001000"));
        EXPECT_EQ(listed("unitcode"),
                  (QStringList{QStringLiteral("9990001010"), QStringLiteral("9990001020")}));
        EXPECT_EQ(p->DBGrid1->model()->headerData(1, Qt::Horizontal).toString(),
                  QStringLiteral("单位名称"));
        // The edits show the selected unit.
        EXPECT_EQ(p->Edt_9->text(), QStringLiteral("一分院"));
        EXPECT_EQ(p->Edt_37->text(), QStringLiteral("某路2号"));
        EXPECT_EQ(p->Memoad->toPlainText(), QStringLiteral("优势"));
        EXPECT_EQ(edit("edt_124_1_2")->text(), QStringLiteral("03  航空航天"));
        EXPECT_EQ(page->size(), QSize(800, 600));
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(DM->Qryunit.filter(), "upunitcode='9990001000' and unitlevel='2'");
}

// Each case gives the units present before the add and the code the new unit must receive.
struct AddCase {
    const char* name;
    std::vector<Row> units;
    const char* code;
};

void PrintTo(const AddCase& c, std::ostream* os) {
    *os << c.name;
}

class SubUnitAddTest : public SubUnitsTest, public ::testing::WithParamInterface<AddCase> {};

// "存储" right after "增加" writes what was typed into the new unit.
TEST_P(SubUnitAddTest, AddThenSaveStoresTheTypedUnit) {
    const AddCase& c = GetParam();
    open(c.units);
    showUnits([&] {
        p->Edt_9->setText(QStringLiteral("旧名"));
        edit("edt_15_1")->setText(QStringLiteral("110  数学"));
        // Button2 appends a unit under the next code, moves the grid to the last row and empties
        // every edit, the code-list edits included. The "旧名" and "110  数学" typed before the click
        // therefore do not reach the new unit.
        p->Button2->click();
        EXPECT_EQ(DM->Qryunit.field("unitcode").asText(), c.code);
        EXPECT_EQ(p->DBGrid1->currentIndex().row(), DM->Qryunit.recordCount() - 1);
        EXPECT_TRUE(p->Edt_9->text().isEmpty());
        EXPECT_TRUE(edit("edt_15_1")->text().isEmpty());

        p->Edt_9->setText(QStringLiteral("新分院"));
        p->Edt_37->setText(QStringLiteral("某路3号"));
        p->Edt_38->setText(QStringLiteral("100001"));
        p->Edt_39->setText(QStringLiteral("010-1"));
        p->Edt_40->setText(QStringLiteral("010-2"));
        p->Edt_41->setText(QStringLiteral("王五"));
        p->Edt_41_2->setText(QStringLiteral("010-3"));
        p->Edt_61->setText(QStringLiteral("a@b.cn"));
        p->Memoad->setPlainText(QStringLiteral("优势\n第二行"));
        p->Memointr->setPlainText(QStringLiteral("简介"));
        edit("edt_124_1_1")->setText(QStringLiteral("02  软件"));
        edit("edt_15_3")->setText(QStringLiteral("110  数学"));
        // On save, each code-list edit stores only its code followed by " ;", so "02  软件" is
        // stored as "02 ;". The memo's LF is written back as CRLF.
        EXPECT_TRUE(page->btnSave01Click());
    });
    EXPECT_EQ(boxTexts(), QStringList{kStored});
    // A unit is not the record: no section of the record is marked.
    EXPECT_TRUE(m_main.marked.isEmpty());

    // The new unit is stored with the parent's code, level "2" and endlevel "0", besides the typed
    // values.
    Row row = storedUnit(c.code);
    EXPECT_EQ(row["upunitcode"], "9990001000");
    EXPECT_EQ(row["unitlevel"], "2");
    EXPECT_EQ(row["endlevel"], "0");
    EXPECT_EQ(row["item_9"], "新分院");
    EXPECT_EQ(row["item_37"], "某路3号");
    EXPECT_EQ(row["item_38"], "100001");
    EXPECT_EQ(row["item_39"], "010-1");
    EXPECT_EQ(row["item_40"], "010-2");
    EXPECT_EQ(row["item_41"], "王五");
    EXPECT_EQ(row["item_41_2"], "010-3");
    EXPECT_EQ(row["item_61"], "a@b.cn");
    EXPECT_EQ(row["advantage"], "优势\r\n第二行");
    EXPECT_EQ(row["unitintrod"], "简介");
    EXPECT_EQ(row["item_124_1"], "02 ;");
    EXPECT_EQ(row["item_15"], "110 ;");
    // The registering unit is untouched.
    EXPECT_EQ(storedUnit("9990001000")["item_9"], "某研究院");
}

// Codes of units at any level under the parent count. With 9990001040 present at level 3, the new
// code is 9990001050 rather than 9990001030.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubUnitAddTest,
    ::testing::Values(
        AddCase{"first_unit", {}, "9990001010"},
        AddCase{"after_two", {unit("9990001010", "一"), unit("9990001020", "二")}, "9990001030"},
        // Units at any level under the parent count for the next code.
        AddCase{"after_a_third_level_unit",
                {unit("9990001010", "一"), unit("9990001040", "三级", "9990001000", "3")},
                "9990001050"}),
    [](const auto& info) { return std::string(info.param.name); });

// A tab or a line break pasted into an edit of the page is stored as a blank; the code lists'
// edits keep their typed code on one line.
TEST_F(SubUnitsTest, PastedLinesAreStoredAsBlanks) {
    open({unit("9990001010", "一分院")});
    showUnits([&] {
        // Pasting reached 27 edits: 7 plain edits, plus ten edits each for the 124_1 and 15 code
        // lists.
        EXPECT_EQ(testsupport::pasteLinesIntoEveryEdit(*page).size(), 7u + 20u);
        // The code-list edits are emptied before saving, so only the seven plain fields are then
        // checked to be stored on one line.
        for (const char* prefix : {"edt_124_1_", "edt_15_"}) {
            for (int n = 1; n <= 10; ++n) {
                edit((prefix + std::to_string(n)).c_str())->clear();
            }
        }
        EXPECT_TRUE(page->btnSave01Click());
    });
    testsupport::expectOneLineIn(
        storedUnit("9990001010"),
        {"item_9", "item_37", "item_39", "item_40", "item_41", "item_41_2", "item_61"});
}

TEST_F(SubUnitsTest, CodeAnotherUnitCarriesIsPassedOver) {
    // 9990001020 belongs to a unit filed under another parent.
    open({unit("9990001010", "一"), unit("9990001020", "别处", "1230001000")});
    // 9990001020 is already taken, even though it sits under another parent, so the add moves on
    // to 9990001030.
    showUnits([&] { p->Button2->click(); });
    EXPECT_EQ(DM->Qryunit.field("unitcode").asText(), "9990001030");
}

// With 9990001990 taken, no next code exists, and the add is refused with a message naming the
// parent. unit.dbf keeps its 3 rows.
TEST_F(SubUnitsTest, FullBlockAddsNoUnit) {
    open({unit("9990001990", "第九十九")});
    showUnits([&] { p->Button2->click(); });
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral(
                              "单位代码9990001000下的下属单位代码已经用完，不能再增加下属单位！")});
    EXPECT_EQ(fileRows("unit.dbf").size(), 3u);  // the registering unit, the fixture's, the unit
}

// A save writes the edits into the selected unit only. After the second unit's contact is changed
// and saved, reselecting the first shows its own empty contact, and the first's stored row keeps
// its name and an empty item_41.
TEST_F(SubUnitsTest, SelectingAUnitShowsItSoTheSaveKeepsTheOthers) {
    open({unit("9990001010", "一分院", "9990001000", "2", {{"item_38", "100001"}}),
          unit("9990001020", "二分院", "9990001000", "2", {{"item_38", "100002"}})});
    showUnits([&] {
        select(1);
        EXPECT_EQ(p->Edt_9->text(), QStringLiteral("二分院"));
        EXPECT_EQ(p->Edt_38->text(), QStringLiteral("100002"));
        p->Edt_41->setText(QStringLiteral("联系人乙"));
        EXPECT_TRUE(page->btnSave01Click());
        select(0);
        EXPECT_EQ(p->Edt_9->text(), QStringLiteral("一分院"));
        EXPECT_TRUE(p->Edt_41->text().isEmpty());
    });
    EXPECT_EQ(storedUnit("9990001010")["item_9"], "一分院");
    EXPECT_EQ(storedUnit("9990001010")["item_41"], "");
    Row second = storedUnit("9990001020");
    EXPECT_EQ(second["item_9"], "二分院");
    EXPECT_EQ(second["item_38"], "100002");
    EXPECT_EQ(second["item_41"], "联系人乙");
}

// After the refused post, both edits keep the typed text and the stored name is unchanged.
TEST_F(SubUnitsTest, RefusedSaveKeepsTheInput) {
    open({unit("9990001010", "一分院")});
    showUnits([&] {
        // Not a GBK character: the post refuses the row.
        p->Memointr->setPlainText(QStringLiteral("简介😀"));
        p->Edt_9->setText(QStringLiteral("改名"));
        EXPECT_FALSE(page->btnSave01Click());
        EXPECT_EQ(p->Edt_9->text(), QStringLiteral("改名"));
        EXPECT_EQ(p->Memointr->toPlainText(), QStringLiteral("简介😀"));
    });
    ASSERT_EQ(m_boxes.boxes.size(), 1u);
    EXPECT_EQ(m_boxes.boxes[0].title, QStringLiteral("提示"));
    EXPECT_EQ(storedUnit("9990001010")["item_9"], "一分院");
}

// With no unit listed, the save is refused with a box instead of creating a row from the edits.
// unit.dbf keeps 2 rows.
TEST_F(SubUnitsTest, SaveWithoutAUnitWritesNoRow) {
    open({});
    showUnits([&] {
        p->Edt_9->setText(QStringLiteral("无主单位"));
        EXPECT_FALSE(page->btnSave01Click());
    });
    ASSERT_EQ(m_boxes.boxes.size(), 1u);
    EXPECT_EQ(m_boxes.boxes[0].title, QStringLiteral("提示"));
    EXPECT_EQ(m_boxes.boxes[0].text, QStringLiteral("没有当前记录，无法存储"));
    EXPECT_EQ(fileRows("unit.dbf").size(), 2u);  // the registering unit and the fixture's
}

// selected is the grid row to delete. answer is queued for the question. left lists the sub-unit
// codes expected in file order afterwards.
struct DeleteCase {
    const char* name;
    int selected;
    int answer;
    std::vector<const char*> left;
    const char* shown;  // the unit shown afterwards
};

void PrintTo(const DeleteCase& c, std::ostream* os) {
    *os << c.name;
}

class SubUnitDeleteTest : public SubUnitsTest, public ::testing::WithParamInterface<DeleteCase> {};

// One question appears, with the information icon. Yes removes the selected row and the grid moves
// to the next unit, or to the previous one when the last was removed: the middle case shows 三分院
// and the last case shows 二分院. No keeps all three.
TEST_P(SubUnitDeleteTest, DeletesTheSelectedUnitOnYes) {
    const DeleteCase& c = GetParam();
    open(
        {unit("9990001010", "一分院"), unit("9990001020", "二分院"), unit("9990001030", "三分院")});
    m_boxes.answers.push_back(c.answer);
    showUnits([&] {
        select(c.selected);
        p->Button3->click();
        EXPECT_EQ(p->Edt_9->text(), QString::fromUtf8(c.shown));
    });
    ASSERT_EQ(m_boxes.boxes.size(), 1u);
    EXPECT_EQ(m_boxes.boxes[0].text, kDeleteQuestion);
    EXPECT_EQ(m_boxes.boxes[0].title, QStringLiteral("提示信息"));
    EXPECT_EQ(m_boxes.boxes[0].icon, widgets::Icon::Information);
    std::vector<std::string> left;
    // The registering unit is skipped so that left holds only the sub-units.
    for (const auto& code : column("unit.dbf", "unitcode")) {
        if (code != "9990001000") {
            left.push_back(code);
        }
    }
    EXPECT_EQ(left, std::vector<std::string>(c.left.begin(), c.left.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubUnitDeleteTest,
    ::testing::Values(
        DeleteCase{
            "no_keeps_it", 1, widgets::No, {"9990001010", "9990001020", "9990001030"}, "二分院"},
        DeleteCase{"middle_unit", 1, widgets::Yes, {"9990001010", "9990001030"}, "三分院"},
        DeleteCase{"last_unit", 2, widgets::Yes, {"9990001010", "9990001020"}, "二分院"}),
    [](const auto& info) { return std::string(info.param.name); });

// units are extra rows of unit.dbf, and leaders are rows appended to unitexpert.dbf. message is
// the expected refusal.
struct DependantCase {
    const char* name;
    std::vector<Row> units;    // besides the unit to delete, 9990001010
    std::vector<Row> leaders;  // of unitexpert
    const char* message;
};

void PrintTo(const DependantCase& c, std::ostream* os) {
    *os << c.name;
}

class SubUnitDependantsTest : public SubUnitsTest,
                              public ::testing::WithParamInterface<DependantCase> {};

// A unit with units or discipline leaders under it is not deleted: they would be left
// without their unit.
TEST_P(SubUnitDependantsTest, RefusesTheDelete) {
    // The counts in the message come from units whose upunitcode is the first unit and from
    // unitexpert rows carrying its unitcode. The level-3 child is not listed, yet it still counts
    // as 1. Button3 acts on the first listed unit, 9990001010.
    const DependantCase& c = GetParam();
    std::vector<Row> units{unit("9990001010", "一分院")};
    units.insert(units.end(), c.units.begin(), c.units.end());
    append("unitexpert.dbf", c.leaders);
    open(units);
    showUnits([&] { p->Button3->click(); });
    EXPECT_EQ(boxTexts(), QStringList{QString::fromUtf8(c.message)});
    EXPECT_EQ(storedUnit("9990001010")["item_9"], "一分院");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubUnitDependantsTest,
    ::testing::Values(
        DependantCase{"child_unit",
                      {unit("9990001011", "研究室", "9990001010", "3")},
                      {},
                      "“一分院”下还有1个下属单位和0位学科带头人，请先删除它们，再删除该单位！"},
        DependantCase{"leaders",
                      {},
                      {{{"unitcode", "9990001010"}, {"item_180", "张三"}},
                       {{"unitcode", "9990001010"}, {"item_180", "李四"}}},
                      "“一分院”下还有0个下属单位和2位学科带头人，请先删除它们，再删除该单位！"}),
    [](const auto& info) { return std::string(info.param.name); });

// On an empty list, Button3 neither asks nor deletes.
TEST_F(SubUnitsTest, DeleteOnAnEmptyListAsksNothing) {
    open({});
    showUnits([&] { p->Button3->click(); });
    EXPECT_TRUE(m_boxes.boxes.empty());
}

// button is the combo whose drop-down opens the picker, and edit is the line edit it must fill.
// byte is the selector slot expected to be set, table is the code table name, and shown is the
// choice the picker mock returns.
struct PickerCase {
    const char* button;
    const char* edit;
    int byte;
    const char* table;
    const char* shown;
};

void PrintTo(const PickerCase& c, std::ostream* os) {
    *os << c.button;
}

class SubUnitPickerTest : public SubUnitsTest, public ::testing::WithParamInterface<PickerCase> {};

// The selector has 20 slots: 0 to 9 for the ten 124_1 combos and 10 to 19 for the ten 15 combos.
// Exactly one is set, the slot of the combo used. The picker is shown once, with
// TreeTargetSubUnit, the matching edit and its table.
TEST_P(SubUnitPickerTest, DropDownFillsItsOwnEdit) {
    const PickerCase& c = GetParam();
    open({unit("9990001010", "一分院")});
    TreeTargetUnit.fill(1);  // the registering unit's selector left set does not count
    m_picker.choice = QString::fromUtf8(c.shown);
    showUnits([&] { page->findChild<QComboBox*>(QString::fromLatin1(c.button))->showPopup(); });
    // Clears the registering unit's selector again so that it does not carry into later tests.
    TreeTargetUnit.fill(0);
    ASSERT_EQ(m_picker.shown.size(), 1u);
    EXPECT_EQ(m_picker.shown[0].selector, TreeTargetSubUnit.data());
    EXPECT_EQ(m_picker.shown[0].edit, edit(c.edit));
    EXPECT_EQ(m_picker.shown[0].tableName, QString::fromLatin1(c.table));
    for (int byte = 0; byte < 20; ++byte) {
        EXPECT_EQ(TreeTargetSubUnit[static_cast<size_t>(byte)], byte == c.byte ? 1 : 0) << byte;
    }
    EXPECT_EQ(edit(c.edit)->text(), QString::fromUtf8(c.shown));
    // Counting nonempty edits named "edt_1…" covers both code-list families. A count of exactly
    // one shows the choice went to its own edit alone.
    int filled = 0;
    for (QLineEdit* e : page->findChildren<QLineEdit*>()) {
        filled += e->objectName().startsWith(QStringLiteral("edt_1")) && !e->text().isEmpty();
    }
    EXPECT_EQ(filled, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, SubUnitPickerTest,
    ::testing::Values(PickerCase{"cb_124_1_1", "edt_124_1_1", 0, "gxjs", "03  航空航天"},
                      PickerCase{"cb_124_1_10", "edt_124_1_10", 9, "gxjs", "02  软件"},
                      PickerCase{"cb_15_1", "edt_15_1", 10, "xkfl", "110  数学"},
                      PickerCase{"cb_15_10", "edt_15_10", 19, "xkfl", "11017  数论"}),
    [](const auto& info) { return std::string(info.param.button); });

class SubUnitExitTest : public SubUnitsTest, public ::testing::WithParamInterface<Way> {};

// Every way of leaving asks nothing and stores nothing, so the unsaved name stays out of unit.dbf.
// The page ends hidden with an Accepted result, even after Escape or a window close.
TEST_P(SubUnitExitTest, LeavesWithoutQuestionOrSave) {
    open({unit("9990001010", "一分院")});
    showUnits([&] {
        p->Edt_9->setText(QStringLiteral("未存"));
        testsupport::leave(*page, *p->quit01, GetParam());
    });
    EXPECT_TRUE(m_boxes.boxes.empty());
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(page->result(), QDialog::Accepted);
    EXPECT_EQ(storedUnit("9990001010")["item_9"], "一分院");
}

INSTANTIATE_TEST_SUITE_P(Ways, SubUnitExitTest,
                         ::testing::Values(Way::Button, Way::Escape, Way::WindowClose),
                         [](const auto& info) { return testsupport::wayName(info.param); });

// ---- the persons list ---------------------------------------------------------------------

TEST_F(SubUnitsTest, PersonsListIsTheRecordsCompletingPersons) {
    // The child row gives the persons list one row. Its Button2 opens the person dialog once under
    // its add caption, and quit01 then leaves the list.
    append("cgwcr.DBF", {testsupport::child({{"ITEM_187", "1"}, {"ITEM_180", "张三"}})});
    open({});
    bool listed = false;
    onShow(persons, [&] {
        listed = true;
        EXPECT_EQ(persons->model().rowCount(), 1);
        persons->form()->Button2->click();
        persons->form()->quit01->click();
    });
    showUnits([&] { p->BitBtndtr->click(); });
    EXPECT_TRUE(listed);
    EXPECT_EQ(timesShown(into8), 1);
    EXPECT_EQ(into8->windowTitle(), into8->addCaption());
    EXPECT_FALSE(persons->isVisible());
}

// Leaving a persons list that has no rows raises the empty-list message.
TEST_F(SubUnitsTest, PersonsListCannotBeLeftEmpty) {
    open({});
    onShow(persons, [&] { persons->form()->quit01->click(); });
    showUnits([&] { p->BitBtndtr->click(); });
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("成果完成人员名单不能为空！")});
}

}  // namespace
