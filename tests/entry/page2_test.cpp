// The intellectual property and application page "知识产权，成果应用情况".
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <functional>

#include "EntryRows.h"
#include "ExitWays.h"
#include "Finto6Unit.h"
#include "PageFixture.h"
#include "QtPrinters.h"
#include "Unitpage2.h"
#include "Unitpage6.h"
#include "ui_Unitpage2.h"

using testsupport::kPatented;
using testsupport::kPatents;
using testsupport::record;
using testsupport::Row;

namespace {

// The record every test opens. Beside it, record "2004000002" is opened with the patent form and
// its own row ZL9, so the tests can check that deleting kKey's patents never reaches another
// record's rows.
const char* const kKey = "2004000001";

// Returns a copy of row in which each field in changes is overwritten or added. The row is taken
// by value, so the shared kPatented fixture stays intact. For example, with(kPatented,
// {{"ITEM_32", "3"}}) differs from kPatented only in ITEM_32.
Row with(Row row, const Row& changes) {
    for (const auto& [field, value] : changes) {
        row[field] = value;
    }
    return row;
}

// Clears every button under panel, radio buttons included. An auto-exclusive radio button refuses
// to be unchecked while it is the checked one of its group, so exclusivity is switched off around
// setChecked(false).
void uncheckAll(QWidget* panel) {
    for (QAbstractButton* box : panel->findChildren<QAbstractButton*>()) {
        box->setAutoExclusive(false);
        box->setChecked(false);
        box->setAutoExclusive(true);
    }
}

// A choice of the user's in a list.
void choose(QComboBox* combo, int index) {
    // setCurrentIndex alone emits currentIndexChanged but never activated, which Qt emits only for
    // user interaction. Emitting it by hand runs the page's handlers for a user's pick. Tests that
    // call setCurrentIndex directly therefore change the value without the page reacting.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Builds the page under test with its patent list and dialog over the fixture's data files, and
// gives helpers that read what actually reached disk.
class Page2Test : public testsupport::PageFixture {
protected:
    // The patent rows are appended before the records are opened, so the page counts them when it
    // loads. The order append, openRecords, makePage, loadRecord, FormShow mirrors how the page is
    // opened for a record.
    void openPage(const Row& fields = kPatented, const std::vector<Row>& patents = kPatents) {
        append("zlqk.DBF", patents);
        openRecords({record(kKey, "1", fields), record("2004000002", "1", {{"ITEM_51", "1"}})});
        makePage();
        page->loadRecord(DM->Qryhvel);
        page->FormShow();
    }

    // The page with the patent list it opens.
    void makePage() {
        // Each object is passed by reference to the next, so the dialog must exist before the list
        // and the list before the page.
        patentDialog = std::make_unique<TFinto6>(*m_dm);
        patentList = std::make_unique<TFpage6>(*m_dm, m_main, help(), *patentDialog);
        page = std::make_unique<TFpage2>(*m_dm, m_main, help(), *patentList);
        p = page->form();
    }

    // The page refers to the list and the list to the dialog, so they are destroyed in reverse
    // order of creation, before the base fixture tears the data down.
    void TearDown() override {
        page.reset();
        patentList.reset();
        patentDialog.reset();
        PageFixture::TearDown();
    }

    // at() throws on a missing column, so a wrong field name fails the test instead of comparing
    // an empty string.
    std::string storedField(const char* field) const { return stored(kKey).at(field); }

    // The patent numbers on disk of a record.
    QStringList patentsOf(const char* key) const {
        QStringList numbers;
        // Reads the file rather than the open table, so only rows that were really written or
        // deleted count.
        for (auto& row : testsupport::readRows(m_program.file("zlqk.DBF"))) {
            if (row["ITEM_4"] == key) {
                numbers << QString::fromStdString(row["PATENT_NO"]);
            }
        }
        return numbers;
    }

    // isVisibleTo judges visibility relative to the page, so the check works even though the page
    // is never shown on screen.
    bool visible(QWidget* widget) const { return widget->isVisibleTo(page.get()); }
    bool patentControlsShown() const {
        return visible(p->edt_51_2) && visible(p->edt_51_3) && visible(p->Button1) &&
               visible(p->Lb_51_2) && visible(p->Lb_51_3);
    }
    bool softwareControlsShown() const {
        return visible(p->Edt_52) && visible(p->Edt_53) && visible(p->Lb_52) && visible(p->Lb_53);
    }

    // Declared in creation order; TearDown resets them explicitly in the reverse order.
    std::unique_ptr<TFinto6> patentDialog;
    std::unique_ptr<TFpage6> patentList;
    std::unique_ptr<TFpage2> page;
    // The page's generated form, borrowed from page and valid only while page lives.
    Ui::TFpage2* p = nullptr;
};

// ---- loading ------------------------------------------------------------------------------

TEST_F(Page2Test, LoadsARecordWithPatents) {
    // kPatented with kPatents loads without any message box.
    openPage();
    EXPECT_TRUE(m_boxes.boxes.empty());
    EXPECT_EQ(p->cb_51->currentText(), QStringLiteral("1  发明专利"));
    // The blank item is the last entry of the form list; several tests rely on count() - 1 to
    // reach it.
    EXPECT_EQ(items(p->cb_51).last(), QStringLiteral(" "));
    EXPECT_EQ(p->edt_51_2->text(), QStringLiteral("2"));
    EXPECT_EQ(p->edt_51_3->text(), QStringLiteral("1"));
    EXPECT_TRUE(patentControlsShown());
    EXPECT_FALSE(softwareControlsShown());
    EXPECT_EQ(p->CB_32->currentText(), QStringLiteral("2  应用后停用"));
    EXPECT_TRUE(p->cb_32_1_1->isChecked());
    EXPECT_TRUE(p->rb_160_12->isChecked());
    EXPECT_TRUE(p->cb_161_1->isChecked());
    EXPECT_TRUE(p->cb_161_3->isChecked());
    EXPECT_FALSE(p->cb_161_9->isChecked());
    EXPECT_EQ(p->cb_46->currentText(), QStringLiteral("02  100～500"));
    EXPECT_EQ(p->cb_47->currentText(), QStringLiteral("03  50～100"));
    EXPECT_EQ(p->Edt_45->text(), QStringLiteral("3"));
    EXPECT_EQ(p->Edt_150->text(), QStringLiteral("12.5"));
    EXPECT_EQ(p->Edt_162->text(), QStringLiteral("4"));
    EXPECT_EQ(p->Edt_154->text(), QStringLiteral("6"));
    EXPECT_TRUE(p->Pl_160->isEnabled() && p->rb_160_55->isEnabled());
    EXPECT_FALSE(p->cb_32_1_1->isEnabled());  // set through the reasons only
    EXPECT_EQ(patentsOf(kKey), texts({"ZL1", "ZL2", "ZL3"}));
    // A clean load leaves the page unchanged, so leaving asks no question.
    EXPECT_TRUE(page->IsPage2Unchanged());
}

// The stored counts 5 and 4 give way to the counts taken from the three patent rows, 2 and 1.
TEST_F(Page2Test, CountsComeFromThePatentRowsNotFromTheStoredCounts) {
    // Counts left stale by a patent list whose page was not saved.
    openPage(with(kPatented, {{"ITEM_51_2", "5"}, {"ITEM_51_3", "4"}}));
    EXPECT_EQ(p->edt_51_2->text(), QStringLiteral("2"));
    EXPECT_EQ(p->edt_51_3->text(), QStringLiteral("1"));
    // Because the shown counts differ from the stored ones, the freshly loaded page already counts
    // as changed, and a save writes 2 and 1.
    EXPECT_FALSE(page->IsPage2Unchanged());
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(storedField("ITEM_51_2"), "2");
    EXPECT_EQ(storedField("ITEM_51_3"), "1");
}

// One stored ITEM_51 code and which of the two control sets it should show.
struct FormCase {
    const char* name;
    const char* form;
    bool patents;
    bool software;
};

// Makes gtest print the case name in failure output instead of the struct's raw bytes.
void PrintTo(const FormCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadFormTest : public Page2Test, public ::testing::WithParamInterface<FormCase> {};

// Opening shows the controls of the stored form and never touches the patent rows (an
// imported record can hold patents under another form).
TEST_P(LoadFormTest, ControlsFollowTheStoredFormAndThePatentsStay) {
    const FormCase& c = GetParam();
    openPage(with(kPatented, {{"ITEM_51", c.form}}));
    EXPECT_EQ(patentsOf(kKey), texts({"ZL1", "ZL2", "ZL3"}));
    EXPECT_EQ(patentsOf("2004000002"), texts({"ZL9"}));
    EXPECT_EQ(patentControlsShown(), c.patents);
    EXPECT_EQ(softwareControlsShown(), c.software);
    // Shown or not, the software authorship right keeps its stored texts.
    EXPECT_EQ(p->Edt_52->text(), QStringLiteral("旧软件"));
    EXPECT_EQ(p->Edt_53->text(), QStringLiteral("2003SR0001"));
    // With the patent controls hidden, the count edits are left empty instead of being filled from
    // the rows.
    if (!c.patents) {
        EXPECT_TRUE(p->edt_51_2->text().isEmpty());
        EXPECT_TRUE(p->edt_51_3->text().isEmpty());
    }
}

// Four cases: "1" shows the patent controls, "3" the software controls, blank neither, and "2"
// also neither. The last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Forms, LoadFormTest,
                         ::testing::Values(FormCase{"patents", "1", true, false},
                                           FormCase{"software", "3", false, true},
                                           FormCase{"none", "", false, false},
                                           FormCase{"unknown_code", "2", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- saving -------------------------------------------------------------------------------

TEST_F(Page2Test, SavesEveryField) {
    // Changes one count, empties one amount and blanks one list, then checks every column the page
    // writes.
    openPage();
    p->Edt_45->setText(QStringLiteral("7"));
    p->Edt_162->clear();
    // The blank item is stored as "" in ITEM_47.
    p->cb_47->setCurrentIndex(p->cb_47->count() - 1);  // the blank item
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("存储成功！")});
    // A successful save marks "02" on the main window stub.
    EXPECT_EQ(m_main.marked, QStringList{QStringLiteral("02")});

    // Multi-choice fields are stored as codes each followed by ";", e.g. reasons "1;" and
    // promotion "1;3;". ITEM_46 keeps the leading code "02" of "02  100～500". The software fields
    // are saved even though their controls are hidden under the patent form.
    const Row row = stored(kKey);
    const Row expected = {{"ITEM_51", "1"},     {"ITEM_51_2", "2"},    {"ITEM_51_3", "1"},
                          {"ITEM_32", "2"},     {"ITEM_32_1", "1;"},   {"ITEM_160", "12"},
                          {"ITEM_161", "1;3;"}, {"ITEM_45", "7"},      {"ITEM_150", "12.5"},
                          {"ITEM_162", ""},     {"ITEM_151_1", "100"}, {"ITEM_152_1", "20"},
                          {"ITEM_153", "5"},    {"ITEM_154", "6"},     {"ITEM_46", "02"},
                          {"ITEM_47", ""},      {"ITEM_52", "旧软件"}, {"ITEM_53", "2003SR0001"}};
    for (const auto& [field, value] : expected) {
        // Streams the field name so a failure names the column.
        EXPECT_EQ(row.at(field), value) << field;
    }
}

// Stored reason group 3 with reason 31. Clicking reason 12 checks its group box cb_32_1_1 and
// clears group 3 and reason 31, so only one group and one reason are saved.
TEST_F(Page2Test, ChoosingAReasonChecksItsGroup) {
    openPage(with(kPatented, {{"ITEM_32_1", "3;"}, {"ITEM_160", "31"}}));
    EXPECT_TRUE(p->cb_32_1_3->isChecked());
    p->rb_160_12->click();  // 贷款困难
    EXPECT_TRUE(p->cb_32_1_1->isChecked());
    EXPECT_FALSE(p->cb_32_1_3->isChecked());
    EXPECT_FALSE(p->rb_160_31->isChecked());
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(storedField("ITEM_32_1"), "1;");
    EXPECT_EQ(storedField("ITEM_160"), "12");
}

// setCurrentIndex does not emit activated, so the reason panels stay checked. The save still
// stores no reasons because status 1 needs none.
TEST_F(Page2Test, StableApplicationStoresNoReasons) {
    openPage();
    p->CB_32->setCurrentIndex(0);  // 1  稳定应用, the panels left as they were
    ASSERT_TRUE(p->cb_32_1_1->isChecked());
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(storedField("ITEM_32"), "1");
    EXPECT_EQ(storedField("ITEM_32_1"), "");
    EXPECT_EQ(storedField("ITEM_160"), "");
}

// ---- the checks ---------------------------------------------------------------------------

struct Rule {
    const char* name;
    std::function<void(Ui::TFpage2*)> breakIt;
    const char* message;
};

// A function-local static, built once on first use. The tests expect the page to report the first
// failing rule in this order. The instantiation's Range(0, 4) indexes this list, so a fifth rule
// needs a wider range.
const std::vector<Rule>& rules() {
    static const std::vector<Rule> list = {
        {"status", [](Ui::TFpage2* p) { p->CB_32->setCurrentIndex(-1); }, "\"应用状态\"不能为空！"},
        {"reasons", [](Ui::TFpage2* p) { uncheckAll(p->pl_32_1); },
         "非\"稳定应用\"的项目，其\"未应用或停用原因\"必须说明！"},
        {"promotion", [](Ui::TFpage2* p) { uncheckAll(p->pl_161); }, "\"推广形式\"必须选择！"},
        {"patents",
         [](Ui::TFpage2* p) {
             // Both counts at zero under the patent form fail. A single non-zero count passes, as
             // NoPatentsPassWithAnotherFormOrOneCounted shows.
             p->edt_51_2->setText(QStringLiteral("0"));
             p->edt_51_3->setText(QStringLiteral("0"));
         },
         "请填写专利情况！"},
    };
    return list;
}

// A rule broken alone, or together with every later rule: its own message is the one shown.
class Page2CheckTest : public Page2Test,
                       public ::testing::WithParamInterface<std::tuple<size_t, bool>> {};

TEST_P(Page2CheckTest, FirstFailingRuleIsReported) {
    // index picks the rule to break; laterBroken also breaks every rule after it.
    const auto [index, laterBroken] = GetParam();
    openPage();
    rules()[index].breakIt(p);
    // Does nothing when laterBroken is false. For the last rule there is no later one, so its two
    // variants are the same case.
    for (size_t later = index + 1; laterBroken && later < rules().size(); ++later) {
        rules()[later].breakIt(p);
    }
    EXPECT_FALSE(page->btnSave01Click());
    EXPECT_EQ(boxTexts(), QStringList{QString::fromUtf8(rules()[index].message)});
    // ITEM_45 still holds "3" from kPatented, so a refused check wrote nothing.
    EXPECT_EQ(storedField("ITEM_45"), "3");  // nothing written
}

// 4 rules times 2 flags make 8 instances, named e.g. "reasons_with_later_rules" or
// "patents_alone".
INSTANTIATE_TEST_SUITE_P(Rules, Page2CheckTest,
                         ::testing::Combine(::testing::Range<size_t>(0, 4), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(rules()[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) ? "_with_later_rules" : "_alone");
                         });

// First, counts 0 and 1 pass the patent rule. Then both counts are zero, but the form is index 1,
// so the patent rule no longer applies and the save succeeds.
TEST_F(Page2Test, NoPatentsPassWithAnotherFormOrOneCounted) {
    openPage();
    p->edt_51_2->setText(QStringLiteral("0"));
    p->edt_51_3->setText(QStringLiteral("1"));
    EXPECT_TRUE(page->btnSave01Click());
    p->edt_51_3->setText(QStringLiteral("0"));
    p->cb_51->setCurrentIndex(1);  // 3  软件著作权
    EXPECT_TRUE(page->btnSave01Click());
    EXPECT_EQ(storedField("ITEM_51"), "3");
}

// A form of promotion a code-table update retired stays stored beside the checked one, and
// gives way when a second box is checked (at most two in all).
TEST_F(Page2Test, UnknownPromotionCodeIsKeptBesideTheCheckedOne) {
    // Code 7 has no check box, yet loading leaves the page unchanged and a save keeps "3;7;".
    // Checking box 1 makes two known choices, so 7 is dropped and "1;3;" is stored.
    openPage(with(kPatented, {{"ITEM_161", "3;7;"}}));
    EXPECT_TRUE(page->IsPage2Unchanged());
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(storedField("ITEM_161"), "3;7;");
    p->cb_161_1->setChecked(true);
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(storedField("ITEM_161"), "1;3;");
}

// kPatented already checks 1 and 3; a third choice is refused with one box, and the stored value
// stays "1;3;".
TEST_F(Page2Test, AtMostTwoFormsOfPromotion) {
    openPage();
    p->cb_161_9->setChecked(true);
    EXPECT_FALSE(page->btnSave01Click());
    ASSERT_EQ(m_boxes.boxes.size(), 1u);
    EXPECT_EQ(m_boxes.boxes[0].text, QStringLiteral("'推广形式'项目为复选项目，但至多选择二项！"));
    EXPECT_EQ(storedField("ITEM_161"), "1;3;");
}

// ---- changing the form of intellectual property -------------------------------------------

// Browsing the forms only shows and hides controls; leaving with "No" keeps everything.
TEST_F(Page2Test, BrowsingTheFormsDeletesNothing) {
    openPage();
    // Picks every form from the last to the first, like a user browsing the list.
    for (int index = p->cb_51->count() - 1; index >= 0; --index) {
        choose(p->cb_51, index);
    }
    // Ends on the blank item, so neither control set is shown.
    choose(p->cb_51, p->cb_51->count() - 1);  // the blank item
    EXPECT_TRUE(m_boxes.boxes.empty());
    EXPECT_FALSE(patentControlsShown());
    EXPECT_FALSE(softwareControlsShown());
    EXPECT_EQ(patentsOf(kKey).size(), 3);

    // "No" to the save question closes without writing, so ITEM_51 stays "1" and the three rows
    // stay on disk.
    m_boxes.answers = {widgets::No};
    page->quit01Click();
    EXPECT_EQ(boxTexts(), texts({"记录已经更改,是否保存？"}));
    EXPECT_EQ(storedField("ITEM_51"), "1");
    // Opened again, the patents are there.
    page->loadRecord(DM->Qryhvel);
    EXPECT_EQ(patentsOf(kKey).size(), 3);
    EXPECT_EQ(p->edt_51_2->text(), QStringLiteral("2"));
    EXPECT_EQ(p->edt_51_3->text(), QStringLiteral("1"));
}

// A form change followed by a save, with the expected question and the answer given to it.
struct OtherFormCase {
    const char* name;
    const char* storedForm;
    // -1 is mapped at run time to count() - 1, because the list's length comes from the code
    // table.
    int chosen;  // index in cb_51; -1: the blank item
    int answer;  // widgets::NoButton: no question expected
    const char* question;
    // The stored form's index: "1" is index 0 and "3" is index 1.
    int shownAfterNo;  // the index cb_51 returns to
};

void PrintTo(const OtherFormCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveOtherFormTest : public Page2Test, public ::testing::WithParamInterface<OtherFormCase> {};

// Only a save deletes the record's patents: after a question, together with the new form.
// "No" puts back the form the record had, with its patents, and stores nothing.
TEST_P(SaveOtherFormTest, DeletesThePatentsOnlyWhenConfirmed) {
    const OtherFormCase& c = GetParam();
    openPage(with(kPatented, {{"ITEM_51", c.storedForm}, {"ITEM_52", "水文软件"}}));
    // Maps -1 to the blank item.
    const int chosen = c.chosen < 0 ? p->cb_51->count() - 1 : c.chosen;
    choose(p->cb_51, chosen);
    // A single answer is queued for the single question the save asks.
    m_boxes.answers = {c.answer};
    const bool saved = page->btnSave01Click();
    ASSERT_FALSE(m_boxes.boxes.empty());
    EXPECT_EQ(m_boxes.boxes[0].text, QString::fromUtf8(c.question));
    EXPECT_EQ(m_boxes.boxes[0].title, QStringLiteral("请注意！"));
    EXPECT_EQ(m_boxes.boxes[0].icon, widgets::Icon::Question);
    // Whatever the answer, the other record's ZL9 stays.
    EXPECT_EQ(patentsOf("2004000002"), texts({"ZL9"}));
    if (c.answer == widgets::Yes) {
        EXPECT_TRUE(saved);
        EXPECT_TRUE(patentsOf(kKey).isEmpty());
        // The stored code is the first character of the shown item, trimmed. For example "3
        // 软件著作权" gives "3", and the blank item " " gives "".
        EXPECT_EQ(storedField("ITEM_51"), p->cb_51->currentText().left(1).trimmed().toStdString());
        // The patent count is emptied together with the rows.
        EXPECT_EQ(storedField("ITEM_51_2"), "");
    } else {
        EXPECT_FALSE(saved);
        EXPECT_EQ(patentsOf(kKey).size(), 3);
        // After "No" the list returns to the stored form, not to the first item.
        EXPECT_EQ(p->cb_51->currentIndex(),
                  c.shownAfterNo < 0 ? p->cb_51->count() - 1 : c.shownAfterNo);
        EXPECT_EQ(storedField("ITEM_51"), c.storedForm);
    }
}

// Asked when the new form is the software right; kOtherQuestion is asked for any other form, blank
// included.
const char* const kSoftwareQuestion = "更改为软件著作权后，记录选项将更改,是否更改？";
const char* const kOtherQuestion = "更改知识产权形式后，该项目已填写的专利情况将被删除，是否更改？";

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveOtherFormTest,
    ::testing::Values(OtherFormCase{"software_yes", "1", 1, widgets::Yes, kSoftwareQuestion, 0},
                      OtherFormCase{"software_no", "1", 1, widgets::No, kSoftwareQuestion, 0},
                      OtherFormCase{"blank_yes", "1", -1, widgets::Yes, kOtherQuestion, 0},
                      // An imported record: software right with patent rows; "No" goes back to the
                      // software right, not to the first item.
                      OtherFormCase{"imported_software_to_blank_no", "3", -1, widgets::No,
                                    kOtherQuestion, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// With no patent rows there is nothing to delete, so the save asks nothing and only the success
// box appears.
TEST_F(Page2Test, AnotherFormWithoutPatentRowsAsksNothing) {
    openPage(kPatented, {});
    choose(p->cb_51, 1);
    EXPECT_TRUE(page->btnSave01Click());
    EXPECT_EQ(boxTexts(), texts({"存储成功！"}));
    EXPECT_EQ(storedField("ITEM_51"), "3");
}

TEST_F(Page2Test, ExitWithYesSavesThroughTheQuestion) {
    openPage();
    choose(p->cb_51, 1);
    // Save?  Yes; delete the patents?  No: the page stays open on the patents.
    m_boxes.answers = {widgets::Yes, widgets::No};
    int closes = 0;
    // Counts finished signals; staying at 0 shows the page did not close.
    QObject::connect(page.get(), &QDialog::finished, [&] { ++closes; });
    page->quit01Click();
    EXPECT_EQ(boxTexts(), texts({"记录已经更改,是否保存？", kSoftwareQuestion}));
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(p->cb_51->currentIndex(), 0);
    EXPECT_EQ(patentsOf(kKey).size(), 3);
}

// Stored as the software right with no rows. Choosing patents shows the patent controls with a
// count of 0 and empties the software text that kPatented stored.
TEST_F(Page2Test, BackToPatentsCountsAgain) {
    openPage(with(kPatented, {{"ITEM_51", "3"}}), {});
    choose(p->cb_51, 0);
    EXPECT_TRUE(patentControlsShown());
    EXPECT_FALSE(softwareControlsShown());
    EXPECT_EQ(p->edt_51_2->text(), QStringLiteral("0"));
    EXPECT_TRUE(p->Edt_52->text().isEmpty());
}

// ---- the status ---------------------------------------------------------------------------

QList<QLineEdit*> benefits(Ui::TFpage2* p, bool withOwnTransfer = false) {
    QList<QLineEdit*> edits = {p->Edt_45,    p->Edt_150, p->Edt_151_1,
                               p->Edt_152_1, p->Edt_153, p->Edt_154};
    if (withOwnTransfer) {
        edits << p->Edt_162;
    }
    return edits;
}

// Choosing index 2 empties and disables all seven edits, while the reasons stay enabled and
// checked. Choosing index 1 enables the edits again.
TEST_F(Page2Test, ChosenUnappliedEmptiesAndDisablesTheBenefits) {
    openPage();
    choose(p->CB_32, 2);  // 3  未应用
    for (QLineEdit* edit : benefits(p, true)) {
        EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
        EXPECT_FALSE(edit->isEnabled()) << edit->objectName().toStdString();
    }
    EXPECT_TRUE(p->rb_160_12->isEnabled());
    EXPECT_TRUE(p->rb_160_12->isChecked());
    choose(p->CB_32, 1);
    for (QLineEdit* edit : benefits(p, true)) {
        EXPECT_TRUE(edit->isEnabled()) << edit->objectName().toStdString();
    }
}

// Loading with status 3 empties and disables only the six. Edt_162 keeps its stored "4".
TEST_F(Page2Test, ShownUnappliedKeepsTheOwnTransferIncome) {
    openPage(with(kPatented, {{"ITEM_32", "3"}}));
    for (QLineEdit* edit : benefits(p)) {
        EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
        EXPECT_FALSE(edit->isEnabled()) << edit->objectName().toStdString();
    }
    EXPECT_EQ(p->Edt_162->text(), QStringLiteral("4"));
}

// Choosing index 0 unchecks the reasons and disables every reason button; choosing index 1 enables
// them again.
TEST_F(Page2Test, StableApplicationClearsAndLocksTheReasons) {
    openPage();
    choose(p->CB_32, 0);
    EXPECT_FALSE(p->cb_32_1_1->isChecked());
    EXPECT_FALSE(p->rb_160_12->isChecked());
    for (QRadioButton* reason : p->Pl_160->findChildren<QRadioButton*>()) {
        EXPECT_FALSE(reason->isEnabled()) << reason->objectName().toStdString();
    }
    choose(p->CB_32, 1);
    EXPECT_TRUE(p->rb_160_43->isEnabled());
}

// A code-table update that words the statuses otherwise changes nothing: the code decides.
TEST_F(Page2Test, StatusIsJudgedByItsCode) {
    // Rewords all three statuses in the code table before opening; the page's behaviour must still
    // follow the codes 1, 2 and 3.
    setOptionText("item_32", "1", "正常使用");
    setOptionText("item_32", "2", "稳定后停用");
    setOptionText("item_32", "3", "尚未投入");
    openPage(with(kPatented, {{"ITEM_32", "1"}, {"ITEM_32_1", ""}, {"ITEM_160", ""}}));
    EXPECT_FALSE(p->rb_160_12->isEnabled());
    EXPECT_TRUE(page->btnSave01Click());  // stable application needs no reason

    choose(p->CB_32, 1);  // 2: stopped, whatever its text says
    EXPECT_TRUE(p->rb_160_12->isEnabled());
    EXPECT_FALSE(page->btnSave01Click());
    // last() skips the success box left by the earlier save.
    EXPECT_EQ(boxTexts().last(),
              QStringLiteral("非\"稳定应用\"的项目，其\"未应用或停用原因\"必须说明！"));

    choose(p->CB_32, 2);  // 3: not applied
    EXPECT_FALSE(p->Edt_150->isEnabled());
    EXPECT_TRUE(p->Edt_150->text().isEmpty());
}

// ---- numeric edits ------------------------------------------------------------------------

TEST_F(Page2Test, PastedTextInAnAmountIsSetToZero) {
    // insert() puts the whole text in at once, the way a paste does. The refused text is reported
    // in one box and the edit is set to "0".
    openPage();
    p->Edt_153->clear();
    p->Edt_153->insert(QStringLiteral("12a"));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("12a 不是正确的数据格式！现在已经置零")});
    EXPECT_EQ(p->Edt_153->text(), QStringLiteral("0"));
}

// Typed keys are filtered one by one without any box. The count edit keeps only digits, so
// "1a2.-3" becomes "123". Amount edits also keep the first dot, so "1a.2.-3" becomes "1.23".
TEST_F(Page2Test, CountsTakeDigitsOnlyAndAmountsOneDecimalPoint) {
    openPage();
    p->Edt_45->clear();
    QTest::keyClicks(p->Edt_45, QStringLiteral("1a2.-3"));
    EXPECT_EQ(p->Edt_45->text(), QStringLiteral("123"));
    for (QLineEdit* edit :
         {p->Edt_150, p->Edt_162, p->Edt_151_1, p->Edt_152_1, p->Edt_153, p->Edt_154}) {
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("1a.2.-3"));
        EXPECT_EQ(edit->text(), QStringLiteral("1.23")) << edit->objectName().toStdString();
    }
    EXPECT_TRUE(m_boxes.boxes.empty());
}

// 85.5 万元 typed is 85.5 stored, not 855.
TEST_F(Page2Test, TypedDecimalAmountIsStoredAsTyped) {
    openPage();
    p->Edt_150->clear();
    QTest::keyClicks(p->Edt_150, QStringLiteral("85.5"));
    p->Edt_152_1->clear();
    QTest::keyClicks(p->Edt_152_1, QStringLiteral("0.25"));
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(storedField("ITEM_150"), "85.5");
    EXPECT_EQ(storedField("ITEM_152_1"), "0.25");
}

// edit is a pointer to a member of the generated form, so one case table can name any edit of
// whichever page instance the test builds.
struct DecimalsCase {
    const char* name;
    QLineEdit* Ui::TFpage2::*edit;
    const char* field;
    const char* typed;    // keys typed into the emptied edit
    const char* shown;    // what the edit takes of them
    const char* pasted;   // a number with more decimals than the column keeps
    const char* refusal;  // the message of the refused paste
};

void PrintTo(const DecimalsCase& c, std::ostream* os) {
    *os << c.name;
}

class Page2DecimalsTest : public Page2Test, public ::testing::WithParamInterface<DecimalsCase> {};

// Each number takes at most the decimals its column keeps, typed or pasted: what the page shows
// is what it stores, and after "存储成功！" leaving asks nothing.
TEST_P(Page2DecimalsTest, ShownIsStored) {
    const DecimalsCase& c = GetParam();
    openPage();
    // Resolves the member pointer on this test's form.
    QLineEdit* edit = p->*c.edit;
    // For example, in "enterprises" typing "12.5" shows "125" because the dot is refused, and
    // pasting "3.5" is refused with the case's message.
    expectKeptNumber(edit, QString::fromUtf8(c.typed), QString::fromUtf8(c.shown),
                     QString::fromUtf8(c.pasted), QString::fromUtf8(c.refusal));
    expectSavedAndLeftWithoutQuestion(*page);
    // Compares as numbers, so "0.5" shown and "0.50" stored still match.
    EXPECT_EQ(QString::fromStdString(storedField(c.field)).toDouble(), edit->text().toDouble());
}

// In "net_profit" the exponent form "1e-3" is still refused as having more than two decimals. In
// "transfer_income" the third decimal key of "1.235" is dropped.
INSTANTIATE_TEST_SUITE_P(
    Edits, Page2DecimalsTest,
    ::testing::Values(
        DecimalsCase{"enterprises", &Ui::TFpage2::Edt_45, "ITEM_45", "12.5", "125", "3.5",
                     "3.5 不是整数，本项只保存整数，未能填入！"},
        DecimalsCase{"transfer_income", &Ui::TFpage2::Edt_150, "ITEM_150", "1.235", "1.23", "0.004",
                     "0.004 的小数多于2位，本项只保存2位小数，未能填入！"},
        DecimalsCase{"property_income", &Ui::TFpage2::Edt_162, "ITEM_162", "2.999", "2.99", "1.001",
                     "1.001 的小数多于2位，本项只保存2位小数，未能填入！"},
        DecimalsCase{"net_profit", &Ui::TFpage2::Edt_151_1, "ITEM_151_1", "100.125", "100.12",
                     "1e-3", "1e-3 的小数多于2位，本项只保存2位小数，未能填入！"},
        DecimalsCase{"taxes", &Ui::TFpage2::Edt_152_1, "ITEM_152_1", "0.255", "0.25", "0.255",
                     "0.255 的小数多于2位，本项只保存2位小数，未能填入！"},
        DecimalsCase{"export_earnings", &Ui::TFpage2::Edt_153, "ITEM_153", "9.999", "9.99",
                     "12.345", "12.345 的小数多于2位，本项只保存2位小数，未能填入！"},
        DecimalsCase{"savings", &Ui::TFpage2::Edt_154, "ITEM_154", "0.5", "0.5", "0.125",
                     "0.125 的小数多于2位，本项只保存2位小数，未能填入！"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- leaving ------------------------------------------------------------------------------

class Page2ExitTest : public Page2Test, public ::testing::WithParamInterface<testsupport::Way> {};

// Changing Edt_162 alone is enough for the question. For each way of leaving, "No" closes the page
// once and ITEM_162 keeps "4".
TEST_P(Page2ExitTest, ChangedOwnTransferIncomeAsks) {
    openPage();
    int closes = 0;
    QObject::connect(page.get(), &QDialog::finished, [&] { ++closes; });
    p->Edt_162->setText(QStringLiteral("9"));
    m_boxes.answers = {widgets::No};
    testsupport::leave(*page, *p->quit01, GetParam());
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("记录已经更改,是否保存？")});
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(storedField("ITEM_162"), "4");
}

// Covers the quit button, the Escape key and closing the window.
INSTANTIATE_TEST_SUITE_P(Ways, Page2ExitTest,
                         ::testing::Values(testsupport::Way::Button, testsupport::Way::Escape,
                                           testsupport::Way::WindowClose),
                         [](const auto& info) { return testsupport::wayName(info.param); });

TEST_F(Page2Test, UnchangedPageClosesWithoutAQuestion) {
    openPage();
    int closes = 0;
    QObject::connect(page.get(), &QDialog::finished, [&] { ++closes; });
    page->quit01Click();
    EXPECT_TRUE(m_boxes.boxes.empty());
    EXPECT_EQ(closes, 1);
}

// ---- the patent list --------------------------------------------------------------------

class Page2OpenTest : public Page2Test {
protected:
    // Opens only kKey and builds the page without loading or showing it, so the test decides when
    // loading happens.
    void openMain(const Row& fields = kPatented) {
        append("zlqk.DBF", kPatents);
        openRecords({record(kKey, "1", fields)});
        makePage();
    }
};

TEST_F(Page2OpenTest, PatentListHandsItsCountsBack) {
    openMain();
    TFpage6& list = *patentList;
    page->loadRecord(DM->Qryhvel);
    // Another table filter left by someone else does not count.
    DM->tblzlqk.close();
    DM->tblzlqk.setFilter("");
    DM->tblzlqk.open();
    // Runs while the list is shown modally. It changes the last row's PATENT_ST to "2", then quits
    // the list.
    m_boxes.onExec = [&](QDialog& shown) {
        ASSERT_EQ(&shown, &list);
        EXPECT_EQ(list.windowTitle(), QStringLiteral("成果名称：节水灌溉"));
        EXPECT_EQ(DM->tblzlqk.recordCount(), 3);
        DM->tblzlqk.last();
        DM->tblzlqk.edit();
        DM->tblzlqk.field("PATENT_ST").set(store::Value("2"));
        DM->tblzlqk.post();
        list.quitClick();
    };
    p->Button1->click();
    // The counts read back from the list move from 2 and 1 to 1 and 2, showing the changed row
    // moved from one count to the other.
    EXPECT_EQ(p->edt_51_2->text(), QStringLiteral("1"));
    EXPECT_EQ(p->edt_51_3->text(), QStringLiteral("2"));
}

}  // namespace
