// The exchange text reader over the lines a damaged package may hold, each at a size and at
// four times that size, so that the ratio of the two times shows how the time grows with the
// bytes (4 when it grows in proportion):
//   TabLine        one line of 1.6 MB of TABs ended by a letter: a record of surplus columns,
//                  which makes a row of empty fields for each hundred of them
//   UnclosedQuote  a quote opened in a memo column and never closed, over 600 KB of lines
// Each reads its file into the main staging table of a copy of the delivered tables, inside a
// unit of writes that is rolled back, as the import reads a package.
#include <benchmark/benchmark.h>

#include <QDate>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "BenchSupport.h"
#include "Database.h"
#include "Dataset.h"
#include "ExchangeHost.h"
#include "ExchangeTextFile.h"
#include "RealisticData.h"

namespace fs = std::filesystem;

namespace {

enum class Shape { TabLine, UnclosedQuote };

constexpr size_t kLineBytes = 1'600'000;
constexpr size_t kQuoteBytes = 600'000;

class BenchHost final : public exchange::ExchangeHost {
public:
    QDate today() const override { return QDate(2026, 12, 10); }
    void keepResponsive() override {}
};

// The delivered tables, copied once, with the database over them.
struct Tables {
    Tables() : folder(fs::temp_directory_path() / "velmora-bench" / "exchange-text") {
        benchdata::copyFolder(VELMORA_DATA_DIR, folder / "data", false);
        db = std::make_unique<store::Database>(folder / "data");
        staged = std::make_unique<store::Table>(*db, "hveltemp");
        staged->open();
    }
    fs::path folder;
    std::unique_ptr<store::Database> db;
    std::unique_ptr<store::Table> staged;
};

Tables& tables() {
    static Tables opened;
    return opened;
}

// The file of shape at scale times its size; its bytes.
uintmax_t writeFile(const fs::path& path, Shape shape, int scale) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    switch (shape) {
        case Shape::TabLine:
            // The text at its end keeps the rest of the line from being blank: every hundred
            // TABs make a row.
            out << "k" << std::string(kLineBytes * scale, '\t') << "x\r\n";
            break;
        case Shape::UnclosedQuote: {
            // The quote opens the column of the first memo (ITEM_13).
            out << "k"
                << std::string(static_cast<size_t>(tables().staged->fieldIndex("ITEM_13")), '\t')
                << "\"";
            const std::string line = std::string(78, 'y') + "\r\n";
            for (size_t written = 0; written < kQuoteBytes * scale; written += line.size()) {
                out << line;
            }
            break;
        }
    }
    out.close();
    return fs::file_size(path);
}

void readShape(benchmark::State& state, Shape shape, const char* name) {
    Tables& t = tables();
    const int scale = static_cast<int>(state.range(0));
    const fs::path file = t.folder / (std::string(name) + std::to_string(scale) + ".TXT");
    const uintmax_t bytes = writeFile(file, shape, scale);
    BenchHost host;
    int rows = 0;
    for (auto _ : state) {
        {
            store::Database::Transaction unit(*t.db);
            exchange::ReadExchangeFile(file.string(), *t.staged, host);
            rows = t.staged->recordCount();
        }
        state.PauseTiming();
        t.staged->refresh();
        state.ResumeTiming();
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["rows"] = rows;
}

void BM_TabLine(benchmark::State& state) {
    readShape(state, Shape::TabLine, "TabLine");
}

void BM_UnclosedQuote(benchmark::State& state) {
    readShape(state, Shape::UnclosedQuote, "UnclosedQuote");
}

void atBothScales(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(1)->Arg(4)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_TabLine)->Apply(atBothScales);
BENCHMARK(BM_UnclosedQuote)->Apply(atBothScales);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchdata::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << "\nratio (4x the bytes / 1x)\n";
    for (const char* name : {"BM_TabLine", "BM_UnclosedQuote"}) {
        const double one = reporter.time(name, 1);
        const double four = reporter.time(name, 4);
        if (one > 0 && four > 0) {
            std::cout << "  " << name << ": " << four / one << "\n";
        }
    }
    return 0;
}
