// The code-table window: each button runs the update of its table and tells how it ended, also
// after prints, documents and pages have used the tables. The update itself is tested without
// windows (core/codetables_test.cpp).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#include "CodeLists.h"
#include "CodeManage.h"
#include "DocumentTable.h"
#include "ExchangeTextFile.h"
#include "FakeArchiver.h"
#include "MainWindowFixture.h"
#include "PrintState.h"
#include "QtPrinters.h"
#include "RegistrationDocuments.h"
#include "ScriptedDialogs.h"
#include "SqlText.h"
#include "TableRows.h"
#include "UnitPage1.h"
#include "Unitpage3.h"
#include "Unittree.h"
#include "ui_CodeManage.h"
#include "ui_Unitpage3.h"

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// One code table as the window handles it: the button that updates it from a package, the button
// that copies a table file in, the shared dataset, the edit that shows the chosen path, the
// table's exchange description, and a sample row with its field list for building a table file.
struct Target {
    const char* name;
    std::function<void(TFcodeManage&)> packageClick;
    std::function<void(TFcodeManage&)> fileClick;
    std::function<store::Table&()> table;
    std::function<QLineEdit*(TFcodeManage&)> edit;
    const exchange::CodeTable* code;
    // Text of the box expected after the file button succeeds.
    const char* copiedMessage;
    const char* line;  // one row of the table, as its text file and its table file hold it
    // Header for store::parseTableText: tab-separated field names, each with type C and its width;
    // it must give as many columns as line has.
    const char* fields;
};

void PrintTo(const Target& t, std::ostream* os) {
    *os << t.name;
}

// Each line has exactly as many tab-separated values as its fields, three for the first three
// tables and two for Lsbw.
const Target kTargets[] = {
    {"Dfjhzdxx", &TFcodeManage::Button4Click, &TFcodeManage::Button2Click,
     []() -> store::Table& { return DM->TblDFJHZDXX; },
     [](TFcodeManage& f) { return f.form()->Edit1; }, &exchange::kDfjhzdxx,
     "更新“课题来源”下级菜单成功!", "01\t01\tx", "item_126 C(2)\titem_41_ C(2)\txxmc C(60)"},
    {"Ztflh", &TFcodeManage::Button6Click, &TFcodeManage::Button7Click,
     []() -> store::Table& { return DM->Tztflh2; }, [](TFcodeManage& f) { return f.form()->Edit3; },
     &exchange::kZtflh, "更新“中图分类号”菜单成功!", "1\tA\tx", "jb C(1)\txxdm C(12)\txxmc C(100)"},
    {"Xkfl", &TFcodeManage::Button8Click, &TFcodeManage::Button9Click,
     []() -> store::Table& { return DM->Txkfl2; }, [](TFcodeManage& f) { return f.form()->Edit4; },
     &exchange::kXkfl, "更新“学科分类”菜单成功!", "1\t110\tx", "jb C(1)\txxdm C(10)\txxmc C(60)"},
    {"Lsbw", &TFcodeManage::Button10Click, &TFcodeManage::Button11Click,
     []() -> store::Table& { return DM->tblLsbw; }, [](TFcodeManage& f) { return f.form()->Edit5; },
     &exchange::kLsbw, "更新“隶属部委”菜单成功!", "001\tx", "Bwdm C(3)\tBwmc C(60)"},
};

// open starts the main window with the given records, takes the code window from FcodeManage, and
// points the fake archiver at an empty contents folder inside the temporary directory, where the
// tests put what an extraction yields.
class CodeManageTest : public testsupport::MainWindowTest {
protected:
    void SetUp() override { open({}); }
    void open(const std::vector<testsupport::Row>& records) {
        start(records);
        m_window = FcodeManage;
        m_archiver.contents = folder() / "contents";
        fs::create_directories(m_archiver.contents);
    }
    void TearDown() override {
        m_window = nullptr;
        MainWindowTest::TearDown();
    }

    fs::path folder() const { return fs::path(m_dir.path().toStdString()); }
    QStringList boxTexts() const {
        QStringList texts;
        for (const auto& box : m_boxes.boxes) {
            texts << box.text;
        }
        return texts;
    }
    // Queues a path for the next file chooser; each button click takes one queued name.
    void choose(const fs::path& path) {
        m_boxes.fileNames.push_back(QString::fromStdString(path.string()));
    }

    QTemporaryDir m_dir;
    testsupport::ScriptedDialogs m_boxes;
    testsupport::FakeArchiver m_archiver;
    TFcodeManage* m_window = nullptr;
};

class CodeManageTargets : public CodeManageTest, public ::testing::WithParamInterface<Target> {};

TEST_P(CodeManageTargets, EachButtonUpdatesItsTableAndSaysSo) {
    const Target& t = GetParam();
    // The package's text file as the fake archiver hands it over, one row ending in CRLF.
    std::ofstream(m_archiver.contents / t.code->textFile) << t.line << "\r\n";
    // A longer name with the package's ending is accepted.
    const fs::path package = folder() / (std::string("new") + t.code->packageName);
    choose(package);
    t.packageClick(*m_window);
    EXPECT_EQ(t.edit(*m_window)->text().toStdString(), package.string());
    EXPECT_EQ(testsupport::datasetRows(t.table()).size(), 1u);

    const fs::path file = folder() / t.code->tableFile;
    // Two copies of the row go into the table file; after the package already loaded one row, a
    // count of 2 rather than 3 shows the file route replaces the rows instead of adding to them.
    store::writeTable(
        store::parseTableText(std::string(t.fields) + "\n" + t.line + "\n" + t.line + "\n",
                              "replacement"),
        file.string());
    choose(file);
    t.fileClick(*m_window);
    // The first box comes from the package button, the second from the file button.
    EXPECT_EQ(boxTexts(),
              (QStringList{QStringLiteral("导入更新成功！"), QString::fromUtf8(t.copiedMessage)}));
    ASSERT_TRUE(t.table().active());
    EXPECT_EQ(testsupport::datasetRows(t.table()).size(), 2u);
}

TEST_P(CodeManageTargets, WrongNamesChangeNothing) {
    const Target& t = GetParam();
    const Rows before = testsupport::datasetRows(t.table());
    // Taken in order: the .ARJ name by the package button, the .DBF name by the file button.
    m_boxes.fileNames = {QStringLiteral("/tmp/OTHER.ARJ"), QStringLiteral("/tmp/OTHER.DBF")};
    t.packageClick(*m_window);
    t.fileClick(*m_window);
    const QString file = QString::fromUtf8(t.code->tableFile);
    EXPECT_EQ(boxTexts(),
              (QStringList{QStringLiteral("请选择正确导入包,名字是") +
                               QString::fromUtf8(t.code->packageName) + QStringLiteral("!"),
                           QStringLiteral("请选择正确的文件（") + file + QStringLiteral("）！")}));
    // Both buttons title their box the same; only the first is checked.
    EXPECT_EQ(m_boxes.boxes.front().title, QStringLiteral("请注意！"));
    EXPECT_TRUE(m_archiver.extracted.empty());
    ASSERT_TRUE(t.table().active());
    EXPECT_EQ(testsupport::datasetRows(t.table()), before);
}

INSTANTIATE_TEST_SUITE_P(Tables, CodeManageTargets, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing is queued, so both choosers give no path; the edit is expected to be emptied and no box
// to appear.
TEST_F(CodeManageTest, CancelledChoicesChangeNothing) {
    const Rows before = testsupport::datasetRows(DM->TblDFJHZDXX);
    m_window->form()->Edit1->setText(QStringLiteral("old"));
    m_window->Button4Click();
    m_window->Button2Click();
    EXPECT_EQ(m_window->form()->Edit1->text(), QString());
    EXPECT_TRUE(m_boxes.boxes.empty());
    ASSERT_TRUE(DM->TblDFJHZDXX.active());
    EXPECT_EQ(testsupport::datasetRows(DM->TblDFJHZDXX), before);
}

// How a package that cannot replace the rows is told.
TEST_F(CodeManageTest, PackageFailuresAreTold) {
    // error is what the fake archiver reports, empty for a good extraction; file and bytes, when
    // not null, are what the extraction leaves; box is the one expected message.
    struct Case {
        const char* name;
        const char* error;
        const char* file;
        const char* bytes;
        QString box;
    };
    // In Refused the row "01\t01" has two columns against the table's three, so the message counts
    // 1 record.
    const Case cases[] = {
        {"ArchiverFails", "解压“DFJHXX.ARJ”失败（arj的退出状态为7）。", nullptr, nullptr,
         QStringLiteral("解压“DFJHXX.ARJ”失败（arj的退出状态为7）。")},
        {"NoTextFile", "", "OTHER.TXT", "x", QStringLiteral("导入包中没有“DFJHXX.TXT”！")},
        {"Refused", "", "DFJHXX.TXT", "01\t01\r\n",
         QStringLiteral("文件的格式不正确\n“DFJHXX.TXT”中有1条记录的列数不是代码表的3列。\n"
                        "代码表没有改动。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.boxes.clear();
        // Emptied for every case so a file from an earlier case cannot satisfy a later one.
        fs::remove_all(m_archiver.contents);
        fs::create_directories(m_archiver.contents);
        if (c.file != nullptr) {
            std::ofstream(m_archiver.contents / c.file) << c.bytes;
        }
        // Set every time, so an empty error clears the previous case's failure.
        m_archiver.error = c.error;
        choose(folder() / "DFJHXX.ARJ");
        m_window->Button4Click();
        EXPECT_EQ(boxTexts(), QStringList{c.box});
    }
}

// BitBtn3 on the main window shows the code window through the scripted dialogs; its Button3 hides
// it again.
TEST_F(CodeManageTest, MainWindowButtonShowsTheWindow) {
    m_form->BitBtn3Click();
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown.front(), m_window);
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("代码管理"));
    m_window->Button3Click();
    EXPECT_FALSE(m_window->isVisible());
}

// ---- in an installation that has been used ----------------------------------------------
// Whatever a print, a document or a page did on the shared tables before, an update from a
// package leaves exactly the package's rows, and the lists that offer the codes show each of
// them once.

// A record whose codes reach every code table: ministry 301, province 11, the project sources
// 01 and 03 with plan 01, library class A1 and discipline 11011.
const testsupport::Row kRecord = {
    {"ITEM_3", "稀土永磁电机"}, {"ITEM_63", "301"},        {"ITEM_64", "11"},
    {"ITEM_126", "01;03;"},     {"ITEM_140", "2"},         {"ITEM_41_1", "01"},
    {"ITEM_12", "A1"},          {"ITEM_15", "11011"},      {"ITEM_15_1", "110"},
    {"ITEM_12_1", "A2"},        {"ITEM_121", "2004-03-10"}};

// Declared ahead because Before's action takes a LivedInTest before the class is defined.
class LivedInTest;

// What the user did before the update, with the lookups and filters it brings on the tables.
struct Before {
    const char* name;
    std::function<void(LivedInTest&, const Target&)> act;
};

void PrintTo(const Before& before, std::ostream* os) {
    *os << before.name;
}

// Runs every target with every earlier use, 4 × 5 = 20 tests, each on a main window holding
// kRecord.
class LivedInTest : public CodeManageTest,
                    public ::testing::WithParamInterface<std::tuple<Target, Before>> {
protected:
    void SetUp() override { open({testsupport::record("2004000001", "1", kRecord)}); }

    // The rows of t's package: every row of the delivered table under a new name.
    static Rows packageRows(const Target& t) {
        // The rows are read back from the installed table file and the last column, the name, gets
        // a suffix, so after the update the codes stay and each name shows whether the new row or
        // the old one is present.
        Rows rows = testsupport::readRowTexts(
            DM->database().tablePath(fs::path(t.code->tableFile).stem().string()));
        for (auto& row : rows) {
            row.back() += "（新）";
        }
        return rows;
    }

    // Every column but the last goes through column, and lastColumn closes the row.
    void writePackage(const Target& t, const Rows& rows) {
        exchange::ExchangeTextWriter file((m_archiver.contents / t.code->textFile).string());
        for (const auto& row : rows) {
            for (size_t i = 0; i + 1 < row.size(); ++i) {
                file.column(row[i]);
            }
            file.lastColumn(row.back());
        }
        file.close();
    }

    // How many entries the list that offers t's codes shows.
    int listed(const Target& t) {
        // Counts as each list is filled: the ministries combo, the plans combo for each source, or
        // the class tree for the other two tables.
        store::Table& rows = t.table();
        if (&rows == &DM->tblLsbw) {
            QComboBox ministries;
            widgets::FillPairList(rows, &ministries, QStringLiteral("Bwdm"), QStringLiteral("Bwmc"),
                                  true);
            return ministries.count();
        }
        // Only sources 02, 03 and 05 are filled, the same set rowsOfSources counts.
        if (&rows == &DM->TblDFJHZDXX) {
            TFpage3& page = *Fpage3;
            QLabel label;
            QComboBox plans;
            int count = 0;
            for (const char* source : {"02", "03", "05"}) {
                page.GetItem41List(rows, QString::fromLatin1(source), true, &label, &plans);
                count += plans.count();
            }
            return count;
        }
        // The tree picker, as the first page opens it.
        DM->Table1.close();
        DM->Table1.setTableName(rows.tableName());
        QTreeWidget tree;
        TFormTree::LoadClassTree(DM->Table1, &tree);
        int count = 0;
        for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it) {
            ++count;
        }
        return count - 1;  // the root "详细分类"
    }
};

// Rows whose first column is 02, 03 or 05; for first columns 01, 02 and 03 the count is 2.
int rowsOfSources(const Rows& rows) {
    int count = 0;
    for (const auto& row : rows) {
        count += row[0] == "02" || row[0] == "03" || row[0] == "05" ? 1 : 0;
    }
    return count;
}

const Before kBefores[] = {
    {"PrintingPage7",
     [](LivedInTest&, const Target&) {
         // The print preparation for page 7 runs its lookups on the shared tables.
         print::PrintState(*DM).prepare(QStringLiteral("TyyPrint07"));
     }},
    {"TheWordRegistrationForm",
     [](LivedInTest&, const Target&) {
         const documents::ExportContext context(*DM);
         for (const documents::DocumentTable& document :
              documents::registrationDocuments(documents::Family::yy)) {
             documents::fillsOf(document, context);
         }
     }},
    {"OpeningPage01", [](LivedInTest&, const Target&) { Fpage1->loadRecord(DM->Qryhvel); }},
    {"OpeningPage03",
     [](LivedInTest&, const Target&) {
         TFpage3& page = *Fpage3;
         page.loadRecord(DM->Qryhvel);
         page.FormShow();
         // Ticks source 05 on page 3, which fills its plans list from the shared plans table.
         page.form()->cb_126_05->click();
     }},
    // Any window that filters the shared table and leaves it so.
    {"AFilterLeftOnTheTable",
     [](LivedInTest&, const Target& t) {
         store::Table& rows = t.table();
         // Field 0 is used when the first code column has a name, else field 1; the filter keeps
         // only rows equal to the first row's value, and the test then expects every package row
         // in the dataset.
         const std::string key = rows.fieldDef(t.code->columns.front().name ? 0 : 1).name;
         rows.first();
         SetDataSetFilter(rows,
                          QString::fromStdString(key + "='" + rows.field(key).asText() + "'"));
     }},
};

TEST_P(LivedInTest, AnUpdateLeavesExactlyThePackagesRows) {
    const auto& [t, before] = GetParam();
    before.act(*this, t);
    const Rows package = packageRows(t);
    // More than one row, so a filter that leaves a single row visible would show up as a mismatch.
    ASSERT_GT(package.size(), 1u);
    writePackage(t, package);
    choose(folder() / t.code->packageName);
    t.packageClick(*m_window);
    ASSERT_EQ(m_boxes.boxes.size(), 1u);
    EXPECT_EQ(m_boxes.boxes.front().text, QStringLiteral("导入更新成功！"));
    EXPECT_EQ(testsupport::readRowTexts(
                  DM->database().tablePath(fs::path(t.code->tableFile).stem().string())),
              package);
    EXPECT_EQ(testsupport::datasetRows(t.table()), package);
    // The plans lists count only rows of the three sources; every other list must count each
    // package row once.
    EXPECT_EQ(listed(t), &t.table() == &DM->TblDFJHZDXX ? rowsOfSources(package)
                                                        : static_cast<int>(package.size()));
}

INSTANTIATE_TEST_SUITE_P(Updates, LivedInTest,
                         ::testing::Combine(::testing::ValuesIn(kTargets),
                                            ::testing::ValuesIn(kBefores)),
                         [](const auto& info) {
                             // Names read like "DfjhzdxxAfterPrintingPage7".
                             return std::string(std::get<0>(info.param).name) + "After" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
