// The import of a package of 1,000 realistic records (made once by the export window's code
// and Debian's arj, each name changed so that none is a duplicate) into an empty installation
// and into installations of 10,000 and 100,000 records, each beside a baseline:
//   Import        in a fresh process over a fresh copy of the installation, started as the
//                 program starts (its main window shown) after an earlier run over the copy:
//                 the import window's "请选择导入文件" (the package unpacked by arj), "导入",
//                 "排重" and "保存", timed from the choice to "入库完毕!"; its peak memory from
//                 the choice on, and the process's peak at the start.
//   native        native SQLite storing the same rows (the main row, its memos, its child rows)
//                 into a database of the same records, one fsynced transaction per record.
// Each import is followed by the native store, so that both meet the same load of the machine;
// the medians of the runs and their ratios (import / native, and each installation / the empty
// one) are printed after the runs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <sys/resource.h>
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <thread>

#include "Application.h"
#include "Archiver.h"
#include "BenchSupport.h"
#include "Database.h"
#include "PackageExport.h"
#include "ProgramChild.h"
#include "RealisticData.h"
#include "ScriptedDialogs.h"
#include "UnitDM.h"
#include "Unitin.h"
#include "Warnings.h"

namespace fs = std::filesystem;
using benchdata::DataFolder;

namespace {

using benchdata::kLarge;
using benchdata::kSmall;

constexpr int kEmpty = 0;
constexpr int kPackageRecords = 1'000;
// The tables of a record, as the native database holds them.
const char* const kRecordTables[] = {"hvel", "cgwcr", "cgwcdw", "jdwyhmd", "zlqk"};

// ---- the package ----------------------------------------------------------------------

// Chooses every record of the export window's table.
class EveryRecord final : public exchange::ExportQuestions {
public:
    bool replacePackage() override { return true; }
    std::vector<int> chosenRows() override {
        std::vector<int> rows(static_cast<size_t>(DM->T_temp_out.recordCount()));
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i] = static_cast<int>(i);
        }
        return rows;
    }
    bool chooseEveryRecord() override { return true; }
    void busy(bool) override {}
};

// The package of the records of the generated 1,000-record folder, each name prefixed so that
// no installation holds it; made once and kept beside that folder.
fs::path package() {
    const DataFolder& data = benchdata::realisticData(kPackageRecords);
    const fs::path folder = data.root / "import-package";
    const fs::path made = folder / exchange::PackageExport::PackageName;
    if (fs::exists(made)) {
        return made;
    }
    const fs::path source = data.root / "import-source";
    benchdata::copyFolder(data.dir(), source / "data", false);
    {
        TDM dm(source);
        DM = &dm;
        dm.DataModuleCreate();
        dm.database().run("update hvel set item_3 = '导入' || item_3");
        fs::create_directories(folder);
        exchange::PackageExport exporter(dm);
        exporter.reset();
        EveryRecord every;
        exporter.exportInto(folder / "", every);
        DM = nullptr;
    }
    fs::remove_all(source);
    return made;
}

// ---- the import, in a child process ---------------------------------------------------

// The processor time of this process so far (its own and the system's on its behalf).
double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Starts the program over programDir and ends, as a user's earlier run did.
int startChild(int argc, char** argv, const char* programDir) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    VelmoraApplication app(argc, argv);
    const benchdata::StartedProgram program(programDir);
    std::printf("errors %zu\n", program.errors());
    std::fflush(stdout);
    return 0;
}

// Starts the program over programDir, imports the package through the import window and
// reports the parts on standard output.
int importChild(int argc, char** argv, const char* programDir, const char* packagePath) {
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    VelmoraApplication app(argc, argv);
    testsupport::ScriptedDialogs dialogs;
    const benchdata::StartedProgram program(programDir);
    const long startPeak = benchdata::peakKb();
    // The peak from here on is the import's.
    benchdata::resetPeak();

    TFormin& window = *Formin;
    window.FormShow();
    dialogs.fileNames = {QString::fromStdString(packagePath)};
    const double cpuBefore = cpuSeconds();
    const auto begin = Clock::now();
    window.Button1Click();
    window.Button3Click();
    const auto read = Clock::now();
    window.Button4Click();
    const auto deduped = Clock::now();
    window.Button6Click();
    const auto stored = Clock::now();
    const double cpu = cpuSeconds() - cpuBefore;
    const bool complete =
        !dialogs.boxes.empty() && dialogs.boxes.back().text == QStringLiteral("入库完毕!") &&
        DM->Tblhvel.database().run("select count(*) from hveltemp").rows[0][0].asNumber() == 0;
    std::printf("read %f dedupe %f store %f cpu %f peak %ld startpeak %ld errors %zu\n",
                ms(read - begin), ms(deduped - read), ms(stored - deduped), cpu * 1e3,
                benchdata::peakKb(), startPeak, program.errors() + (complete ? 0 : 1));
    std::fflush(stdout);
    return 0;
}

// The parts of an import (milliseconds, KB), from a child process over programDir.
struct ImportReport {
    double read = 0;
    double dedupe = 0;
    double store = 0;
    double cpu = 0;  // the processor's part, without the waits for the disk
    double peak = 0;
    double startPeak = 0;
    double seconds() const { return (read + dedupe + store) / 1e3; }
};

ImportReport runImport(const fs::path& programDir) {
    const benchdata::ChildRun run =
        benchdata::runSelf({"--import", programDir.string(), package().string()});
    // Pairs of a name and a number, read whatever the process's locale.
    std::map<QByteArray, double> said;
    const QList<QByteArray> words = QByteArray::fromStdString(run.line).split(' ');
    for (qsizetype i = 0; i + 1 < words.size(); i += 2) {
        said[words[i]] = words[i + 1].toDouble();
    }
    if (said.size() != 7 || said["errors"] != 0) {
        throw std::runtime_error("the import failed: " + run.line);
    }
    return {said["read"], said["dedupe"], said["store"],
            said["cpu"],  said["peak"],   said["startpeak"]};
}

double storeNatively(int records);

// Every run of each installation size: the import's parts and the native store run right after
// it, under the same load of the machine.
struct Runs {
    std::vector<ImportReport> imports;
    std::vector<double> native;  // seconds
};
std::map<int, Runs> runsBySize;

// Each import over a fresh copy of the installation, synced to disk as a user's data is, and
// lived in: the program has run over it once before (its kept indexes written, its time stamps
// settled). The copy and the program's starts are not timed. The native store follows each
// import.
void BM_Import(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    package();
    const DataFolder& data = benchdata::realisticData(records);
    const fs::path program = data.root / "import-program";
    Runs& runs = runsBySize[records];
    runs = {};
    for (auto _ : state) {
        benchdata::copyFolder(data.dir(), program / "data", true);
        benchdata::runSelf({"--start", program.string()});
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
        runs.imports.push_back(runImport(program));
        state.SetIterationTime(runs.imports.back().seconds());
        runs.native.push_back(storeNatively(records));
    }
    fs::remove_all(program);
    double peak = 0;
    for (const ImportReport& report : runs.imports) {
        peak = std::max(peak, report.peak);
    }
    state.counters["peak_MB"] = peak / 1024;
}

// ---- native SQLite --------------------------------------------------------------------

// One row as native SQLite holds it.
using NativeRow = std::vector<std::pair<int, std::string>>;  // (type, text or number)

struct NativeRecord {
    // By table: its rows, each with the row of its memos when the table has them.
    std::map<std::string, std::vector<std::pair<NativeRow, NativeRow>>> rows;
};

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

NativeRow readRow(sqlite3_stmt* stmt, int from) {
    NativeRow row;
    for (int c = from; c < sqlite3_column_count(stmt); ++c) {
        const int type = sqlite3_column_type(stmt, c);
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        row.emplace_back(type, text ? std::string(text, sqlite3_column_bytes(stmt, c)) : "");
    }
    return row;
}

bool hasMemos(sqlite3* db, const std::string& table) {
    sqlite3_stmt* stmt = nullptr;
    check(sqlite3_prepare_v2(db, "select 1 from sqlite_master where name = ?1", -1, &stmt, nullptr),
          db);
    const std::string memo = table + "_memo";
    sqlite3_bind_text(stmt, 1, memo.c_str(), -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return found;
}

// The package's records as the native database of the 1,000 records holds them, read once.
const std::vector<NativeRecord>& nativeRecords() {
    static std::vector<NativeRecord> records;
    if (!records.empty()) {
        return records;
    }
    const DataFolder& data = benchdata::realisticData(kPackageRecords);
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(data.native().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    auto prepare = [db](const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), db);
        return stmt;
    };
    for (int i = 0; i < kPackageRecords; ++i) {
        NativeRecord& record = records.emplace_back();
        const std::string key = DataFolder::key(i, kPackageRecords);
        for (const std::string table : kRecordTables) {
            sqlite3_stmt* rows =
                prepare("select rowid, * from " + table + " where item_4 = ?1 order by rowid");
            // The memo table's first column is the rowid of the row it belongs to.
            sqlite3_stmt* memos = hasMemos(db, table)
                                      ? prepare("select * from " + table + "_memo where rowid = ?1")
                                      : nullptr;
            sqlite3_bind_text(rows, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(rows) == SQLITE_ROW) {
                NativeRow memo;
                if (memos) {
                    sqlite3_bind_int64(memos, 1, sqlite3_column_int64(rows, 0));
                    if (sqlite3_step(memos) == SQLITE_ROW) {
                        memo = readRow(memos, 1);
                    }
                    sqlite3_reset(memos);
                }
                record.rows[table].emplace_back(readRow(rows, 1), std::move(memo));
            }
            sqlite3_finalize(rows);
            sqlite3_finalize(memos);
        }
    }
    sqlite3_close(db);
    return records;
}

sqlite3_stmt* insertInto(sqlite3* db, const std::string& table, size_t values, bool memo) {
    std::string sql = "insert into " + table + " values(" + (memo ? "last_insert_rowid()" : "");
    for (size_t i = 0; i < values; ++i) {
        sql += (i == 0 && !memo) ? "?" : ",?";
    }
    sqlite3_stmt* stmt = nullptr;
    check(sqlite3_prepare_v2(db, (sql + ")").c_str(), -1, &stmt, nullptr), db);
    return stmt;
}

void bindAndStep(sqlite3* db, sqlite3_stmt* stmt, const NativeRow& row) {
    for (size_t i = 0; i < row.size(); ++i) {
        const int column = static_cast<int>(i) + 1;
        const auto& [type, text] = row[i];
        if (type == SQLITE_NULL) {
            sqlite3_bind_null(stmt, column);
        } else if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            sqlite3_bind_double(stmt, column, std::stod(text));
        } else {
            sqlite3_bind_text(stmt, column, text.c_str(), static_cast<int>(text.size()),
                              SQLITE_STATIC);
        }
    }
    check(sqlite3_step(stmt), db);
    sqlite3_reset(stmt);
}

void exec(sqlite3* db, const std::string& sql) {
    check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db);
}

// Stores the package's rows into the native database of the installation, one fsynced
// transaction per record; returns the seconds it took. The rows it added go again afterwards.
double storeNatively(int records) {
    const std::vector<NativeRecord>& rows = nativeRecords();
    const DataFolder& data = benchdata::realisticData(records);
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(data.native().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    exec(db, "pragma synchronous=full");
    exec(db, "pragma cache_size=-" + std::to_string(benchdata::kNativeCacheKb));
    std::map<std::string, long long> before;
    for (const std::string table : kRecordTables) {
        sqlite3_stmt* stmt = nullptr;
        check(sqlite3_prepare_v2(db, ("select ifnull(max(rowid), 0) from " + table).c_str(), -1,
                                 &stmt, nullptr),
              db);
        sqlite3_step(stmt);
        before[table] = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    const auto begin = std::chrono::steady_clock::now();
    std::map<std::string, std::pair<sqlite3_stmt*, sqlite3_stmt*>> inserts;
    for (const NativeRecord& record : rows) {
        exec(db, "begin");
        for (const auto& [table, tableRows] : record.rows) {
            for (const auto& [main, memo] : tableRows) {
                auto& [insertMain, insertMemo] = inserts[table];
                if (!insertMain) {
                    insertMain = insertInto(db, table, main.size(), false);
                    insertMemo =
                        memo.empty() ? nullptr : insertInto(db, table + "_memo", memo.size(), true);
                }
                bindAndStep(db, insertMain, main);
                if (insertMemo) {
                    bindAndStep(db, insertMemo, memo);
                }
            }
        }
        exec(db, "commit");
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    for (auto& [table, statements] : inserts) {
        sqlite3_finalize(statements.first);
        sqlite3_finalize(statements.second);
    }
    exec(db, "begin");
    for (const auto& [table, last] : before) {
        exec(db, "delete from " + table + " where rowid > " + std::to_string(last));
        if (hasMemos(db, table)) {
            exec(db, "delete from " + table + "_memo where rowid > " + std::to_string(last));
        }
    }
    exec(db, "commit");
    sqlite3_close(db);
    return seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The medians of the runs of each size, and their ratios.
void printMedians() {
    std::cout << "\nmedians of the runs (each import beside the native store right after it)\n";
    std::map<int, double> importSeconds;
    std::map<int, double> processor;
    for (const auto& [records, runs] : runsBySize) {
        std::vector<double> seconds;
        std::vector<double> ratios;
        std::vector<double> peaks;
        std::vector<double> startPeaks;
        std::vector<double> reading;
        std::vector<double> storing;
        std::vector<double> cpu;
        for (size_t i = 0; i < runs.imports.size(); ++i) {
            cpu.push_back(runs.imports[i].cpu);
            reading.push_back(runs.imports[i].read);
            storing.push_back(runs.imports[i].store);
            seconds.push_back(runs.imports[i].seconds());
            ratios.push_back(runs.imports[i].seconds() / runs.native[i]);
            peaks.push_back(runs.imports[i].peak / 1024);
            startPeaks.push_back(runs.imports[i].startPeak / 1024);
        }
        importSeconds[records] = median(seconds);
        processor[records] = median(cpu);
        std::cout << "  into " << records << " records: import " << median(seconds) << " s, native "
                  << median(runs.native) << " s, import / native " << median(ratios)
                  << "; peak memory " << median(peaks) << " MB during the import ("
                  << median(startPeaks) << " MB at the start); reading " << median(reading)
                  << " ms, storing " << median(storing) << " ms, processor " << median(cpu)
                  << " ms\n";
    }
    for (const int records : {kSmall, kLarge}) {
        if (importSeconds.contains(kEmpty) && importSeconds.contains(records)) {
            std::cout << "  import into " << records << " / into " << kEmpty << ": "
                      << importSeconds[records] / importSeconds[kEmpty] << " (processor "
                      << processor[records] / processor[kEmpty] << ")\n";
        }
    }
}

void threeSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(kEmpty)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Import)->Apply(threeSizes)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--start") == 0) {
        return startChild(argc, argv, argv[2]);
    }
    if (argc == 4 && std::strcmp(argv[1], "--import") == 0) {
        return importChild(argc, argv, argv[2], argv[3]);
    }
    benchmark::Initialize(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    VelmoraApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printMedians();
    return 0;
}
