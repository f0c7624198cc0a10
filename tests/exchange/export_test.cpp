// The export dialog: choosing the records and the folder, the questions, what it tells, the
// cursor and closing, over a stand-in archiver and once Debian's arj. What the export writes
// is tested without windows (core/export_test.cpp).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "Archiver.h"
#include "ExchangeTextFile.h"
#include "ExportData.h"
#include "FakeArchiver.h"
#include "MainWindowFixture.h"
#include "ScriptedDialogs.h"
#include "TableRows.h"
#include "Unitout.h"
#include "ui_Unitout.h"

namespace fs = std::filesystem;
using testsupport::Row;

namespace {

// The seven file names that the last test asks arj to extract from the package; each one is then
// checked to exist in the unpacked folder.
const std::vector<std::string> kPackageFiles = {
    "HVEL.TXT", "CGWCDW.TXT", "CGWCR.TXT", "JDWYHMD.TXT", "ZLQK.TXT", "UNIT.TXT", "EXPERT.TXT"};

// Reads the whole file in binary mode so that CR/LF pairs and non-ASCII bytes compare exactly. It
// is used to prove that a file was left alone or rewritten.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every test calls open() before it touches m_out or w, because open() is what fills them from the
// global Formout.
class ExportTest : public testsupport::MainWindowTest {
protected:
    // The export data (ExportData.h) and the dialog shown over it, on the test's folder.
    void open() {
        // The records and persons that appendExportData adds to m_program are handed to start(),
        // which sets up Formout for the lines below.
        const testsupport::ExportData data = testsupport::appendExportData(m_program);
        start(data.records, data.persons);
        m_out = Formout;
        w = m_out->form();
        m_out->showDialog();
        // The folder is chosen after the dialog is shown, and that choice is what puts m_dir's
        // path into Edit1, as the first test checks.
        chooseFolder(folder());
    }

    void TearDown() override {
        // m_out is only a copy of Formout, so it is cleared before the base fixture's TearDown
        // runs, and no pointer to the dialog outlives it.
        m_out = nullptr;
        MainWindowTest::TearDown();
    }

    fs::path folder() const { return fs::path(m_dir.path().toStdString()); }
    // Adds the trailing slash that the success message puts before the package name, so "/tmp/x"
    // becomes "/tmp/x/".
    QString packageFolder() const { return m_dir.path() + QLatin1Char('/'); }

    void chooseFolder(const fs::path& path) {
        // The folder is picked by moving the directory list to the model index of the path, not by
        // typing into Edit1.
        auto* folders = qobject_cast<QFileSystemModel*>(w->DirectoryListBox1->model());
        w->DirectoryListBox1->setCurrentIndex(folders->index(QString::fromStdString(path)));
    }

    void chooseYear(const QString& year) {
        w->RadioButton7->click();
        w->ComboBox2->setCurrentText(year);
        // ComboBox2Change is called by hand after the text is set, so the year filter has been
        // applied before the test looks at the grid.
        m_out->ComboBox2Change();
    }

    // Counts whole selected rows, not cells.
    int selectedCount() const { return w->DBGrid1->selectionModel()->selectedRows().size(); }

    // Leaves only the grid's given rows selected.
    void selectRows(const std::vector<int>& rows) {
        QItemSelectionModel* selection = w->DBGrid1->selectionModel();
        // The selection is cleared first, so an empty list leaves nothing selected; the
        // no-selection test relies on this.
        selection->clearSelection();
        for (const int row : rows) {
            // Selecting column 0 with the Rows flag selects the whole row.
            selection->select(m_out->model().index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // Reads hvel.DBF back from disk and maps each ITEM_4 key to its export mark ITEM_SJDC. If a
    // key appears twice, the later row wins.
    std::map<std::string, std::string> marks() const {
        std::map<std::string, std::string> byKey;
        for (auto& row : testsupport::readRows(m_program.file("hvel.DBF"))) {
            byKey[row["ITEM_4"]] = row["ITEM_SJDC"];
        }
        return byKey;
    }

    // Lists only the top level of the export folder, so the tests can prove that nothing besides
    // the package was left there.
    std::set<std::string> folderNames() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // The texts of the message boxes in the order they were shown.
    QStringList boxTexts() const {
        QStringList texts;
        for (const auto& box : m_boxes.boxes) {
            texts << box.text;
        }
        return texts;
    }

    // value() gives an empty string past the last column, so index 2 of "a\tb" is "" rather than a
    // crash.
    static QString column(const QString& line, int index) {
        return line.split(QLatin1Char('\t')).value(index);
    }

    testsupport::ScriptedDialogs m_boxes;
    testsupport::FakeArchiver m_archiver;
    QTemporaryDir m_dir;
    TFormout* m_out = nullptr;
    Ui::TFormout* w = nullptr;
};

// The question that is asked when a package already sits in the folder. The overwrite test and the
// failed-pack test share it.
const QString kOverwrite = QStringLiteral(
    "该路径存在上报文件！选择“是”该文件将被覆盖；选择“否”放弃操作。如果需要保存现存文件，需要把"
    "该文件保存到到别的文件夹内，再执行该操作！");
const QString kChooseAll = QStringLiteral("请选择您要导出的项目，是否全部选择？");

// Opening waits for a range; it writes nothing: the export marks of an earlier opening stay
// until this opening's first export.
TEST_F(ExportTest, OpeningWaitsForARangeAndWritesNothing) {
    open();
    EXPECT_FALSE(w->RadioButton5->isChecked());
    EXPECT_FALSE(w->RadioButton7->isChecked());
    EXPECT_FALSE(DM->T_temp_out.active());
    EXPECT_EQ(m_out->model().rowCount(), 0);
    EXPECT_FALSE(w->Button2->isEnabled());
    // The mark "1" comes from the export data, and this opening leaves it as it is.
    EXPECT_EQ(marks().at("2025000001"), "1");
    EXPECT_EQ(w->Edit1->text(), m_dir.path());

    // The next showing starts in the folder chosen last.
    w->Button1->click();
    EXPECT_TRUE(w->Edit1->text().isEmpty());
    const std::string table = readBytes(m_program.file("hvel.DBF"));
    m_out->FormShow();
    EXPECT_EQ(w->Edit1->text(), m_dir.path());
    EXPECT_EQ(readBytes(m_program.file("hvel.DBF")), table);
}

// "年份" lists the first four characters of the keys, newest first, the first one chosen; an
// opening lists the years of the records entered since the one before.
TEST_F(ExportTest, YearsAreListedAsTheRecordsStandAtTheOpening) {
    open();
    w->RadioButton7->click();
    // The list runs in descending string order, so "abc0" comes first: 'a' sorts after '2'.
    EXPECT_EQ(items(w->ComboBox2), (QStringList{QStringLiteral("abc0"), QStringLiteral("2025"),
                                                QStringLiteral("2024")}));
    EXPECT_EQ(w->ComboBox2->currentIndex(), 0);

    w->Button1->click();
    // The record is inserted straight into the database while the dialog is closed, which proves
    // that each showing rebuilds the year list.
    DM->database().run("insert into hvel (item_4, item_cglb) values ('2026000001', '1')");
    m_out->FormShow();
    w->RadioButton7->click();
    EXPECT_EQ(items(w->ComboBox2), (QStringList{QStringLiteral("abc0"), QStringLiteral("2026"),
                                                QStringLiteral("2025"), QStringLiteral("2024")}));
}

TEST_F(ExportTest, RangesSelectTheirRecords) {
    open();
    chooseYear(QStringLiteral("2025"));
    EXPECT_FALSE(w->ComboBox2->isHidden());
    // Choosing a year is enough to enable the export button; right after opening it is disabled.
    EXPECT_TRUE(w->Button2->isEnabled());
    EXPECT_EQ(DM->T_temp_out.recordCount(), 2);
    EXPECT_EQ(selectedCount(), 2);
    EXPECT_EQ(w->Label1->text(), QStringLiteral("选择了2记录！"));

    selectRows({1});
    EXPECT_EQ(w->Label1->text(), QStringLiteral("选择了1记录！"));

    w->RadioButton5->click();
    EXPECT_TRUE(w->ComboBox2->isHidden());
    EXPECT_EQ(DM->T_temp_out.recordCount(), 4);
    EXPECT_EQ(selectedCount(), 4);
    EXPECT_EQ(w->Label1->text(), QStringLiteral("选择了4记录！"));
    // The tooltip appears only while "全部" is checked and is gone again once a year is chosen.
    EXPECT_EQ(w->RadioButton5->toolTip(), QStringLiteral("再次选择全部项目请双击"));
    w->RadioButton7->click();
    EXPECT_TRUE(w->RadioButton5->toolTip().isEmpty());
}

// While the package is made, the grid shows the records being exported, selected, and the
// count tells how many: "全部" and a choice within a year.
struct PackingCase {
    const char* name;
    const char* year;       // null for "全部"
    std::vector<int> rows;  // the rows chosen within the year
    // shown is the number of grid rows while packing; exported is the number of lines in HVEL.TXT.
    // In "OneOfAYear", both 2025 rows are shown but only row 1 is exported.
    int shown;
    int exported;
};

// Lets gtest print the case's name instead of the struct's raw bytes.
void PrintTo(const PackingCase& c, std::ostream* out) {
    *out << c.name;
}

class PackingTest : public ExportTest, public ::testing::WithParamInterface<PackingCase> {};

TEST_P(PackingTest, TheGridShowsWhatIsExported) {
    const PackingCase& c = GetParam();
    open();
    if (c.year == nullptr) {
        w->RadioButton5->click();
    } else {
        chooseYear(QString::fromUtf8(c.year));
        selectRows(c.rows);
    }
    QString label;
    int shown = 0;
    int selected = 0;
    // The state is captured while packing is under way, because afterwards the grid is reset to
    // the whole table with nothing selected.
    m_archiver.whilePacking = [&] {
        label = w->Label1->text();
        shown = m_out->model().rowCount();
        selected = selectedCount();
    };
    m_out->Button2Click();
    // ASSERT stops the test here, so the checks below only run when the exported count is right.
    ASSERT_EQ(m_archiver.lines["HVEL.TXT"].size(), c.exported);
    EXPECT_EQ(label, QStringLiteral("选择了%1记录！").arg(c.exported));
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(selected, c.exported);
}

INSTANTIATE_TEST_SUITE_P(Ranges, PackingTest,
                         ::testing::Values(PackingCase{"Every", nullptr, {}, 4, 4},
                                           PackingCase{"OneOfAYear", "2025", {1}, 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExportTest, AYearWithAQuoteFiltersByPrefix) {
    // The key "20'6000001" starts with "20'6", so the quote inside the year must still filter by
    // prefix and match exactly this record.
    append("hvel.DBF", {testsupport::record("20'6000001", "1")});
    open();
    chooseYear(QStringLiteral("20'6"));
    EXPECT_EQ(DM->T_temp_out.recordCount(), 1);
    EXPECT_EQ(selectedCount(), 1);
}

TEST_F(ExportTest, ExportPacksTheChosenRecordsAndSaysWhere) {
    open();
    chooseYear(QStringLiteral("2025"));
    selectRows({1});
    m_out->Button2Click();

    ASSERT_EQ(m_archiver.packCalls, 1);
    // Appending "" to the folder adds a trailing separator, so the archiver must be run in
    // "<folder>/".
    EXPECT_EQ(m_archiver.packedIn, folder() / "");
    const QStringList main = m_archiver.lines["HVEL.TXT"];
    ASSERT_EQ(main.size(), 1);
    // The text line's columns follow T_temp_out's field order, so the key is found at ITEM_4's
    // field index.
    EXPECT_EQ(column(main[0], DM->T_temp_out.fieldIndex("ITEM_4")), QStringLiteral("2025000002"));
    // One line of persons: the child rows of the single exported record.
    EXPECT_EQ(m_archiver.lines["CGWCR.TXT"].size(), 1);
    // Only the package remains in the folder; the text files it was made from are gone.
    EXPECT_EQ(folderNames(), std::set<std::string>{"dovaqy.arj"});
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("你已打包成功!文件在") + packageFolder() +
                                      QStringLiteral("dovaqy.arj")});
    // The exported record carries the export mark, and no other does.
    EXPECT_EQ(
        marks(),
        (std::map<std::string, std::string>{
            {"2025000001", "0"}, {"2025000002", "1"}, {"2024000001", ""}, {"abc0000001", ""}}));
    // The whole table is listed again, nothing chosen, the cursor back to normal.
    EXPECT_EQ(DM->T_temp_out.filter(), "");
    EXPECT_EQ(m_out->model().rowCount(), 4);
    EXPECT_EQ(selectedCount(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

struct OverwriteCase {
    const char* name;
    const char* existing;
    int answer;
};

void PrintTo(const OverwriteCase& c, std::ostream* out) {
    *out << c.name;
}

class OverwriteTest : public ExportTest, public ::testing::WithParamInterface<OverwriteCase> {};

// The second case's existing name is in upper case, and it still triggers the question. On Yes,
// only the lower-case "dovaqy.arj" remains.
TEST_P(OverwriteTest, AnExistingPackageIsReplacedOnlyOnYes) {
    const OverwriteCase& c = GetParam();
    open();
    std::ofstream(folder() / c.existing) << "old package";
    w->RadioButton5->click();
    m_boxes.answers = {c.answer};
    m_out->Button2Click();
    // ASSERT guards the boxes[0] accesses below.
    ASSERT_FALSE(m_boxes.boxes.empty());
    EXPECT_EQ(m_boxes.boxes[0].text, kOverwrite);
    EXPECT_EQ(m_boxes.boxes[0].title, QStringLiteral("提示信息"));
    EXPECT_EQ(m_boxes.boxes[0].icon, widgets::Icon::Information);
    EXPECT_EQ(m_boxes.boxes[0].buttons, widgets::Yes | widgets::No);
    if (c.answer == widgets::No) {
        EXPECT_EQ(m_archiver.packCalls, 0);
        EXPECT_EQ(readBytes(folder() / c.existing), "old package");
        EXPECT_EQ(folderNames(), std::set<std::string>{c.existing});
    } else {
        EXPECT_EQ(m_archiver.packCalls, 1);
        EXPECT_EQ(m_archiver.lines["HVEL.TXT"].size(), 4);
        EXPECT_EQ(folderNames(), std::set<std::string>{"dovaqy.arj"});
        // "packed" is the content that m_archiver writes, so the old package has been replaced.
        EXPECT_EQ(readBytes(folder() / "dovaqy.arj"), "packed");
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, OverwriteTest,
                         ::testing::Values(OverwriteCase{"NoKeepsIt", "dovaqy.arj", widgets::No},
                                           OverwriteCase{"YesReplacesIt", "DOVAQY.ARJ",
                                                         widgets::Yes}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExportTest, NoSelectionAsksToExportEveryRecord) {
    open();
    chooseYear(QStringLiteral("2025"));
    // Nothing is selected in the 2025 range, which triggers the question about choosing every
    // record.
    selectRows({});
    m_boxes.answers = {widgets::No};
    m_out->Button2Click();
    EXPECT_EQ(boxTexts(), QStringList{kChooseAll});
    EXPECT_EQ(m_archiver.packCalls, 0);
    EXPECT_TRUE(folderNames().empty());

    // Yes exports every record, the year filter cleared.
    m_boxes.answers = {widgets::Yes};
    // On Yes, all four records from every year are exported, not just the two of 2025.
    m_out->Button2Click();
    ASSERT_EQ(m_archiver.packCalls, 1);
    const QStringList main = m_archiver.lines["HVEL.TXT"];
    ASSERT_EQ(main.size(), 4);
    // The last two fields go out unchanged.
    const int fields = DM->T_temp_out.fieldCount();
    EXPECT_EQ(column(main[1], fields - 1), QStringLiteral("x"));
    // A line has exactly as many tab-separated columns as the table has fields, so an extra or
    // missing trailing column would fail here.
    EXPECT_EQ(main[1].split(QLatin1Char('\t')).size(), fields);
    // After exporting everything, every record carries the mark "1".
    for (const auto& [key, mark] : marks()) {
        EXPECT_EQ(mark, "1") << key;
    }
}

TEST_F(ExportTest, AFailedPackKeepsTheOldPackageAndSetsNoMark) {
    open();
    std::ofstream(folder() / "dovaqy.arj") << "old package";
    const auto marksBefore = marks();
    w->RadioButton5->click();
    m_archiver.error = "arj: the package could not be made";
    m_boxes.answers = {widgets::Yes};
    // The archiver error surfaces as an ArchiverError thrown out of Button2Click. The checks after
    // it show that the old package, the marks and the cursor are all as they were before.
    EXPECT_THROW(m_out->Button2Click(), exchange::ArchiverError);
    EXPECT_EQ(readBytes(folder() / "dovaqy.arj"), "old package");
    EXPECT_EQ(marks(), marksBefore);
    EXPECT_EQ(boxTexts(), QStringList{kOverwrite});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Closing removes the record and child files left behind.
    w->Button1->click();
    // UNIT.TXT and EXPERT.TXT are still in the folder after closing; only the record and child
    // files are removed.
    EXPECT_EQ(folderNames(), (std::set<std::string>{"dovaqy.arj", "UNIT.TXT", "EXPERT.TXT"}));
}

// Leaving by "退出" or by Escape.
class LeaveTest : public ExportTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LeaveTest, ReopensTheWholeTableAndRefreshesTheMainWindow) {
    open();
    chooseYear(QStringLiteral("2024"));
    // Qryhvel is closed first, so its active state at the end proves that leaving reopened it.
    DM->Qryhvel.close();
    if (GetParam()) {
        m_out->reject();
    } else {
        w->Button1->click();
    }
    EXPECT_TRUE(DM->T_temp_out.active());
    EXPECT_EQ(DM->T_temp_out.filter(), "");
    EXPECT_EQ(DM->T_temp_out.recordCount(), 4);
    EXPECT_TRUE(w->Edit1->text().isEmpty());
    EXPECT_TRUE(DM->Qryhvel.active());
    // Both ways of leaving end with Accepted, Escape included.
    EXPECT_EQ(m_out->result(), QDialog::Accepted);
}

// false leaves by the button, true by reject(), as Escape does.
INSTANTIATE_TEST_SUITE_P(Ways, LeaveTest, ::testing::Values(false, true), [](const auto& info) {
    return std::string(info.param ? "Escape" : "Button");
});

TEST_F(ExportTest, TheMainWindowsExportButtonShowsTheDialog) {
    open();
    // onExec runs when the dialog is executed, and clicking the exit button inside it lets exec
    // return.
    m_boxes.onExec = [this](QDialog& dialog) {
        EXPECT_EQ(&dialog, m_out);
        w->Button1->click();
    };
    m_form->BitBtn2Click();
    ASSERT_EQ(m_boxes.shown.size(), 2u);  // once by open(), once by the button
    EXPECT_TRUE(DM->T_temp_out.active());
}

TEST_F(ExportTest, TheDriveListPointsTheExportAtAFilesystemRoot) {
    open();
    const int root = w->DriveComboBox1->findText(QStringLiteral("/"));
    if (root < 0) {
        // The test is skipped when "/" is not among the listed volumes.
        GTEST_SKIP() << "no filesystem root among the mounted volumes";
    }
    w->DriveComboBox1->setCurrentIndex(root);
    m_out->DriveComboBox1Change();
    EXPECT_EQ(w->Edit1->text(), QStringLiteral("/"));
}

TEST(ExportFolderTest, FolderTextsAndPackageFolders) {
    struct Case {
        const char* path;
        const char* shown;
        const char* package;
    };
    for (const Case& c : {Case{"/tmp/out", "/tmp/out", "/tmp/out/"},
                          Case{"/tmp/out/", "/tmp/out", "/tmp/out/"}, Case{"/", "/", "/"}}) {
        SCOPED_TRACE(c.path);
        // FolderText drops a trailing slash except on the root, and PackageFolder adds one. For
        // example, "/tmp/out/" shows as "/tmp/out" and packs into "/tmp/out/", while "/" stays
        // "/".
        const QString shown = TFormout::FolderText(QString::fromLatin1(c.path));
        EXPECT_EQ(shown, QString::fromLatin1(c.shown));
        EXPECT_EQ(TFormout::PackageFolder(shown), QString::fromLatin1(c.package));
    }
    // PackageFolder also trims the surrounding spaces before adding the slash.
    EXPECT_EQ(TFormout::PackageFolder(QStringLiteral("  /tmp/out  ")), QStringLiteral("/tmp/out/"));
}

// Once with Debian's arj: the package holds the seven files as written.
TEST_F(ExportTest, DebiansArjPacksTheSevenFiles) {
    open();
    // After install(nullptr), the export no longer goes through m_archiver.
    exchange::Archiver::install(nullptr);
    w->RadioButton5->click();
    m_out->Button2Click();
    EXPECT_EQ(folderNames(), std::set<std::string>{"dovaqy.arj"});
    // The single box is the success message; no overwrite question was asked, since the folder was
    // empty.
    ASSERT_EQ(m_boxes.boxes.size(), 1u);

    QTemporaryDir unpacked;
    const fs::path in(unpacked.path().toStdString());
    exchange::ArjArchiver().extract(folder() / "dovaqy.arj", in, kPackageFiles);
    for (const std::string& file : kPackageFiles) {
        EXPECT_TRUE(fs::exists(in / file)) << file;
    }
    EXPECT_EQ(testsupport::fileLines(in / "HVEL.TXT").size(), 4);
    // Four records give four lines both in HVEL.TXT and in CGWCR.TXT.
    EXPECT_EQ(testsupport::fileLines(in / "CGWCR.TXT").size(), 4);
}

}  // namespace
