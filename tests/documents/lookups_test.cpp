// Code-to-text lookups over the delivered code tables, and the texts the documents compose
// from the current record.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "CodeLookups.h"
#include "Dataset.h"
#include "DocumentFixture.h"
#include "DocumentTable.h"
#include "SqlText.h"

using namespace documents;

namespace {

// One lookup on the fixture's data module and the text it must give; name is both the test's name
// and what PrintTo prints.
struct LookupCase {
    const char* name;
    std::function<std::string(TDM&)> lookup;
    std::string expected;
};

// Lets Google Test print a case by its name instead of the raw bytes of a struct holding a
// std::function.
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case gets a new RecordFixture, so a filter or record one case leaves behind is not seen by
// the next.
class LookupTest : public ::testing::TestWithParam<LookupCase> {
protected:
    testsupport::RecordFixture m_data;
};

TEST_P(LookupTest, FindsTheText) {
    EXPECT_EQ(GetParam().lookup(m_data.dm()), GetParam().expected);
}

// The lambda captures list and code by value, so it still holds them when the test runs, long
// after this call returns.
std::function<std::string(TDM&)> codeName(std::string list, std::string code) {
    return [=](TDM& dm) { return LookupCodeName(dm.Tblzdxx, list, code); };
}
std::function<std::string(TDM&)> codeNames(std::string list, std::string value) {
    return [=](TDM& dm) { return LookupCodeNamesPair(dm.Tblzdxx, list, value); };
}

// The quote and star cases expect empty text: a code or list name that holds a quote or "*" must
// match no row rather than widen the search. The pair cases expect one code to keep its trailing
// ";", two codes to be joined by ";" with none at the end, and spaces around codes to be dropped.
INSTANTIATE_TEST_SUITE_P(
    CodeTables, LookupTest,
    ::testing::Values(
        LookupCase{"CodeName", codeName("item_2", "1"), "国际领先"},
        LookupCase{"CodeNameOfAnotherList", codeName("item_201", "1"), "独立研究"},
        LookupCase{"CodeNameUnknown", codeName("item_2", "8"), ""},
        LookupCase{"CodeNameEmpty", codeName("item_2", ""), ""},
        LookupCase{"CodeNameChinese", codeName("item_191", "主任委员"), "主任委员"},
        LookupCase{"CodeWithAQuoteFindsNothing", codeName("item_2", "1'"), ""},
        LookupCase{"CodeWithAStarIsNoPrefix", codeName("item_2", "*"), ""},
        LookupCase{"ListWithAQuoteFindsNothing", codeName("item_2' or '1", "1"), ""},
        LookupCase{"PairWithOneCode", codeNames("item_125", "01;"), "农、林、牧、渔业;"},
        LookupCase{"PairWithTwoCodes", codeNames("item_125", "01;02;"), "农、林、牧、渔业;采矿业"},
        LookupCase{"PairCodesTrimmed", codeNames("item_125", " 01 ; 02 ;"),
                   "农、林、牧、渔业;采矿业"},
        LookupCase{"PairWithoutSeparator", codeNames("item_125", "02"), "采矿业"},
        LookupCase{"PairEmpty", codeNames("item_125", ""), ""},
        LookupCase{"KeyAndName",
                   [](TDM& dm) { return LookupKeyAndName(dm.Txkfl2, "xxdm", "xxmc", "110"); },
                   "110 数学"},
        LookupCase{"KeyAndNameUnknown",
                   [](TDM& dm) { return LookupKeyAndName(dm.Tztflh2, "xxdm", "xxmc", "ZZ9"); }, ""},
        LookupCase{"KeyAndNameEmpty",
                   [](TDM& dm) { return LookupKeyAndName(dm.Tztflh2, "xxdm", "xxmc", ""); }, ""},
        LookupCase{
            "Province",
            [](TDM& dm) { return LookupByKey(dm.tblProvince, "Province_i", "Province_n", "11"); },
            "北京市"},
        LookupCase{"Ministry",
                   [](TDM& dm) { return LookupByKey(dm.tblLsbw, "Bwdm", "Bwmc", "301"); },
                   "外交部"},
        LookupCase{"ByKeyUnknown",
                   [](TDM& dm) { return LookupByKey(dm.tblLsbw, "Bwdm", "Bwmc", "999"); }, ""},
        LookupCase{
            "ByKeyEmpty",
            [](TDM& dm) { return LookupByKey(dm.tblProvince, "Province_i", "Province_n", ""); },
            ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A lookup reads the whole table whatever filter a window left on the shared dataset, and
// leaves that filter as it was, so that the next reader of "every row" reads every row.
TEST(LookupFilters, NeitherMatterNorChange) {
    testsupport::RecordFixture data;
    store::Table& options = data.dm().Tblzdxx;
    // The filter a window could leave on the shared option table: only rows of the list item_183.
    SetDataSetFilter(options, QStringLiteral("zddm='item_183'"));
    // The count under that filter, which must be the same after the lookup.
    const int listed = options.recordCount();
    // "item_2" rows lie outside the filter, so a name is found only if the lookup reads past it.
    EXPECT_FALSE(LookupCodeName(options, "item_2", "1").empty());
    EXPECT_EQ(options.filter(), "zddm='item_183'");
    EXPECT_EQ(options.recordCount(), listed);
    store::Table& ministries = data.dm().tblLsbw;
    // A filter that leaves no row in view, as the zero count checked at the end shows.
    SetDataSetFilter(ministries, QStringLiteral("Bwdm='999'"));
    // The row with key "301" is hidden by the filter, yet the lookup still gives its name.
    EXPECT_EQ(LookupByKey(ministries, "Bwdm", "Bwmc", "301"), "外交部");
    EXPECT_EQ(ministries.filter(), "Bwdm='999'");
    EXPECT_EQ(ministries.recordCount(), 0);
}

// expected is std::nullopt where the composed text must give no value at all, which is not the
// same as an empty string.
struct ComposedCase {
    const char* name;
    testsupport::Fields record;
    TextOf text;
    std::optional<std::string> expected;
};

void PrintTo(const ComposedCase& c, std::ostream* os) {
    *os << c.name;
}

class ComposedTextTest : public ::testing::TestWithParam<ComposedCase> {
protected:
    testsupport::RecordFixture m_data;
};

TEST_P(ComposedTextTest, ComposesFromTheRecord) {
    // Every record starts with its key ITEM_4 and ITEM_DQDM; addRecord locates the new record by
    // ITEM_4 to make it the current one.
    testsupport::Fields record = {{"ITEM_4", "2004000001"}, {"ITEM_DQDM", "."}};
    record.insert(record.end(), GetParam().record.begin(), GetParam().record.end());
    m_data.addRecord(record);
    // The context is built after addRecord, so it reads the record just made current.
    EXPECT_EQ(GetParam().text(ExportContext(m_data.dm())), GetParam().expected);
}

// The name of the ITEM_62 code, followed by the name of the ITEM_41_3 code in brackets when there
// is one: "3" and "01" give "企业(国有企业)", "3" alone gives "企业".
const TextOf kUnitKind =
    text::JoinWithBracketedText(text::codeOf("ITEM_62"), text::codeOf("ITEM_41_3"));
// The names of the ITEM_32_1 code list, then the ITEM_160 name in brackets: "1;" and "12" give
// "资金问题;(贷款困难)".
const TextOf kReasons =
    text::JoinWithBracketedText(text::codesOf("ITEM_32_1"), text::codeOf("ITEM_160"));

// The national-plan cases show code "01" getting the ITEM_140 plan name in brackets and keeping
// its plan name alone when ITEM_140 is empty; other codes are named as they stand.
INSTANTIATE_TEST_SUITE_P(
    Record, ComposedTextTest,
    ::testing::Values(
        ComposedCase{"NationalPlanWithItsName",
                     {{"ITEM_126", "01;05;"}, {"ITEM_140", "1"}},
                     InsertNationalPlanName,
                     "国家科技计划(863计划);部门基金"},
        ComposedCase{"NationalPlanAlone",
                     {{"ITEM_126", "01;"}, {"ITEM_140", "2"}},
                     InsertNationalPlanName,
                     "国家科技计划(国家科技攻关计划);"},
        ComposedCase{"NationalPlanWithoutPlan",
                     {{"ITEM_126", "01;05;"}},
                     InsertNationalPlanName,
                     "国家科技计划;部门基金"},
        ComposedCase{"PlanWithoutNationalPlan",
                     {{"ITEM_126", "02;03;"}, {"ITEM_140", "1"}},
                     InsertNationalPlanName,
                     "部门计划;地方计划"},
        ComposedCase{"NoProjectSource", {}, InsertNationalPlanName, ""},
        ComposedCase{"UnitKindWithOwnership",
                     {{"ITEM_62", "3"}, {"ITEM_41_3", "01"}},
                     kUnitKind,
                     "企业(国有企业)"},
        ComposedCase{"UnitKindAlone", {{"ITEM_62", "3"}}, kUnitKind, "企业"},
        ComposedCase{"ReasonsWithDetail",
                     {{"ITEM_32_1", "1;"}, {"ITEM_160", "12"}},
                     kReasons,
                     "资金问题;(贷款困难)"},
        ComposedCase{"ReasonsAlone", {{"ITEM_32_1", "1;"}}, kReasons, "资金问题;"},
        ComposedCase{"TransformedEnterprise",
                     {{"ITEM_163", "1"}},
                     TransformedEnterpriseNote,
                     "(属于科研机构转制型企业)"},
        ComposedCase{
            "OtherEnterprise", {{"ITEM_163", "0"}}, TransformedEnterpriseNote, std::nullopt},
        ComposedCase{"NoEnterpriseMark", {}, TransformedEnterpriseNote, std::nullopt},
        ComposedCase{
            "Discipline", {{"ITEM_15", "11011"}}, text::disciplineOf("ITEM_15"), "11011 数学史"},
        ComposedCase{"LibraryClass",
                     {{"ITEM_12", "A1"}},
                     text::libraryClassOf("ITEM_12"),
                     "A1 马克思、恩格斯著作"},
        ComposedCase{"Keyword", {{"ITEM_14", "A;B;C;D"}}, text::keyword(3), "C"},
        ComposedCase{"Widened", {{"ITEM_9", "单位"}}, text::widened("ITEM_9", 38), "单位\r"},
        ComposedCase{
            "PeriodStart", {{"ITEM_8", "2001.03   至2003.12"}}, text::periodStart(), "2001年03月"},
        ComposedCase{"PeriodEndOfEmpty", {}, text::periodEnd(), ""},
        ComposedCase{"Number", {{"ITEM_149", "12.5"}}, text::field("ITEM_149"), "12.5"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the classification tables the documents carry the stored codes.
TEST(ClassificationTables, MissingGiveTheStoredCode) {
    // The fixture deletes both files before the data module opens the directory, and expects one
    // start-up error for each.
    testsupport::RecordFixture data({"XKFL.dbf", "ZTFLH.dbf"});
    // These flags must be false, or the names below would come from tables that are still there.
    ASSERT_FALSE(data.dm().HasDisciplineTable);
    ASSERT_FALSE(data.dm().HasClcTable);
    data.addRecord(
        {{"ITEM_4", "2004000001"}, {"ITEM_DQDM", "."}, {"ITEM_15", "11011"}, {"ITEM_12", "A1"}});
    const ExportContext context(data.dm());
    // With the table present the same code gives "11011 数学史" (the Discipline case above); without
    // it only the stored code is left.
    EXPECT_EQ(text::disciplineOf("ITEM_15")(context), "11011");
    EXPECT_EQ(text::libraryClassOf("ITEM_12")(context), "A1");
}

}  // namespace
