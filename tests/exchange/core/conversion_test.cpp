// The conversion of an old-style package "DOVA<code>.ARJ" whose files carry the code, without
// windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "FakeArchiver.h"
#include "FixedHost.h"
#include "ImportMerge.h"
#include "PackageConversion.h"
#include "PackageFiles.h"
#include "PackageImport.h"
#include "ScratchFolder.h"
#include "StagingFixture.h"

namespace fs = std::filesystem;

namespace testsupport {
namespace {

// One case for OldPackageCode: a package file name and the code it should give, with a null code
// meaning the function must return nullopt.
struct NameCase {
    const char* label;
    const char* package;
    const char* code;  // null: the name is refused
};

class OldPackageNameTest : public ::testing::TestWithParam<NameCase> {};

// The cases bear out the rule: "DOVA1"/"DOVA12"/"dova123" give "1"/"12"/"123" (so case is
// ignored), while "DOVA1234", a bare "DOVA", the prefix "DOVB" and a ".ZIP" ending are all
// refused.
TEST_P(OldPackageNameTest, TheCodeIsOneToThreeCharactersAfterThePrefix) {
    const NameCase& c = GetParam();
    const std::optional<QString> code = exchange::OldPackageCode(QString::fromUtf8(c.package));
    if (c.code == nullptr) {
        EXPECT_EQ(code, std::nullopt);
    } else {
        EXPECT_EQ(code, QString::fromUtf8(c.code));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, OldPackageNameTest,
    ::testing::Values(NameCase{"one_digit", "DOVA1.ARJ", "1"},
                      NameCase{"two_digits", "DOVA12.ARJ", "12"},
                      NameCase{"three_digits_lower_case", "dova123.arj", "123"},
                      NameCase{"four_digits", "DOVA1234.ARJ", nullptr},
                      NameCase{"bare_prefix", "DOVA.ARJ", nullptr},
                      NameCase{"other_prefix", "DOVB12.ARJ", nullptr},
                      NameCase{"not_arj", "DOVA12.ZIP", nullptr}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

// Answers the question about a package in the folder, and counts it.
class Answer final : public exchange::ReplaceQuestion {
public:
    // Counting each call lets the tests tell "asked once" from "never asked": conversion into an
    // empty folder must not ask at all.
    bool replacePackage() override {
        ++asked;
        return replace;
    }
    bool replace = true;
    int asked = 0;
};

// An old-style package whose files (the stand-in archiver's contents) the test writes.
class ConversionTest : public ::testing::Test {
protected:
    // The FakeArchiver member installs itself for the fixture's whole life; pointing its contents
    // here makes extract copy whatever writeOldPackage put into m_contents.
    void SetUp() override {
        fs::create_directories(m_contents.path());
        m_archiver.contents = m_contents.path();
    }

    // Writes the old-style files for code into the contents folder, the patents file included
    // unless withPatents is false.
    void writeOldPackage(const std::string& code, bool withPatents = true) {
        testsupport::writeOldPackage(m_contents.path(), code, withPatents);
    }

    // The package is always DOVA7.ARJ whatever code is passed, so a test can write files of one
    // code and convert with another.
    exchange::ConversionResult convert(const char* code) {
        return exchange::ConvertOldPackage(package(), QString::fromUtf8(code), m_answer);
    }

    // The fake's extract reads only this path's file name, so the package need not exist unless a
    // test writes it.
    fs::path package() const { return m_folder.path() / "DOVA7.ARJ"; }
    // Directory order is unspecified, so callers compare this only with a single name or by size.
    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder.path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    ScratchFolder m_folder;
    ScratchFolder m_contents;
    FakeArchiver m_archiver;
    Answer m_answer;
};

// Packing appends "packed" to folder/dovaqy.arj, which is why that is the only name in the folder;
// the files were unpacked elsewhere.
TEST_F(ConversionTest, RenamesTheFilesAndPacksThemIntoTheFolder) {
    writeOldPackage("7");
    EXPECT_EQ(convert("7"), exchange::ConversionResult::Converted);
    EXPECT_EQ(m_archiver.extracted, std::vector<std::string>{"DOVA7.ARJ"});
    // The vector comparison also fixes the order the converter hands the renamed files to the
    // archiver.
    EXPECT_EQ(m_archiver.packed, (std::vector<std::string>{"HVEL.TXT", "CGWCDW.TXT", "CGWCR.TXT",
                                                           "JDWYHMD.TXT", "ZLQK.TXT"}));
    // The lines were recorded at pack time, so this shows CGDW7.TXT's content reached the archive
    // as CGWCDW.TXT.
    EXPECT_EQ(m_archiver.lines["CGWCDW.TXT"], QStringList{QStringLiteral("CGDW")});
    // Only the new package comes into the folder (the old one is the test's to keep).
    EXPECT_EQ(folderNames(), std::vector<std::string>{"dovaqy.arj"});
    EXPECT_EQ(m_answer.asked, 0);
}

TEST_F(ConversionTest, APackageWithoutPatentsConvertsIntoFourFiles) {
    writeOldPackage("7", false);
    EXPECT_EQ(convert("7"), exchange::ConversionResult::Converted);
    EXPECT_EQ(m_archiver.packed,
              (std::vector<std::string>{"HVEL.TXT", "CGWCDW.TXT", "CGWCR.TXT", "JDWYHMD.TXT"}));
}

// With HVEL7.TXT already renamed to HVEL.TXT the package is still complete and all five files are
// packed.
TEST_F(ConversionTest, FilesAlreadyUnderTheirNewNamesCountAsPresent) {
    writeOldPackage("7");
    fs::rename(m_contents.path() / "HVEL7.TXT", m_contents.path() / "HVEL.TXT");
    EXPECT_EQ(convert("7"), exchange::ConversionResult::Converted);
    EXPECT_EQ(m_archiver.packed.size(), 5u);
}

// The contents hold files carrying code 8, so none match the names asked for code 7.
TEST_F(ConversionTest, FilesOfAnotherCodeAreNotTaken) {
    writeOldPackage("8");
    EXPECT_EQ(convert("7"), exchange::ConversionResult::FilesMissing);
}

// An empty folder shows that neither a new package nor unpacked files are left behind when a
// required file is missing.
TEST_F(ConversionTest, AMissingRequiredFileStopsBeforeRepacking) {
    writeOldPackage("7");
    fs::remove(m_contents.path() / "JDMD7.TXT");
    EXPECT_EQ(convert("7"), exchange::ConversionResult::FilesMissing);
    EXPECT_TRUE(m_archiver.packed.empty());
    EXPECT_TRUE(folderNames().empty());
}

// A package waiting in the folder (received from another unit, not yet imported) is replaced
// only when the user agrees, with the export's question, and then whole, not added to.
TEST_F(ConversionTest, APackageInTheFolderIsReplacedOnlyWhenTheUserAgrees) {
    struct Case {
        const char* name;
        const char* waiting;  // the package in the folder
        bool replace;
    };
    for (const Case& c : {Case{"No", "dovaqy.arj", false}, Case{"Yes", "dovaqy.arj", true},
                          Case{"YesToOtherCapitals", "DOVAQY.ARJ", true}}) {
        SCOPED_TRACE(c.name);
        // Each pass starts from an empty folder so a package made by the previous pass cannot
        // count as waiting.
        fs::remove_all(m_folder.path());
        fs::create_directories(m_folder.path());
        writeOldPackage("7");
        // Written so the test can check the old-style package is never touched, whatever the
        // answer.
        std::ofstream(package(), std::ios::binary) << "old style";
        std::ofstream(m_folder.path() / c.waiting, std::ios::binary) << "waiting";
        // A fresh Answer resets asked, so each pass checks that its own conversion asked exactly
        // once.
        m_answer = Answer{};
        m_answer.replace = c.replace;
        // Cleared so the "nothing unpacked" check sees only this pass's extractions.
        m_archiver.extracted.clear();
        EXPECT_EQ(convert("7"), c.replace ? exchange::ConversionResult::Converted
                                          : exchange::ConversionResult::Kept);
        EXPECT_EQ(m_answer.asked, 1);
        EXPECT_EQ(readFile(package()), "old style");
        if (c.replace) {
            // The fake archiver appends, so "packed" alone shows the waiting file was removed
            // first; had it been kept, the content would read "waitingpacked". This also holds
            // when the waiting file is DOVAQY.ARJ in capitals.
            EXPECT_EQ(readFile(m_folder.path() / "dovaqy.arj"), "packed");
            EXPECT_EQ(folderNames().size(), 2u);
        } else {
            // Byte for byte as they were, and nothing unpacked.
            EXPECT_EQ(readFile(m_folder.path() / c.waiting), "waiting");
            EXPECT_EQ(folderNames().size(), 2u);
            EXPECT_TRUE(m_archiver.extracted.empty());
        }
    }
}

// With error set the fake throws from extract, before anything is packed; the exception must reach
// the caller and leave the folder empty.
TEST_F(ConversionTest, AnArchiverFailureIsThrown) {
    writeOldPackage("7");
    m_archiver.error = "arj failed";
    EXPECT_THROW(convert("7"), exchange::ArchiverError);
    EXPECT_TRUE(folderNames().empty());
}

// An old-style package without its patents, packed and converted by the real archiver, is
// imported by the import classes: its records are staged and merged with their persons.
class ConvertedImportTest : public DataModuleTest {};

// No FakeArchiver is created here, so packing and unpacking go through the archiver that
// Archiver::instance() gives when no fake is installed.
TEST_F(ConvertedImportTest, AFourFilePackageImportsItsRecords) {
    startData({});
    store::Database& db = DM->database();
    const fs::path folder = m_program.path() / "received";
    fs::create_directories(folder);
    // Four old-style files of code 7: two results, a person for each, and empty unit and list
    // files, with no patents file.
    writeExchangeRows(
        folder / "HVEL7.TXT", db, "hveltemp",
        {staged("2003000001", "旧式成果甲"), staged("2003000002", "旧式成果乙", "2")});
    writeExchangeRows(folder / "CGDW7.TXT", db, "cgwcdwtemp", {});
    writeExchangeRows(folder / "CGWCR7.TXT", db, "cgwcrtemp",
                      {stagedPerson("2003000001", "李四"), stagedPerson("2003000002", "王五")});
    writeExchangeRows(folder / "JDMD7.TXT", db, "jdwyhmdtemp", {});
    const std::vector<std::string> oldFiles = {"HVEL7.TXT", "CGDW7.TXT", "CGWCR7.TXT", "JDMD7.TXT"};
    exchange::Archiver::instance().pack(folder, "DOVA7.ARJ", oldFiles);
    // Removing the loose files leaves the package as the only source of the records.
    for (const std::string& file : oldFiles) {
        fs::remove(folder / file);
    }
    Answer answer;
    ASSERT_EQ(exchange::ConvertOldPackage(folder / "DOVA7.ARJ", QStringLiteral("7"), answer),
              exchange::ConversionResult::Converted);

    exchange::PackageImport import(*DM);
    import.clear();
    import.unpack(folder / "dovaqy.arj");
    RecordedSteps steps;
    FixedHost host;
    const exchange::PackageReading reading = import.read(steps, host);
    ASSERT_TRUE(reading.complete);
    // A package without patents still reads as complete; the absent files are only listed.
    EXPECT_EQ(reading.missing,
              (QStringList{QStringLiteral("ZLQK.TXT"), QStringLiteral("UNIT.TXT")}));
    EXPECT_EQ(import.counts(), (exchange::StagedCounts{2, 1, 1, 0}));

    exchange::ImportMerge merge(*DM, import);
    const exchange::MergeOutcome outcome = merge.storeAll(false, steps, host);
    EXPECT_EQ(outcome.failed, 0);
    // Merged rows are found by their titles; each person must carry the same ITEM_4 as its result,
    // which shows persons were merged with their own records.
    const Row first = findRow(m_program.file("hvel.DBF"), "ITEM_3", "旧式成果甲");
    const Row second = findRow(m_program.file("hvel.DBF"), "ITEM_3", "旧式成果乙");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(first.at("ITEM_DQDM"), ".");
    EXPECT_EQ(findRow(m_program.file("cgwcr.DBF"), "ITEM_180", "李四").at("ITEM_4"),
              first.at("ITEM_4"));
    EXPECT_EQ(findRow(m_program.file("cgwcr.DBF"), "ITEM_180", "王五").at("ITEM_4"),
              second.at("ITEM_4"));
    // After a merge without failures, the staging table is left empty.
    EXPECT_TRUE(rows("hveltemp.DBF").empty());
}

}  // namespace
}  // namespace testsupport
