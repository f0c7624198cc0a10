/*
 * Tests the main window's query builder on three seeded records and an item table that maps item
 * names to hvel columns. Choosing an item in ComboBox2 decides how its value is given: typed into
 * Edit2, picked from Combobox3, or chosen through the ComboBox5 or ComboBox6 pickers.
 * SpeedButton24Click appends the composed condition to MMSysV and the item's name to MMUserV;
 * SpeedButton16Click runs MMSysV within the current type and year and renumbers the list. A search
 * that fails shows one message and leaves the list and the table as they were, and misplaced
 * brackets abort with SilentAbort.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "MainWindowFixture.h"
#include "QtPrinters.h"
#include "ScriptedDialogs.h"
#include "SilentAbort.h"

using testsupport::MainWindowTest;
using testsupport::record;

namespace {

// Query items with options (成果密级), without (成果名称), and the specially treated ones.
class QueryBuilderTest : public MainWindowTest {
protected:
    void SetUp() override {
        // Replaced before start() so the form loads these items: a free text item, one with
        // options, and the four handled specially.
        replaceTable("zdxx1.dbf",
                     "Name C(40)\tzddm C(20)\n"
                     "成果名称\titem_3\n"
                     "成果密级\titem_1\n"
                     "单位所在省市\titem_64\n"
                     "隶属部委\titem_63\n"
                     "中图分类号\titem_12\n"
                     "学科分类号\titem_15\n");
        // Two records share ITEM_1 '2' and the names differ, so conditions on either column select
        // distinct subsets.
        start({record("2004000001", "1", {{"ITEM_1", "2"}, {"ITEM_3", "新型材料"}}),
               record("2004000002", "1", {{"ITEM_1", "1"}, {"ITEM_3", "新工艺"}}),
               record("2004000003", "1", {{"ITEM_1", "2"}, {"ITEM_3", "旧设备"}})});
    }

    // As the user picks an item (also the one already shown).
    void chooseItem(const QString& name) {
        ui->ComboBox2->setCurrentIndex(ui->ComboBox2->findText(name));
        // setCurrentIndex alone does not emit activated, so it is emitted explicitly; the handler
        // then runs even when the index did not change.
        emit ui->ComboBox2->activated(ui->ComboBox2->currentIndex());
    }

    // Picks the list item whose text starts with prefix.
    void pickValue(const QString& prefix) {
        // Takes the first item whose text starts with prefix.
        for (int i = 0; i < ui->Combobox3->count(); ++i) {
            if (ui->Combobox3->itemText(i).startsWith(prefix)) {
                ui->Combobox3->setCurrentIndex(i);
                return;
            }
        }
        // FAIL returns only from this helper; the calling test goes on with the failure recorded.
        FAIL() << "no item " << prefix.toStdString();
    }

    void setCondition(const QString& text) {
        ui->MMSysV->setPlainText(text);
        // Leaves the caret at the end, where connectives are inserted.
        ui->MMSysV->moveCursor(QTextCursor::End);
    }
};

struct ComposeCase {
    const char* name;
    const char* item;
    const char* op;
    // typed and picked may both be null; expected is MMSysV after one add.
    const char* typed;   // typed into Edit2, or null
    const char* picked;  // the list item chosen, by its start, or null
    const char* expected;
};

void PrintTo(const ComposeCase& c, std::ostream* os) {
    *os << c.name;
}

class ComposeTest : public QueryBuilderTest, public ::testing::WithParamInterface<ComposeCase> {};

TEST_P(ComposeTest, AddsTheCondition) {
    const ComposeCase& c = GetParam();
    chooseItem(QString::fromUtf8(c.item));
    ui->ComboBox4->setCurrentIndex(ui->ComboBox4->findText(QString::fromUtf8(c.op)));
    if (c.typed != nullptr) {
        // The item's value mode must show the widget used, or the value would be ignored.
        ASSERT_FALSE(ui->Edit2->isHidden());
        ui->Edit2->setText(QString::fromUtf8(c.typed));
    }
    if (c.picked != nullptr) {
        ASSERT_FALSE(ui->Combobox3->isHidden());
        pickValue(QString::fromUtf8(c.picked));
    }
    m_form->SpeedButton24Click();
    EXPECT_EQ(ui->MMSysV->toPlainText(), QString::fromUtf8(c.expected));
    // MMUserV gets the item's name after one space, whatever the condition.
    EXPECT_EQ(ui->MMUserV->toPlainText(), QStringLiteral(" ") + QString::fromUtf8(c.item));
}

// Traced from the cases: a typed quote is doubled in the literal; a picked item gives its text
// before the spaces ("2  " gives '2', "11  (" gives '11'); for 中图分类号 a typed "TP3  name" gives
// 'TP3' while "TP3" alone gives ''; an empty operator leaves none.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComposeTest,
    ::testing::Values(
        ComposeCase{"contains", "成果名称", "包含", "新型", nullptr, " item_3 like '%新型%'"},
        // A typed quote is part of the value: doubled inside the literal.
        ComposeCase{"quote_in_contained_text", "成果名称", "包含", "O'Brien", nullptr,
                    " item_3 like '%O''Brien%'"},
        ComposeCase{"quote_in_compared_text", "成果名称", "=", "O'Brien", nullptr,
                    " item_3 ='O''Brien'"},
        ComposeCase{"doubled_quote_in_text", "成果名称", "包含", "O''Brien", nullptr,
                    " item_3 like '%O''''Brien%'"},
        ComposeCase{"equals", "成果密级", "=", nullptr, "2  ", " item_1 ='2'"},
        ComposeCase{"less", "成果密级", "<", nullptr, "2  ", " item_1 <'2'"},
        ComposeCase{"greater", "成果密级", ">", nullptr, "2  ", " item_1 >'2'"},
        ComposeCase{"at_most", "成果密级", "<=", nullptr, "2  ", " item_1 <='2'"},
        ComposeCase{"at_least", "成果密级", ">=", nullptr, "2  ", " item_1 >='2'"},
        ComposeCase{"differs", "成果密级", "<>", nullptr, "2  ", " item_1 <>'2'"},
        ComposeCase{"empty_operator", "成果密级", "", nullptr, "2  ", " item_1 '2'"},
        ComposeCase{"province_code", "单位所在省市", "=", nullptr, "11  (", " item_64 ='11'"},
        ComposeCase{"ministry_code", "隶属部委", "=", nullptr, "301  (", " item_63 ='301'"},
        ComposeCase{"picked_library_class", "中图分类号", "=", "TP3  计算技术、计算机技术", nullptr,
                    " item_12 ='TP3'"},
        ComposeCase{"library_class_without_name", "中图分类号", "=", "TP3", nullptr,
                    " item_12 =''"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only one value widget shows per item; the two classification items show Edit2 beside their own
// picker.
TEST_F(QueryBuilderTest, ValueModesFollowTheItem) {
    chooseItem(QStringLiteral("成果名称"));
    EXPECT_FALSE(ui->Edit2->isHidden());
    EXPECT_TRUE(ui->Combobox3->isHidden());
    EXPECT_TRUE(ui->ComboBox5->isHidden());
    chooseItem(QStringLiteral("成果密级"));
    EXPECT_TRUE(ui->Edit2->isHidden());
    EXPECT_FALSE(ui->Combobox3->isHidden());
    chooseItem(QStringLiteral("中图分类号"));
    EXPECT_FALSE(ui->Edit2->isHidden());
    EXPECT_FALSE(ui->ComboBox5->isHidden());
    EXPECT_TRUE(ui->ComboBox6->isHidden());
    chooseItem(QStringLiteral("学科分类号"));
    EXPECT_FALSE(ui->ComboBox6->isHidden());
    EXPECT_TRUE(ui->ComboBox5->isHidden());
}

TEST_F(QueryBuilderTest, PickedClassificationNodeAddsOnlyItsCode) {
    chooseItem(QStringLiteral("中图分类号"));
    testsupport::ScriptedDialogs dialogs;
    // Runs when the picker dialog would execute: selects the first node, searched through the
    // whole tree, whose text starts with "TP  " and accepts it with Button1.
    dialogs.onExec = [](QDialog& picker) {
        auto* tree = picker.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
        const auto found =
            tree->findItems(QStringLiteral("TP  "), Qt::MatchStartsWith | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty());
        tree->setCurrentItem(found.front());
        picker.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    };
    ui->ComboBox5->showPopup();
    // The node's whole text lands in Edit2, but only its code reaches the condition.
    EXPECT_TRUE(ui->Edit2->text().startsWith(QStringLiteral("TP  ")));
    ui->ComboBox4->setCurrentIndex(ui->ComboBox4->findText(QStringLiteral("=")));
    m_form->SpeedButton24Click();
    EXPECT_EQ(ui->MMSysV->toPlainText(), QStringLiteral(" item_12 ='TP'"));
}

TEST_F(QueryBuilderTest, ConnectivesGoInAtTheCaret) {
    setCondition(QStringLiteral(" item_1 ='2'"));
    // Connectives go in as given, with no space added, right at the caret.
    m_form->insertConnective(QStringLiteral("and "));
    EXPECT_EQ(ui->MMSysV->toPlainText(), QStringLiteral(" item_1 ='2'and "));
    QTextCursor cursor = ui->MMSysV->textCursor();
    // With the caret moved to the start, "(" goes before the existing condition.
    cursor.setPosition(0);
    ui->MMSysV->setTextCursor(cursor);
    m_form->insertConnective(QStringLiteral("("));
    EXPECT_EQ(ui->MMSysV->toPlainText(), QStringLiteral("( item_1 ='2'and "));
}

struct QuoteCase {
    const char* name;
    const char* op;
    const char* typed;
    // found is the one key expected to be listed.
    const char* found;  // ITEM_4 of the one record found
};

void PrintTo(const QuoteCase& c, std::ostream* os) {
    *os << c.name;
}

class QuotedValueSearch : public QueryBuilderTest,
                          public ::testing::WithParamInterface<QuoteCase> {};

// Names holding quotes, stored as typed, are found by what the user types.
TEST_P(QuotedValueSearch, FindsTheNameAsTyped) {
    const QuoteCase& c = GetParam();
    // One name holds a single quote and the other two, so each search must tell them apart.
    for (const auto& [key, name] :
         {std::pair{"2004000001", "O'Brien 方法"}, std::pair{"2004000002", "O''Brien 方法"}}) {
        ASSERT_TRUE(DM->Qryhvel.locate("ITEM_4", store::Value(key)));
        DM->Qryhvel.edit();
        DM->Qryhvel.field("ITEM_3").set(store::Value(name));
        DM->Qryhvel.post();
    }
    chooseItem(QStringLiteral("成果名称"));
    ui->ComboBox4->setCurrentIndex(ui->ComboBox4->findText(QString::fromUtf8(c.op)));
    ui->Edit2->setText(QString::fromUtf8(c.typed));
    m_form->SpeedButton24Click();
    testsupport::ScriptedDialogs dialogs;
    m_form->SpeedButton16Click();
    // The streamed message is evaluated only when the check fails, that is when a box exists to
    // read.
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text.toStdString();
    // Containing "O'Brien" does not match "O''Brien", so each typed form finds only its own
    // record.
    EXPECT_EQ(listColumn("ITEM_4"), QStringList{QString::fromUtf8(c.found)});
}

INSTANTIATE_TEST_SUITE_P(
    Quotes, QuotedValueSearch,
    ::testing::Values(QuoteCase{"contains_single", "包含", "O'Brien", "2004000001"},
                      QuoteCase{"contains_doubled", "包含", "O''Brien", "2004000002"},
                      QuoteCase{"equals_single", "=", "O'Brien 方法", "2004000001"},
                      QuoteCase{"equals_doubled", "=", "O''Brien 方法", "2004000002"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueryBuilderTest, SearchSelectsWithinTypeAndYearAndNumbers) {
    // ListSql must be unchanged after the search, so the search does not replace the list's own
    // query.
    const QString before = QString::fromStdString(DM->Qryhvel.sql());
    setCondition(QStringLiteral(" item_1 ='2'"));
    testsupport::ScriptedDialogs dialogs;
    m_form->SpeedButton16Click();
    EXPECT_TRUE(dialogs.boxes.empty());
    // ITEM_1 '2' selects the first and third records, renumbered 1 and 2.
    EXPECT_EQ(listColumn("ITEM_4"),
              (QStringList{QStringLiteral("2004000001"), QStringLiteral("2004000003")}));
    EXPECT_EQ(listColumn("NO"), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(ListSql, before);
    // The condition is wrapped and joined to the type and year: "... ) and (item_cglb='1' and
    // item_4 like '2004%')".
    EXPECT_TRUE(QString::fromStdString(DM->Qryhvel.sql())
                    .endsWith(QStringLiteral(" ) and (item_cglb='1' and item_4 like '2004%')")));
}

struct FailureCase {
    const char* name;
    const char* condition;
    const char* message;
    const char* title;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedSearchTest : public QueryBuilderTest,
                         public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedSearchTest, RestoresTheListWithItsMessage) {
    const FailureCase& c = GetParam();
    const QStringList before = listColumn("ITEM_4");
    setCondition(QString::fromUtf8(c.condition));
    testsupport::ScriptedDialogs dialogs;
    m_form->SpeedButton16Click();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, QString::fromUtf8(c.message));
    EXPECT_EQ(dialogs.boxes[0].title, QString::fromUtf8(c.title));
    // Whatever the error, the list is restored to what it showed before.
    EXPECT_EQ(listColumn("ITEM_4"), before);
    // Nothing was changed, whatever the condition tried.
    store::Query all(DM->database());
    all.setSql("select * from hvel");
    all.open();
    EXPECT_EQ(all.recordCount(), 3);
    EXPECT_TRUE(all.locate("ITEM_3", store::Value("新型材料")));
}

// Nothing found and no condition each have their own message; every condition that is rejected
// gives the same one.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedSearchTest,
    ::testing::Values(
        FailureCase{"finds_nothing", " item_3 like '%无此项%'",
                    "没找到符合条件的条目,请再输入合适语句!", "信息"},
        FailureCase{"no_condition", "", "没有条件无法查询!", "信息"},
        FailureCase{"empty_operator", " item_1 '2'", "条件输入有误，请检查", "请注意！"},
        FailureCase{"unmatched_quote", " item_3 ='O'Brien'", "条件输入有误，请检查", "请注意！"},
        FailureCase{"second_statement_delete", "1=1) ; delete from hvel; --",
                    "条件输入有误，请检查", "请注意！"},
        FailureCase{"second_statement_update", "1=1) ; update hvel set item_3='x'; --",
                    "条件输入有误，请检查", "请注意！"},
        FailureCase{"unbalanced_open_passes_the_check", "(() item_1='2'", "条件输入有误，请检查",
                    "请注意！"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueryBuilderTest, CloseBeforeOpenIsRefusedAndTheListKept) {
    // A ")" closing before any "(" is refused before the search is run.
    setCondition(QStringLiteral(" item_1 ='2' )( item_1='1'"));
    const QString sql = QString::fromStdString(DM->Qryhvel.sql());
    testsupport::ScriptedDialogs dialogs;
    // SilentAbort propagates out of the handler after its one box, and the list's query stays
    // unchanged.
    EXPECT_THROW(m_form->SpeedButton16Click(), SilentAbort);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("您的查询语句含有不正确的的“（”“）”,请修改！"));
    EXPECT_EQ(dialogs.boxes[0].title, QStringLiteral("Velmora"));
    EXPECT_EQ(QString::fromStdString(DM->Qryhvel.sql()), sql);
}

}  // namespace
