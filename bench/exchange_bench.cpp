// The export window over realistic data (10,000 and 100,000 records):
//   OpenWindow       the window's opening (the year list, the grid empty until a range is
//                    chosen), again and again in one process;
//   OpenWindowFirst  its first opening in a fresh process right after the program's start over
//                    a lived-in copy of the data, with the peak memory of that opening;
//   ExportYear       "导出" for the newest year's records (a tenth of them): the main file, the
//                    child rows of those records, the unit and its experts, packed by Debian's
//                    arj, the marks set, beside copying the text files it wrote (arj_ms is the
//                    archiver's part of the export);
//   ExportEvery      the same for every record.
// The window is opened and the range chosen before each measured export. The ratios (export /
// copy, and each opening at 100,000 records / at 10,000) are printed after the runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "Application.h"
#include "Archiver.h"
#include "BenchSupport.h"
#include "PackageExport.h"
#include "ProgramChild.h"
#include "ProgramWindows.h"
#include "RealisticData.h"
#include "ScriptedDialogs.h"
#include "UnitDM.h"
#include "Unitout.h"
#include "ui_Unitout.h"

namespace fs = std::filesystem;
using benchdata::DataFolder;

namespace {

using benchdata::kLarge;
using benchdata::kSmall;

// Debian's arj, timed; it counts the bytes of the files it is given and, when told to, keeps a
// copy of them for the baseline.
class TimedArchiver : public exchange::Archiver {
public:
    void pack(const fs::path& folder, const std::string& archive,
              const std::vector<std::string>& files) override {
        bytes = 0;
        for (const std::string& file : files) {
            bytes += fs::file_size(folder / file);
            if (!keepIn.empty()) {
                benchdata::copyFile(folder / file, keepIn / file, false);
            }
        }
        const auto begin = std::chrono::steady_clock::now();
        m_arj.pack(folder, archive, files);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    void extract(const fs::path& archive, const fs::path& folder,
                 const std::vector<std::string>& members) override {
        m_arj.extract(archive, folder, members);
    }

    fs::path keepIn;
    uintmax_t bytes = 0;
    double seconds = 0;  // packing, since it was last set to 0

private:
    exchange::ArjArchiver m_arj{std::chrono::minutes(10)};
};

// The export window over a copy of the data, made once per record count, and the files of one
// export of each range, kept for the baselines.
struct Export {
    std::unique_ptr<ProgramWindows> windows;
    TFormout* window = nullptr;
    fs::path folder;                   // the export folder
    std::map<bool, fs::path> written;  // by range (true: every record)
    std::map<bool, uintmax_t> bytes;   // what an export of the range writes
};

testsupport::ScriptedDialogs& dialogs() {
    static testsupport::ScriptedDialogs scripted;
    return scripted;
}

TimedArchiver& archiver() {
    static TimedArchiver timed;
    return timed;
}

std::map<int, Export>& exports() {
    static std::map<int, Export> started;
    return started;
}

// The window shown and the range chosen, the export marks reset, as a user starts an export.
void chooseRange(Export& e, bool every) {
    TFormout& window = *e.window;
    window.FormShow();
    window.form()->Edit1->setText(QString::fromStdString(e.folder.string()));
    if (every) {
        window.RadioButton5Click();
    } else {
        window.RadioButton7Click();
        window.form()->ComboBox2->setCurrentIndex(0);  // the newest year
        window.ComboBox2Change();
    }
}

Export& started(int records) {
    if (auto it = exports().find(records); it != exports().end()) {
        return it->second;
    }
    const DataFolder& data = benchdata::realisticData(records);
    const fs::path program = data.root / "export-program";
    benchdata::copyFolder(data.dir(), program / "data", false);
    Export& e = exports()[records];
    e.windows = std::make_unique<ProgramWindows>(program);
    e.windows->dataModule().DataModuleCreate();
    e.windows->createWindows();
    e.window = Formout;
    e.folder = data.root / "export-out";
    fs::create_directories(e.folder);
    dialogs();
    exchange::Archiver::install(&archiver());
    // One unmeasured export of each range: it reads what later ones find indexed, and its
    // files are the baseline's.
    for (const bool every : {false, true}) {
        e.written[every] = data.root / (every ? "export-every" : "export-year");
        fs::remove_all(e.written[every]);
        fs::create_directories(e.written[every]);
        fs::remove(e.folder / exchange::PackageExport::PackageName);
        archiver().keepIn = e.written[every];
        chooseRange(e, every);
        e.window->Button2Click();
        e.bytes[every] = archiver().bytes;
    }
    archiver().keepIn.clear();
    return e;
}

void runExport(benchmark::State& state, bool every) {
    Export& e = started(static_cast<int>(state.range(0)));
    archiver().seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(e.folder / exchange::PackageExport::PackageName);
        chooseRange(e, every);
        state.ResumeTiming();
        e.window->Button2Click();
    }
    state.counters["MB"] = static_cast<double>(e.bytes[every]) / 1e6;
    state.counters["arj_ms"] = archiver().seconds * 1e3 / static_cast<double>(state.iterations());
}

void runCopy(benchmark::State& state, bool every) {
    Export& e = started(static_cast<int>(state.range(0)));
    const fs::path copy = e.folder.parent_path() / "export-copy";
    for (auto _ : state) {
        benchdata::copyFolder(e.written[every], copy, false);
    }
    fs::remove_all(copy);
    state.counters["MB"] = static_cast<double>(e.bytes[every]) / 1e6;
}

void BM_OpenWindow(benchmark::State& state) {
    Export& e = started(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        e.window->FormShow();
    }
}

// ---- the first opening, in a child process --------------------------------------------

// Starts the program over programDir, opens the export window once and reports the time of the
// opening and the peak memory meanwhile.
int openChild(int argc, char** argv, const char* programDir) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    VelmoraApplication app(argc, argv);
    const benchdata::StartedProgram program(programDir);
    benchdata::resetPeak();
    const auto begin = std::chrono::steady_clock::now();
    Formout->FormShow();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    std::printf("open %f peak %ld errors %zu\n", ms, benchdata::peakKb(), program.errors());
    std::fflush(stdout);
    return 0;
}

// The opening's milliseconds and peak KB, from a child process over programDir.
std::pair<double, double> firstOpening(const fs::path& programDir) {
    const benchdata::ChildRun run = benchdata::runSelf({"--open", programDir.string()});
    double ms = 0;
    double peak = 0;
    size_t errors = 1;
    if (std::sscanf(run.line.c_str(), "open %lf peak %lf errors %zu", &ms, &peak, &errors) != 3 ||
        errors != 0) {
        throw std::runtime_error("the opening failed: " + run.line);
    }
    return {ms, peak};
}

// Over a copy of the data that the program has run over once before.
void BM_OpenWindowFirst(benchmark::State& state) {
    const DataFolder& data = benchdata::realisticData(static_cast<int>(state.range(0)));
    const fs::path program = data.root / "open-program";
    benchdata::copyFolder(data.dir(), program / "data", true);
    firstOpening(program);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    double peak = 0;
    for (auto _ : state) {
        const auto [ms, peakKb] = firstOpening(program);
        state.SetIterationTime(ms / 1e3);
        peak = std::max(peak, peakKb);
    }
    state.counters["peak_MB"] = peak / 1024;
    fs::remove_all(program);
}

void BM_ExportYear(benchmark::State& state) {
    runExport(state, false);
}

void BM_CopyYearFiles(benchmark::State& state) {
    runCopy(state, false);
}

void BM_ExportEvery(benchmark::State& state) {
    runExport(state, true);
}

void BM_CopyEveryFiles(benchmark::State& state) {
    runCopy(state, true);
}

BENCHMARK(BM_OpenWindow)->Apply(benchdata::atBothSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWindowFirst)
    ->Arg(kSmall)
    ->Arg(kLarge)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_ExportYear)->Apply(benchdata::atBothSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyYearFiles)->Apply(benchdata::atBothSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportEvery)->Apply(benchdata::atBothSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyEveryFiles)->Apply(benchdata::atBothSizes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0) {
        return openChild(argc, argv, argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    VelmoraApplication app(argc, argv);
    benchdata::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(
        {{"BM_ExportYear", "BM_CopyYearFiles"}, {"BM_ExportEvery", "BM_CopyEveryFiles"}},
        {kSmall, kLarge});
    for (const char* opening : {"BM_OpenWindow", "BM_OpenWindowFirst"}) {
        const double small = reporter.time(opening, kSmall);
        const double large = reporter.time(opening, kLarge);
        if (small > 0 && large > 0) {
            std::cout << "  " << opening << " at " << kLarge << " / at " << kSmall << ": "
                      << large / small << " (" << large << " ms at " << kLarge << ")\n";
        }
    }
    exchange::Archiver::install(nullptr);
    // The windows go before the application object.
    exports().clear();
    return 0;
}
