#include "PackageExport.h"

#include <algorithm>
#include <optional>

#include "Archiver.h"
#include "Database.h"
#include "Dataset.h"
#include "ExchangeTables.h"
#include "ExchangeTextFile.h"
#include "RecordRows.h"
#include "RowsUnit.h"
#include "SqlText.h"
#include "Text.h"
#include "UnitDM.h"

namespace exchange {

namespace fs = std::filesystem;

const char* const PackageExport::PackageName = "dovaqy.arj";

namespace {

// The packaged files after the main table: the four child tables.
constexpr int kFirstChild = 1;
constexpr int kChildCount = 4;
// The files of the main table and the child tables, which a failed export may leave behind.
constexpr int kLeftoverCount = 5;

// The package that the user agreed to replace, kept aside while the new one is made and put
// back when it fails, so that a failed export never costs the user the old package.
class OldPackage {
public:
    explicit OldPackage(fs::path package)
        : m_package(std::move(package)),
          m_aside(m_package.parent_path() / ("." + m_package.filename().string() + ".old")) {
        moveFile(m_package, m_aside);
    }
    ~OldPackage() {
        if (!m_aside.empty()) {
            std::error_code error;
            fs::rename(m_aside, m_package, error);
        }
    }
    OldPackage(const OldPackage&) = delete;
    OldPackage& operator=(const OldPackage&) = delete;

    void drop() {
        removeFile(m_aside);
        m_aside.clear();
    }

private:
    fs::path m_package;
    fs::path m_aside;
};

// Suspends a dataset's observers for a bulk loop and puts its cursor back afterwards, so the
// windows that share the dataset find their row where they left it.
class QuietRows {
public:
    explicit QuietRows(store::Dataset& rows) : m_rows(rows) {
        if (m_rows.active() && m_rows.recordCount() > 0) {
            m_mark = m_rows.bookmark();
        }
        m_rows.disableControls();
    }
    ~QuietRows() {
        if (m_mark && m_rows.active() && m_rows.state() == store::Dataset::State::Browse) {
            m_rows.gotoBookmark(*m_mark);  // false when the row is gone
        }
        m_rows.enableControls();
    }
    QuietRows(const QuietRows&) = delete;
    QuietRows& operator=(const QuietRows&) = delete;

private:
    store::Dataset& m_rows;
    std::optional<store::Dataset::Bookmark> m_mark;
};

// Runs body over records as one unit of writes: all of its changes or none.
template <typename Body>
void inOneUnit(store::Table& records, Body body) {
    const QuietRows quiet(records);
    RowsUnit(records.database()).touching(records).run(body);
}

// Sets the export mark of the current record.
void setExportMark(store::Table& records) {
    if (records.field("ITEM_SJDC").asText() != "1") {
        records.edit();
        records.field("ITEM_SJDC").set(store::Value("1"));
        records.post();
    }
}

// busy(true) while it lives, busy(false) when it goes, however the export ends.
class Busy {
public:
    explicit Busy(ExportQuestions& questions) : m_questions(questions) { m_questions.busy(true); }
    ~Busy() { m_questions.busy(false); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    ExportQuestions& m_questions;
};

}  // namespace

PackageExport::PackageExport(TDM& dm) : m_dm(dm) {}

void PackageExport::reset() {
    m_marksCleared = false;
    m_folder.clear();
}

std::vector<RecordKey> PackageExport::writeMainFile(const fs::path& path,
                                                    const std::vector<int>& rows) {
    store::Table& main = m_dm.T_temp_out;
    const int fields = main.fieldCount();
    const int mark = main.fieldIndex("ITEM_SJDC");
    const auto field = [&main](int row, int index) {
        return ExchangeText(main.valueAt(row, index));
    };
    const auto trimmed = [&main](int row, const char* name) {
        return std::string(
            store::text::trimBlanks(main.valueAt(row, main.fieldIndex(name)).asText()));
    };
    ExchangeTextWriter file(path.string());
    std::vector<RecordKey> written;
    for (const int row : rows) {
        written.push_back({trimmed(row, "ITEM_4"), trimmed(row, "ITEM_DQDM")});
        for (int i = 0; i <= fields - 4; ++i) {
            file.column(i == mark ? std::string("0") : field(row, i));
        }
        file.column({});
        file.raw(field(row, fields - 2));
        file.raw("\t");
        file.lastColumn(field(row, fields - 1));
    }
    file.close();
    return written;
}

// Every row of the unit and the expert table is read through a statement of its own: the
// filter that a window left on the data module's dataset (the unit page's on the experts of
// one unit) does not narrow the package.
void PackageExport::writeUnitFile(const fs::path& path) {
    const store::ResultSet units = m_dm.database().run("select * from unit order by rowid", {},
                                                       store::Database::Access::ReadOnly);
    ExchangeTextWriter file(path.string());
    for (const std::vector<store::Value>& unit : units.rows) {
        for (size_t i = 0; i + 1 < unit.size(); ++i) {
            file.column(ExchangeText(unit[i]));
        }
        file.lastColumn("\"" + (unit.empty() ? std::string() : ExchangeText(unit.back())) + "\"");
    }
    file.close();
}

void PackageExport::writeExpertFile(const fs::path& path) {
    const store::ResultSet experts = m_dm.database().run(
        "select unitcode, item_187, item_180, item_181, item_182, item_186, item_124_1 "
        "from unitexpert order by rowid",
        {}, store::Database::Access::ReadOnly);
    ExchangeTextWriter file(path.string());
    for (const std::vector<store::Value>& expert : experts.rows) {
        for (size_t i = 0; i + 1 < expert.size(); ++i) {
            file.column(ExchangeText(expert[i]));
        }
        file.lastColumn(ExchangeText(expert.back()));
    }
    file.close();
}

bool PackageExport::exportInto(const fs::path& folder, ExportQuestions& questions) {
    const std::optional<fs::path> oldPackage = findIgnoringCase(folder, PackageName);
    if (oldPackage && !questions.replacePackage()) {
        return false;
    }
    if (questions.chosenRows().empty() && !questions.chooseEveryRecord()) {
        return false;
    }

    const Busy busy(questions);
    std::vector<int> rows = questions.chosenRows();
    std::sort(rows.begin(), rows.end());
    m_folder = folder;
    // The records are read where they stand, without moving the record table's cursor: the
    // window's grid keeps showing what is exported, selected, until the package stands.
    const std::vector<RecordKey> written = writeMainFile(folder / PackageFileName(0), rows);
    // Only the exported records' own rows leave: not the persons, units, committees and patents
    // of the installation's other records.
    for (int table = kFirstChild; table < kFirstChild + kChildCount; ++table) {
        WriteChildRows(m_dm.database(), ExchangeTables.at(table).toStdString(), written,
                       (folder / PackageFileName(table)).string());
    }
    writeUnitFile(folder / PackageFileName(kFirstChild + kChildCount));
    writeExpertFile(folder / PackageFileName(kFirstChild + kChildCount + 1));

    const std::vector<std::string> files = PackageFileNames();
    std::optional<OldPackage> replaced;
    if (oldPackage) {
        replaced.emplace(*oldPackage);
    }
    try {
        Archiver::instance().pack(folder, PackageName, files);
        // The package stands, on the disk: the marks follow, and the old package goes.
        makeDurable(folder / PackageName);
        markExported(rows);
    } catch (...) {
        SetDataSetFilter(m_dm.T_temp_out, {});
        throw;
    }
    SetDataSetFilter(m_dm.T_temp_out, {});
    if (replaced) {
        replaced->drop();
    }
    for (const std::string& file : files) {
        removeIgnoringCase(folder, file);
    }
    return true;
}

void PackageExport::markExported(const std::vector<int>& rows) {
    store::Table& main = m_dm.T_temp_out;
    inOneUnit(main, [this, &main, &rows] {
        if (!m_marksCleared) {
            // The marks of the exports before this opening go: one reading of the table, here
            // rather than when the window opens. The condition is an expression, which sends the
            // reading past the key indexes: the marks hold too few values to be worth one.
            main.database().run("update hvel set item_sjdc = '0' where trim(item_sjdc) = '1'");
            main.refresh();
        }
        for (const int row : rows) {
            main.setRecNo(row + 1);
            setExportMark(main);
        }
    });
    m_marksCleared = true;
}

void PackageExport::removeLeftovers() {
    if (!m_folder.empty()) {
        for (int table = 0; table < kLeftoverCount; ++table) {
            removeIgnoringCase(m_folder, PackageFileName(table));
        }
        m_folder.clear();
    }
}

}  // namespace exchange
