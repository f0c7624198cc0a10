// The code-table update in an installation that has been used: whatever a print, a document or
// a page did on the shared tables before, an update from a package leaves exactly the package's
// rows, and the lists that offer the codes show each of them once.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <tuple>

#include "CodeLists.h"
#include "CodeManage.h"
#include "Dialogs.h"
#include "DocumentTable.h"
#include "ExchangeTextFile.h"
#include "FakeArchiver.h"
#include "MainWindowFixture.h"
#include "PrintState.h"
#include "QtPrinters.h"
#include "RegistrationDocuments.h"
#include "SqlText.h"
#include "TableRows.h"
#include "UnitPage1.h"
#include "Unitpage3.h"
#include "ui_Unit1.h"
#include "ui_Unitpage3.h"

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// A record whose codes reach every code table: ministry 301, province 11, the project sources
// 01 and 03 with plan 01, library class A1 and discipline 11011.
const testsupport::Row kRecord = {
    {"ITEM_3", "稀土永磁电机"}, {"ITEM_63", "301"},        {"ITEM_64", "11"},
    {"ITEM_126", "01;03;"},     {"ITEM_140", "2"},         {"ITEM_41_1", "01"},
    {"ITEM_12", "A1"},          {"ITEM_15", "11011"},      {"ITEM_15_1", "110"},
    {"ITEM_12_1", "A2"},        {"ITEM_121", "2004-03-10"}};

class LivedInTest;

// One of the four code tables with the button that updates it from its package.
struct Table {
    const char* name;
    void (TFcodeManage::*packageClick)();
    std::function<store::Table&()> table;
    const exchange::CodeTable* code;
};

const Table kTables[] = {
    {"Ministries", &TFcodeManage::Button10Click, []() -> store::Table& { return DM->tblLsbw; },
     &exchange::kLsbw},
    {"ProjectPlans", &TFcodeManage::Button4Click, []() -> store::Table& { return DM->TblDFJHZDXX; },
     &exchange::kDfjhzdxx},
    {"LibraryClasses", &TFcodeManage::Button6Click, []() -> store::Table& { return DM->Tztflh2; },
     &exchange::kZtflh},
    {"Disciplines", &TFcodeManage::Button8Click, []() -> store::Table& { return DM->Txkfl2; },
     &exchange::kXkfl},
};

// What the user did before the update, with the lookups and filters it brings on the tables.
struct Before {
    const char* name;
    std::function<void(LivedInTest&, const Table&)> act;
};

void PrintTo(const Table& table, std::ostream* os) {
    *os << table.name;
}

void PrintTo(const Before& before, std::ostream* os) {
    *os << before.name;
}

class LivedInTest : public testsupport::MainWindowTest,
                    public ::testing::WithParamInterface<std::tuple<Table, Before>> {
public:
    TMainForm& mainWindow() { return *m_form; }
    TFormTree& picker() { return *m_tree; }

protected:
    void SetUp() override {
        start({testsupport::record("2004000001", "1", kRecord)});
        m_window = std::make_unique<TFcodeManage>(*DM, m_form.get());
        FcodeManage = m_window.get();
        m_archiver.contents = folder() / "contents";
        fs::create_directories(m_archiver.contents);
    }
    void TearDown() override {
        FcodeManage = nullptr;
        Fpage1 = nullptr;
        Fpage3 = nullptr;
        m_window.reset();
        MainWindowTest::TearDown();
    }

    fs::path folder() const { return fs::path(m_dir.path().toStdString()); }

    // The rows of table's package: every row of the delivered table under a new name.
    static Rows packageRows(const Table& table) {
        Rows rows = testsupport::readRowTexts(
            DM->database().tablePath(fs::path(table.code->tableFile).stem().string()));
        for (auto& row : rows) {
            row.back() += "（新）";
        }
        return rows;
    }

    void writePackage(const Table& table, const Rows& rows) {
        exchange::ExchangeTextWriter file((m_archiver.contents / table.code->textFile).string());
        for (const auto& row : rows) {
            for (size_t i = 0; i + 1 < row.size(); ++i) {
                file.column(row[i]);
            }
            file.lastColumn(row.back());
        }
        file.close();
    }

    // How many entries the list that offers the table's codes shows.
    int listed(const Table& table) {
        store::Table& rows = table.table();
        if (&rows == &DM->tblLsbw) {
            QComboBox ministries;
            widgets::FillPairList(rows, &ministries, QStringLiteral("Bwdm"), QStringLiteral("Bwmc"),
                                  true);
            return ministries.count();
        }
        if (&rows == &DM->TblDFJHZDXX) {
            TFpage3 page(*m_form);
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

    QTemporaryDir m_dir;
    widgets::ScriptedDialogs m_boxes;
    testsupport::FakeArchiver m_archiver;
    std::unique_ptr<TFcodeManage> m_window;
};

int rowsOfSources(const Rows& rows) {
    int count = 0;
    for (const auto& row : rows) {
        count += row[0] == "02" || row[0] == "03" || row[0] == "05" ? 1 : 0;
    }
    return count;
}

const Before kBefores[] = {
    {"PrintingPage7",
     [](LivedInTest&, const Table&) {
         print::PrintState(*DM).prepare(QStringLiteral("TyyPrint07"));
     }},
    {"TheWordRegistrationForm",
     [](LivedInTest&, const Table&) {
         const documents::ExportContext context(*DM);
         for (const documents::DocumentTable& document :
              documents::registrationDocuments(documents::Family::yy)) {
             documents::fillsOf(document, context);
         }
     }},
    {"OpeningPage01",
     [](LivedInTest& test, const Table&) {
         TFpage1 page(test.mainWindow(), test.picker());
         page.loadRecord(DM->Qryhvel);
     }},
    {"OpeningPage03",
     [](LivedInTest& test, const Table&) {
         TFpage3 page(test.mainWindow());
         page.loadRecord(DM->Qryhvel);
         page.FormShow();
         page.form()->cb_126_05->click();
     }},
    // Any window that filters the shared table and leaves it so.
    {"AFilterLeftOnTheTable",
     [](LivedInTest&, const Table& table) {
         store::Table& rows = table.table();
         const std::string key = rows.fieldDef(table.code->columns.front().name ? 0 : 1).name;
         rows.first();
         SetDataSetFilter(rows,
                          QString::fromStdString(key + "='" + rows.field(key).asText() + "'"));
     }},
};

TEST_P(LivedInTest, AnUpdateLeavesExactlyThePackagesRows) {
    const auto& [table, before] = GetParam();
    before.act(*this, table);
    const Rows package = packageRows(table);
    ASSERT_GT(package.size(), 1u);
    writePackage(table, package);
    m_boxes.fileNames.push_back(
        QString::fromStdString((folder() / table.code->packageName).string()));
    (m_window.get()->*table.packageClick)();
    ASSERT_EQ(m_boxes.boxes.size(), 1u);
    EXPECT_EQ(m_boxes.boxes.front().text, QStringLiteral("导入更新成功！"));
    EXPECT_EQ(testsupport::readRowTexts(
                  DM->database().tablePath(fs::path(table.code->tableFile).stem().string())),
              package);
    EXPECT_EQ(testsupport::datasetRows(table.table()), package);
    EXPECT_EQ(listed(table), &table.table() == &DM->TblDFJHZDXX ? rowsOfSources(package)
                                                                : static_cast<int>(package.size()));
}

INSTANTIATE_TEST_SUITE_P(Updates, LivedInTest,
                         ::testing::Combine(::testing::ValuesIn(kTables),
                                            ::testing::ValuesIn(kBefores)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "After" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
