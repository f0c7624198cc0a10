// The project page "课题立项，评价情况".
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>

#include "PageFixture.h"
#include "Unitpage3.h"
#include "ui_Unitpage3.h"

using testsupport::record;
using testsupport::Row;

namespace {

// A national-plan project under a provincial plan, with every amount and an evaluation.
const Row kProject = {
    {"ITEM_3", "水稻育种"},   {"ITEM_126", "01;03;"},    {"ITEM_140", "2"},
    {"ITEM_41_1", "01"},      {"ITEM_127", "2004AA1"},   {"ITEM_127_1", "杂交水稻"},
    {"ITEM_142_1", "1.5"},    {"ITEM_142_2", "2"},       {"ITEM_142", "3.5"},
    {"ITEM_141", "10"},       {"ITEM_148", "4"},         {"ITEM_143", "1"},
    {"ITEM_144", "2"},        {"ITEM_243", "3"},         {"ITEM_244", "0.5"},
    {"ITEM_145", "1"},        {"ITEM_149", "25"},        {"ITEM_21", "2"},
    {"ITEM_130", "省科技厅"}, {"ITEM_34", "2004.06.30"}, {"ITEM_22", "验字001"}};

// The same project of the soft-science type, evaluated by "结题".
Row softScience() {
    // The soft-science variant differs from kProject only in ITEM_21. Tests always open it with
    // applied set to false, so the record is of kind "2" and its evaluation is shown in cb_21_l
    // rather than cb_21.
    Row row = kProject;
    row["ITEM_21"] = "6";
    return row;
}

// Label_127 takes this style while the national-plan source (cb_126_01) is checked, and has an
// empty style sheet otherwise, as the load and programme tests check.
const QString kMaroon = QStringLiteral("color: #800000;");

// Each test opens records in the fixture's store, builds a TFpage3 on them and checks widgets
// through the generated form p. Saved values are checked with stored(), which reads back what the
// page wrote.
class Page3Test : public testsupport::PageFixture {
protected:
    // Opens a single record with id 2004000001, of kind "1" when applied and "2" otherwise. The
    // page then loads the store's current row before FormShow, so the form is filled and the
    // change check starts from the loaded values.
    void openPage(const Row& fields = kProject, bool applied = true) {
        openRecords({record("2004000001", applied ? "1" : "2", fields)}, applied ? 0 : 1);
        makePage();
        page->loadRecord(DM->Qryhvel);
        page->FormShow();
    }

    // The page is built on the fixture's data module and main window. p caches its form, so a test
    // that calls makePage directly must still call loadRecord itself.
    void makePage() {
        page = std::make_unique<TFpage3>(*m_dm, m_main, help());
        p = page->form();
    }

    // The page is destroyed before the base teardown, because it was constructed on *m_dm, which
    // the base fixture owns.
    void TearDown() override {
        page.reset();
        PageFixture::TearDown();
    }

    // Reads one saved column of the record that openPage creates.
    std::string storedField(const char* field) const { return stored("2004000001").at(field); }
    // isVisibleTo is measured against the page, so a widget counts as shown whenever the page
    // would display it, even though the dialog is never put on screen.
    bool visible(QWidget* widget) const { return widget->isVisibleTo(page.get()); }

    std::unique_ptr<TFpage3> page;
    Ui::TFpage3* p = nullptr;
};

// ---- loading ------------------------------------------------------------------------------

TEST_F(Page3Test, LoadsAnAppliedTechnologyProject) {
    openPage();
    // Well-formed stored data raises no message box while loading.
    EXPECT_TRUE(m_boxes.boxes.empty());
    EXPECT_TRUE(p->cb_126_01->isChecked());
    EXPECT_TRUE(p->cb_126_03->isChecked());
    // The national-plan source box stays disabled. Other tests set it through the programme radios
    // and clear it through SpeedButton11.
    EXPECT_FALSE(p->cb_126_01->isEnabled());
    EXPECT_TRUE(p->RB_140_2->isChecked());
    EXPECT_EQ(p->Label_127->styleSheet(), kMaroon);
    EXPECT_TRUE(visible(p->CB_41));
    EXPECT_TRUE(visible(p->Lb_41));
    // Source 03 has a plan list, so the label and list appear, and ITEM_41_1 "01" selects the
    // matching entry.
    EXPECT_EQ(p->Lb_41->text(), QStringLiteral("“地方计划”的下属分类"));
    EXPECT_EQ(p->CB_41->currentText(), QStringLiteral("01  省级重点科技计划"));
    // The plan list always ends with a single-space entry.
    EXPECT_EQ(p->CB_41->itemText(p->CB_41->count() - 1), QStringLiteral(" "));
    EXPECT_EQ(p->Edt_127->text(), QStringLiteral("2004AA1"));
    EXPECT_EQ(p->Edt_127_1->text(), QStringLiteral("杂交水稻"));
    // Edt_142_3 is empty because kProject has no ITEM_142_3. The sums load as stored: local 3.5 =
    // 1.5 + 2, and total 25 = 3.5 + 10 + 4 + 1 + 2 + 3 + 0.5 + 1.
    const std::vector<std::pair<QLineEdit*, const char*>> amounts = {
        {p->Edt_142_1, "1.5"}, {p->Edt_142_2, "2"}, {p->Edt_142_3, ""}, {p->Edt_142, "3.5"},
        {p->Edt_141, "10"},    {p->Edt_148, "4"},   {p->Edt_143, "1"},  {p->Edt_144, "2"},
        {p->Edt_243, "3"},     {p->Edt_244, "0.5"}, {p->Edt_145, "1"},  {p->Edt_149, "25"}};
    // The widget name is streamed so a failure names the edit.
    for (const auto& [edit, shown] : amounts) {
        EXPECT_EQ(edit->text(), QString::fromLatin1(shown)) << edit->objectName().toStdString();
    }
    // An applied record uses cb_21, and cb_21_l stays hidden.
    EXPECT_TRUE(visible(p->cb_21));
    EXPECT_FALSE(visible(p->cb_21_l));
    EXPECT_EQ(p->cb_21->currentText(), QStringLiteral("2  验收"));
    EXPECT_EQ(p->Edt_130->text(), QStringLiteral("省科技厅"));
    EXPECT_EQ(p->edt_22->text(), QStringLiteral("验字001"));
    // An unchecked CheckBox_34 means a date is set, and "2004.06.30" is read in yyyy.MM.dd form.
    EXPECT_FALSE(p->CheckBox_34->isChecked());
    EXPECT_EQ(p->DTP_34->date(), QDate(2004, 6, 30));
    EXPECT_TRUE(visible(p->DTP_34));
    // Loading alone must not count as a change.
    EXPECT_TRUE(page->IsPage3Unchanged());
}

TEST_F(Page3Test, SoftScienceListsItsOwnEvaluationForms) {
    openPage(softScience(), false);
    EXPECT_FALSE(visible(p->cb_21));
    EXPECT_TRUE(visible(p->cb_21_l));
    // A soft-science record offers only evaluations 2, 4 and 6, and ITEM_21 "6" selects the last
    // of them.
    EXPECT_EQ(items(p->cb_21_l), (QStringList{QStringLiteral("2  验收"), QStringLiteral("4  评审"),
                                              QStringLiteral("6  结题")}));
    EXPECT_EQ(p->cb_21_l->currentText(), QStringLiteral("6  结题"));
    EXPECT_TRUE(page->IsPage3Unchanged());
}

TEST_F(Page3Test, EmptyProjectShowsNoPlanListAndAClearedDate) {
    // With no stored fields there is no source, so no plan list appears. The empty date checks
    // CheckBox_34, which swaps DTP_34 for edt_34.
    openPage({});
    EXPECT_TRUE(m_boxes.boxes.empty());
    EXPECT_FALSE(visible(p->CB_41));
    EXPECT_FALSE(visible(p->Lb_41));
    EXPECT_TRUE(p->CheckBox_34->isChecked());
    EXPECT_FALSE(visible(p->DTP_34));
    EXPECT_TRUE(visible(p->edt_34));
    EXPECT_TRUE(p->Label_127->styleSheet().isEmpty());
    EXPECT_TRUE(page->IsPage3Unchanged());
}

TEST_F(Page3Test, UnreadableEvaluationDateIsReported) {
    Row fields = kProject;
    // Month 13 cannot be read, so the date is reported once and replaced. CheckBox_34 stays
    // unchecked, so a date is still set.
    fields["ITEM_34"] = "2004.13.45";
    openPage(fields);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral(
                              "本项评价日期：'2004.13.45' 不是正确的时间格式！现在已经更换。")});
    EXPECT_FALSE(p->CheckBox_34->isChecked());
}

// A plan code that the source's list lacks is shown and kept.
TEST_F(Page3Test, PlanMissingFromTheListIsKept) {
    Row fields = kProject;
    // Code "77" has no list entry; it is shown as the combo text and saved unchanged.
    fields["ITEM_41_1"] = "77";
    openPage(fields);
    EXPECT_EQ(p->CB_41->currentText(), QStringLiteral("77"));
    EXPECT_TRUE(page->IsPage3Unchanged());
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(storedField("ITEM_41_1"), "77");
}

// The plan list of one record must not reach the next record, whose list stays hidden.
TEST_F(Page3Test, RecordWithoutAPlanDoesNotTakeThePreviousOne) {
    // Two records are loaded one after the other into the same page. The second has source 02,
    // which has no plan list, so the first record's list and its plan "01" must be gone both from
    // view and from what is saved.
    openRecords({record("2004000001", "1", kProject),
                 record("2004000002", "1", {{"ITEM_126", "02;"}, {"ITEM_21", "1"}})});
    makePage();
    ASSERT_TRUE(DM->Qryhvel.locate("ITEM_4", store::Value("2004000001")));
    page->loadRecord(DM->Qryhvel);
    ASSERT_TRUE(DM->Qryhvel.locate("ITEM_4", store::Value("2004000002")));
    page->loadRecord(DM->Qryhvel);
    EXPECT_FALSE(visible(p->CB_41));
    EXPECT_TRUE(page->IsPage3Unchanged());
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(stored("2004000002").at("ITEM_41_1"), "");
    EXPECT_EQ(stored("2004000002").at("ITEM_126"), "02;");
}

TEST_F(Page3Test, LongStoredAmountLoadsWhole) {
    Row fields = kProject;
    // Eight characters load in full, although typing is cut at seven (see
    // AmountsTakeDigitsAndPointUpToSevenCharacters).
    fields["ITEM_141"] = "12345.67";
    openPage(fields);
    EXPECT_EQ(p->Edt_141->text(), QStringLiteral("12345.67"));
}

// ---- saving -------------------------------------------------------------------------------

TEST_F(Page3Test, SaveWritesEveryField) {
    openPage();
    // The county amount 1 raises the local sum to 4.5 = 1.5 + 2 + 1 and the total from 25 to 26.
    // The saved row must hold these derived values, not the loaded ones.
    p->Edt_142_3->setText(QStringLiteral("1"));
    p->Edt_130->setText(QStringLiteral("科技部"));
    p->DTP_34->setDate(QDate(2005, 1, 2));
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("存储成功！")});
    // A successful save marks "03" in the main window.
    EXPECT_EQ(m_main.marked, QStringList{QStringLiteral("03")});

    const Row row = stored("2004000001");
    const Row expected = {
        {"ITEM_127", "2004AA1"},   {"ITEM_127_1", "杂交水稻"}, {"ITEM_130", "科技部"},
        {"ITEM_22", "验字001"},    {"ITEM_142_1", "1.5"},      {"ITEM_142_2", "2"},
        {"ITEM_142_3", "1"},       {"ITEM_142", "4.5"},        {"ITEM_141", "10"},
        {"ITEM_148", "4"},         {"ITEM_143", "1"},          {"ITEM_144", "2"},
        {"ITEM_243", "3"},         {"ITEM_244", "0.5"},        {"ITEM_145", "1"},
        {"ITEM_149", "26"},        {"ITEM_126", "01;03;"},     {"ITEM_140", "2"},
        {"ITEM_34", "2005.01.02"}, {"ITEM_41_1", "01"},        {"ITEM_21", "2"}};
    for (const auto& [field, value] : expected) {
        EXPECT_EQ(row.at(field), value) << field;
    }
}

TEST_F(Page3Test, SoftScienceSavesTheEvaluationOfItsOwnList) {
    openPage(softScience(), false);
    // Index 1 of the soft-science list is "4  评审", so ITEM_21 is saved as "4".
    p->cb_21_l->setCurrentIndex(1);
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(storedField("ITEM_21"), "4");
}

TEST_F(Page3Test, ClearedDateAndEmptiedAmountsAreStoredEmpty) {
    openPage();
    // A checked CheckBox_34 saves an empty date. The emptied national amount saves as "" and
    // removes 10 from the total: 25 − 10 = 15.
    p->CheckBox_34->setChecked(true);
    p->Edt_141->clear();
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(storedField("ITEM_34"), "");
    EXPECT_EQ(storedField("ITEM_141"), "");
    EXPECT_EQ(storedField("ITEM_149"), "15");
}

// ---- the checks ---------------------------------------------------------------------------

using Breaker = std::function<void(Ui::TFpage3*)>;

// Both lists are cleared so the case fails whichever evaluation list the record kind shows.
void noEvaluation(Ui::TFpage3* p) {
    p->cb_21->setCurrentIndex(-1);
    p->cb_21_l->setCurrentIndex(-1);
}
void noSource(Ui::TFpage3* p) {
    // Every checkbox under Pl_126 is unchecked, leaving no source at all.
    for (QCheckBox* box : p->Pl_126->findChildren<QCheckBox*>()) {
        box->setChecked(false);
    }
}
void noNumber(Ui::TFpage3* p) {
    // A number of blanks only still fails the national-plan number rule.
    p->Edt_127->setText(QStringLiteral("  "));
}
void noName(Ui::TFpage3* p) {
    p->Edt_127_1->clear();
}
void longTotal(Ui::TFpage3* p) {
    // The national amount goes from 10 to 9999999 and the department amount from 4 to 1, so the
    // total becomes 25 − 10 − 4 + 9999999 + 1 = 10000011, which has eight integer digits.
    p->Edt_141->setText(QStringLiteral("9999999"));
    p->Edt_148->setText(QStringLiteral("1"));
}
void longLocal(Ui::TFpage3* p) {
    // The local sum becomes 9999999 + 1 = 10000000, which is too long. The total is 25 − 3.5 +
    // 10000000 − 10 − 4 − 10000000 = 7.5.
    p->Edt_142_1->setText(QStringLiteral("9999999"));
    p->Edt_142_2->setText(QStringLiteral("1"));
    p->Edt_141->clear();
    p->Edt_148->setText(QStringLiteral("-10000000"));  // keeps the total short
}

// The breakers run in order on the loaded page, and message is the only box the failed save may
// show.
struct CheckCase {
    const char* name;
    bool applied;
    std::vector<Breaker> breakers;
    const char* message;
};

// Lets gtest print a case by its name.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class Page3CheckTest : public Page3Test, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(Page3CheckTest, FirstFailingRuleIsReported) {
    // The record kind follows applied, so each rule is tried on both evaluation lists.
    const CheckCase& c = GetParam();
    openPage(c.applied ? kProject : softScience(), c.applied);
    for (const Breaker& breakIt : c.breakers) {
        breakIt(p);
    }
    // Load-time boxes are dropped so only the save's messages are compared. A single message
    // proves the check stops at the first failing rule.
    m_boxes.boxes.clear();
    EXPECT_FALSE(page->btnSave01Click());
    EXPECT_EQ(boxTexts(), QStringList{QString::fromUtf8(c.message)});
    // ITEM_127 keeps its loaded value, which shows the failed save wrote nothing.
    EXPECT_EQ(storedField("ITEM_127"), "2004AA1");  // nothing written
}

const char* const kEvaluation = "“评价形式”不能为空！";
const char* const kSource = "“课题来源”不能为空！";
const char* const kNumber = "“课题来源”为“国家计划”的项目，“课题立项编号”不能为空！";
const char* const kName = "“课题来源”为“国家计划”的项目，“课题立项名称”不能为空！";
const char* const kTooLong = "经费最大长度不超得过7位！";

// The cases fix the order of the checks: evaluation, then source, then national-plan number, then
// name, then the seven-digit length of the total and the local sum. Each "_before_" case breaks
// two rules and expects only the earlier message.
INSTANTIATE_TEST_SUITE_P(
    Rules, Page3CheckTest,
    ::testing::Values(
        CheckCase{"evaluation_applied", true, {noEvaluation}, kEvaluation},
        CheckCase{"evaluation_others", false, {noEvaluation}, kEvaluation},
        CheckCase{"evaluation_before_source", true, {noEvaluation, noSource}, kEvaluation},
        CheckCase{"evaluation_before_sums", false, {noEvaluation, longTotal}, kEvaluation},
        CheckCase{"source", true, {noSource}, kSource},
        CheckCase{"source_before_sums", false, {noSource, longTotal}, kSource},
        CheckCase{"national_plan_number", true, {noNumber}, kNumber},
        CheckCase{"national_plan_number_before_name", false, {noNumber, noName}, kNumber},
        CheckCase{"national_plan_number_before_sums", true, {noNumber, longTotal}, kNumber},
        CheckCase{"national_plan_name", true, {noName}, kName},
        CheckCase{"national_plan_name_before_sums", true, {noName, longLocal}, kName},
        CheckCase{"total_too_long", true, {longTotal}, kTooLong},
        CheckCase{"local_sum_too_long", false, {longLocal}, kTooLong}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Page3Test, NumberAndNameAreFreeOutsideTheNationalPlan) {
    openPage();
    // SpeedButton11 drops the national-plan source and its programme, which frees the number and
    // name.
    p->SpeedButton11->click();
    EXPECT_FALSE(p->cb_126_01->isChecked());
    noNumber(p);
    noName(p);
    EXPECT_TRUE(page->btnSave01Click());
    // The number of blanks is saved as an empty ITEM_127, and ITEM_140 is saved empty once no
    // programme is chosen.
    EXPECT_EQ(storedField("ITEM_126"), "03;");
    EXPECT_EQ(storedField("ITEM_140"), "");
    EXPECT_EQ(storedField("ITEM_127"), "");
}

TEST_F(Page3Test, SevenDigitTotalIsAccepted) {
    // Source 02 and evaluation 1 pass the earlier checks, so only the length rule applies.
    openPage({{"ITEM_126", "02;"}, {"ITEM_21", "1"}});
    p->Edt_141->setText(QStringLiteral("9999998"));
    p->Edt_148->setText(QStringLiteral("1"));
    // 9999998 + 1 = 9999999, the longest total the check accepts.
    EXPECT_EQ(p->Edt_149->text(), QStringLiteral("9999999"));
    EXPECT_TRUE(page->btnSave01Click());
    EXPECT_EQ(storedField("ITEM_149"), "9999999");
}

TEST_F(Page3Test, ExitOnAPageThatFailsItsCheckStaysOpen) {
    // Only an evaluation is stored, so the source check fails.
    openPage({{"ITEM_21", "1"}});
    int closes = 0;
    // Counts finished signals to show whether quit01Click closed the dialog.
    QObject::connect(page.get(), &QDialog::finished, [&] { ++closes; });
    page->quit01Click();
    EXPECT_EQ(boxTexts(), QStringList{QString::fromUtf8(kSource)});
    EXPECT_EQ(closes, 0);
}

// ---- the running sums ---------------------------------------------------------------------

TEST_F(Page3Test, LocalAmountsAddUpIntoLocalAndTotal) {
    // The sums follow each edit: local 1.5 + 2 = 3.5 and total 10 + 3.5 = 13.5. Adding county 0.1
    // and foreign 0.2 gives local 3.6 and total 13.8.
    openPage({});
    p->Edt_141->setText(QStringLiteral("10"));
    p->Edt_142_1->setText(QStringLiteral("1.5"));
    p->Edt_142_2->setText(QStringLiteral("2"));
    EXPECT_EQ(p->Edt_142->text(), QStringLiteral("3.5"));
    EXPECT_EQ(p->Edt_149->text(), QStringLiteral("13.5"));
    p->Edt_142_3->setText(QStringLiteral("0.1"));
    p->Edt_244->setText(QStringLiteral("0.2"));
    EXPECT_EQ(p->Edt_142->text(), QStringLiteral("3.6"));
    EXPECT_EQ(p->Edt_149->text(), QStringLiteral("13.8"));
    // Valid amounts raise no message.
    EXPECT_TRUE(m_boxes.boxes.empty());
}

// edit is a pointer to a member of the generated form, so one case list can name a field on each
// test's own form. field is the saved column and is needed only by the decimals test.
struct BadAmountCase {
    const char* name;
    QLineEdit* Ui::TFpage3::*edit;
    const char* prefix;
    const char* field = nullptr;
};

// Lets gtest print a case by its name.
void PrintTo(const BadAmountCase& c, std::ostream* os) {
    *os << c.name;
}

class Page3BadAmountTest : public Page3Test, public ::testing::WithParamInterface<BadAmountCase> {};

// Pasted text that is no number is reported with the amount's name and replaced by 0, and the
// sums are taken again.
TEST_P(Page3BadAmountTest, IsReportedAndSetToZero) {
    const BadAmountCase& c = GetParam();
    openPage();
    QLineEdit* edit = p->*c.edit;
    m_boxes.boxes.clear();
    // Replacing the selection with insert() stands for a paste, which puts the whole text in at
    // once.
    edit->selectAll();
    edit->insert(QStringLiteral("1a"));
    EXPECT_EQ(boxTexts(), QStringList{QString::fromUtf8(c.prefix) +
                                      QStringLiteral("1a 不是正确的数据格式！现在已经置零")});
    EXPECT_EQ(edit->text(), QStringLiteral("0"));
    double total = 0;
    // The expected total is the sum of the local sum and the seven other amounts. It is compared
    // through QString::number, so it must be formatted the same way the page formats it.
    for (QLineEdit* amount : {p->Edt_142, p->Edt_141, p->Edt_148, p->Edt_143, p->Edt_144,
                              p->Edt_243, p->Edt_244, p->Edt_145}) {
        total += amount->text().toDouble();
    }
    EXPECT_EQ(p->Edt_149->text(), QString::number(total));
    // The local sum must equal its three parts after the bad part becomes 0.
    EXPECT_EQ(p->Edt_142->text().toDouble(), p->Edt_142_1->text().toDouble() +
                                                 p->Edt_142_2->text().toDouble() +
                                                 p->Edt_142_3->text().toDouble());
}

// The three local parts share one message prefix.
const char* const kLocal = "读取数据时，发现“地方投入”:";

INSTANTIATE_TEST_SUITE_P(
    Amounts, Page3BadAmountTest,
    ::testing::Values(BadAmountCase{"provincial", &Ui::TFpage3::Edt_142_1, kLocal},
                      BadAmountCase{"prefectural", &Ui::TFpage3::Edt_142_2, kLocal},
                      BadAmountCase{"county", &Ui::TFpage3::Edt_142_3, kLocal},
                      BadAmountCase{"national", &Ui::TFpage3::Edt_141, "“国家投入”:"},
                      BadAmountCase{"department", &Ui::TFpage3::Edt_148, "“部门投入”:"},
                      BadAmountCase{"fund", &Ui::TFpage3::Edt_143, "“基金投入”:"},
                      BadAmountCase{"own", &Ui::TFpage3::Edt_144, "“自有基金”:"},
                      BadAmountCase{"loan", &Ui::TFpage3::Edt_243, "“银行贷款”:"},
                      BadAmountCase{"foreign", &Ui::TFpage3::Edt_244, "“国外资金”:"},
                      BadAmountCase{"other", &Ui::TFpage3::Edt_145, "“其他”:"}),
    [](const auto& info) { return std::string(info.param.name); });

class Page3DecimalsTest : public Page3Test, public ::testing::WithParamInterface<BadAmountCase> {};

// An amount takes at most the two decimals its column keeps, typed or pasted (with a message
// naming it): the page, its sums included, stores what it shows, and after "存储成功！"
// leaving asks nothing.
TEST_P(Page3DecimalsTest, ShownIsStored) {
    const BadAmountCase& c = GetParam();
    openPage();
    QLineEdit* edit = p->*c.edit;
    // "1.235" is expected to show as "1.23". The pasted "0.004" is refused with a message naming
    // the amount.
    expectKeptNumber(edit, QStringLiteral("1.235"), QStringLiteral("1.23"), QStringLiteral("0.004"),
                     QString::fromUtf8(c.prefix) +
                         QStringLiteral("0.004 的小数多于2位，本项只保存2位小数，未能填入！"));
    expectSavedAndLeftWithoutQuestion(*page);
    // Each value is compared as a number, so "1.2" and "1.20" count as equal. The two sums are
    // checked along with the edited field.
    for (const auto& [shown, field] : {std::pair{edit, c.field}, std::pair{p->Edt_142, "ITEM_142"},
                                       std::pair{p->Edt_149, "ITEM_149"}}) {
        EXPECT_EQ(QString::fromStdString(storedField(field)).toDouble(), shown->text().toDouble())
            << field;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, Page3DecimalsTest,
    ::testing::Values(BadAmountCase{"provincial", &Ui::TFpage3::Edt_142_1, kLocal, "ITEM_142_1"},
                      BadAmountCase{"prefectural", &Ui::TFpage3::Edt_142_2, kLocal, "ITEM_142_2"},
                      BadAmountCase{"county", &Ui::TFpage3::Edt_142_3, kLocal, "ITEM_142_3"},
                      BadAmountCase{"national", &Ui::TFpage3::Edt_141, "“国家投入”:", "ITEM_141"},
                      BadAmountCase{"department", &Ui::TFpage3::Edt_148, "“部门投入”:", "ITEM_148"},
                      BadAmountCase{"fund", &Ui::TFpage3::Edt_143, "“基金投入”:", "ITEM_143"},
                      BadAmountCase{"own", &Ui::TFpage3::Edt_144, "“自有基金”:", "ITEM_144"},
                      BadAmountCase{"loan", &Ui::TFpage3::Edt_243, "“银行贷款”:", "ITEM_243"},
                      BadAmountCase{"foreign", &Ui::TFpage3::Edt_244, "“国外资金”:", "ITEM_244"},
                      BadAmountCase{"other", &Ui::TFpage3::Edt_145, "“其他”:", "ITEM_145"}),
    [](const auto& info) { return std::string(info.param.name); });

// 省级投入 1.235 and 国家投入 0.004 typed on a new project: the third decimals are not taken,
// and the page stores 1.23, 0, 1.23 and 1.23 as it shows them.
TEST_F(Page3Test, TypedThirdDecimalsAreNotTaken) {
    openPage({});
    // The third decimal is not taken, so the province amount shows 1.23 and the national amount
    // keeps no nonzero digit.
    QTest::keyClicks(p->Edt_142_1, QStringLiteral("1.235"));
    QTest::keyClicks(p->Edt_141, QStringLiteral("0.004"));
    // With national 0, local and total are both 1.23.
    EXPECT_EQ(p->Edt_142->text(), QStringLiteral("1.23"));
    EXPECT_EQ(p->Edt_149->text(), QStringLiteral("1.23"));
    // Evaluation index 1 and source 02 let the save pass its checks.
    p->cb_21->setCurrentIndex(1);
    p->cb_126_02->setChecked(true);
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(storedField("ITEM_142_1"), "1.23");
    EXPECT_EQ(storedField("ITEM_142"), "1.23");
    EXPECT_EQ(storedField("ITEM_141"), "0");
    EXPECT_EQ(storedField("ITEM_149"), "1.23");
    // After saving, the page counts as unchanged.
    EXPECT_TRUE(page->isUnchanged());
}

TEST_F(Page3Test, AmountsTakeDigitsAndPointUpToSevenCharacters) {
    openPage({});
    // Letters and '-' are refused: "1a2.-5x" leaves "12.5".
    QTest::keyClicks(p->Edt_148, QStringLiteral("1a2.-5x"));
    EXPECT_EQ(p->Edt_148->text(), QStringLiteral("12.5"));
    p->Edt_141->clear();
    // Typing stops at seven characters.
    QTest::keyClicks(p->Edt_141, QStringLiteral("123456789"));
    EXPECT_EQ(p->Edt_141->text(), QStringLiteral("1234567"));
    // The sum fields are computed and cannot be typed into.
    EXPECT_TRUE(p->Edt_142->isReadOnly());
    EXPECT_TRUE(p->Edt_149->isReadOnly());
    EXPECT_EQ(p->Edt_141->toolTip(), QStringLiteral("（数据长度及格式均为：9999999）"));
}

// ---- the project source -------------------------------------------------------------------

TEST_F(Page3Test, ChoosingASourceDropsTheOtherButNotTheNationalPlan) {
    // The record has sources 01 and 02, programme 1, and the number and name set, so the
    // national-plan rules pass.
    openPage({{"ITEM_126", "01;02;"},
              {"ITEM_140", "1"},
              {"ITEM_127", "A1"},
              {"ITEM_127_1", "B1"},
              {"ITEM_21", "1"}});
    // Checking 03 drops the other source 02 but keeps the national plan 01.
    p->cb_126_03->click();
    EXPECT_FALSE(p->cb_126_02->isChecked());
    EXPECT_TRUE(p->cb_126_01->isChecked());
    EXPECT_TRUE(p->cb_126_03->isChecked());
    EXPECT_TRUE(visible(p->CB_41));
    EXPECT_TRUE(visible(p->Lb_41));
    EXPECT_EQ(p->Lb_41->text(), QStringLiteral("“地方计划”的下属分类"));
    // The new list has the five plan entries and the trailing blank, with nothing selected.
    EXPECT_EQ(
        items(p->CB_41),
        (QStringList{QStringLiteral("01  省级重点科技计划"), QStringLiteral("02  省级一般科技计划"),
                     QStringLiteral("03  地（市）级科技计划"), QStringLiteral("04  县级科技计划"),
                     QStringLiteral("09  其他地方计划"), QStringLiteral(" ")}));
    EXPECT_EQ(p->CB_41->currentIndex(), -1);

    // Index 3 is "04  县级科技计划", so ITEM_41_1 is saved as "04".
    p->CB_41->setCurrentIndex(3);
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(storedField("ITEM_126"), "01;03;");
    EXPECT_EQ(storedField("ITEM_41_1"), "04");
}

TEST_F(Page3Test, SourceWithoutPlansHidesTheList) {
    openPage();
    // 09 replaces 03 and has no plan list, so the list hides and no plan is saved.
    p->cb_126_09->click();
    EXPECT_FALSE(p->cb_126_03->isChecked());
    EXPECT_FALSE(visible(p->CB_41));
    EXPECT_FALSE(visible(p->Lb_41));
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(storedField("ITEM_126"), "01;09;");
    EXPECT_EQ(storedField("ITEM_41_1"), "");
}

// The plan belongs to its source: unchecked, the source takes it along.
TEST_F(Page3Test, UncheckingASourceClearsItsPlan) {
    openPage();
    // Unchecking 03 hides its plan list and saves ITEM_41_1 empty, leaving only 01.
    p->cb_126_03->click();
    EXPECT_FALSE(p->cb_126_03->isChecked());
    EXPECT_TRUE(p->cb_126_01->isChecked());
    EXPECT_FALSE(visible(p->CB_41));
    EXPECT_FALSE(visible(p->Lb_41));
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(storedField("ITEM_126"), "01;");
    EXPECT_EQ(storedField("ITEM_41_1"), "");
}

TEST_F(Page3Test, ProgrammeChoosesTheNationalPlanAndClearRemovesIt) {
    openPage({{"ITEM_126", "02;"}, {"ITEM_21", "1"}});
    EXPECT_TRUE(p->Label_127->styleSheet().isEmpty());
    // A programme radio adds the national-plan source next to 02 and turns Label_127 maroon.
    p->RB_140_1->click();
    EXPECT_TRUE(p->cb_126_01->isChecked());
    EXPECT_TRUE(p->cb_126_02->isChecked());
    EXPECT_EQ(p->Label_127->styleSheet(), kMaroon);
    // The record has no number, so the save now fails on the number rule.
    EXPECT_FALSE(page->btnSave01Click());
    EXPECT_EQ(boxTexts(), QStringList{QString::fromUtf8(kNumber)});

    p->SpeedButton11->click();
    EXPECT_FALSE(p->cb_126_01->isChecked());
    // SpeedButton11 leaves no radio under Pl_140 checked.
    for (QRadioButton* plan : p->Pl_140->findChildren<QRadioButton*>()) {
        EXPECT_FALSE(plan->isChecked()) << plan->objectName().toStdString();
    }
    EXPECT_TRUE(p->Label_127->styleSheet().isEmpty());
    EXPECT_TRUE(page->btnSave01Click());
    EXPECT_EQ(storedField("ITEM_126"), "02;");
}

TEST_F(Page3Test, PlanListOfASourceWithAQuoteIsEmpty) {
    openPage();
    // A source code containing a quote gets no entries, and the list hides.
    page->GetItem41List(DM->TblDFJHZDXX, QStringLiteral("0'"), false, p->Lb_41, p->CB_41);
    EXPECT_EQ(p->CB_41->count(), 0);
    EXPECT_FALSE(visible(p->CB_41));
}

// ---- the change check ---------------------------------------------------------------------

struct ChangeCase {
    // change edits the loaded page, and unchanged is what IsPage3Unchanged must then return.
    const char* name;
    bool applied;
    std::function<void(Ui::TFpage3*)> change;
    bool unchanged;
};

// Lets gtest print a case by its name.
void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class Page3ChangeTest : public Page3Test, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(Page3ChangeTest, ComparesAsTheSaveCodes) {
    const ChangeCase& c = GetParam();
    // The record kind follows applied, so both evaluation lists are covered.
    openPage(c.applied ? kProject : softScience(), c.applied);
    c.change(p);
    EXPECT_EQ(page->IsPage3Unchanged(), c.unchanged);
}

// The amounts are compared as numbers, so "3.0" equals the stored "3". A record that is not
// applied ignores cb_21. Clearing the date and then restoring it brings back the loaded date, so
// the page counts as unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, Page3ChangeTest,
    ::testing::Values(
        ChangeCase{"programme", true, [](auto* p) { p->RB_140_4->setChecked(true); }, false},
        ChangeCase{"source", true, [](auto* p) { p->cb_126_06->click(); }, false},
        ChangeCase{"number", true, [](auto* p) { p->Edt_127->setText(QStringLiteral("X")); },
                   false},
        ChangeCase{"name", true, [](auto* p) { p->Edt_127_1->clear(); }, false},
        ChangeCase{"amount", true, [](auto* p) { p->Edt_243->setText(QStringLiteral("3.1")); },
                   false},
        ChangeCase{"amount_same_number", true,
                   [](auto* p) { p->Edt_243->setText(QStringLiteral("3.0")); }, true},
        ChangeCase{"local_amount", true,
                   [](auto* p) { p->Edt_142_3->setText(QStringLiteral("1")); }, false},
        ChangeCase{"unit", true, [](auto* p) { p->Edt_130->setText(QStringLiteral("部")); }, false},
        ChangeCase{"report", true, [](auto* p) { p->edt_22->clear(); }, false},
        ChangeCase{"evaluation", true, [](auto* p) { p->cb_21->setCurrentIndex(0); }, false},
        ChangeCase{"other_type_evaluation", false, [](auto* p) { p->cb_21_l->setCurrentIndex(0); },
                   false},
        ChangeCase{"applied_list_does_not_count_for_others", false,
                   [](auto* p) { p->cb_21->setCurrentIndex(0); }, true},
        ChangeCase{"plan", true, [](auto* p) { p->CB_41->setCurrentIndex(1); }, false},
        ChangeCase{"date", true, [](auto* p) { p->DTP_34->setDate(QDate(2004, 7, 1)); }, false},
        ChangeCase{"date_cleared", true, [](auto* p) { p->CheckBox_34->setChecked(true); }, false},
        ChangeCase{"date_cleared_and_restored", true,
                   [](auto* p) {
                       p->CheckBox_34->setChecked(true);
                       p->CheckBox_34->setChecked(false);
                   },
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
