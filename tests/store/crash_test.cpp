// Units of writes across kill -9. The program's writes of several rows run in a child process
// (tests/store/crash/unit_writer.cpp) that is killed just before each change it makes to a
// file, and at random times; opening the data folder afterwards must give the tables as they
// were before the unit or as they are after it, read by the store and by python3-dbfread.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Database.h"
#include "Dataset.h"
#include "DbfFile.h"
#include "Journal.h"
#include "StoreTestSupport.h"
#include "TableText.h"

namespace fs = std::filesystem;

namespace store {
namespace {

using Row = std::map<std::string, std::string>;

// The tables the operations write.
const std::vector<std::string> kTables = {"hvel.DBF", "cgwcr.DBF",   "cgwcdw.DBF",
                                          "zlqk.DBF", "jdwyhmd.DBF", "cgwcrNew.dbf"};
constexpr int kRandomKills = 8;

void append(const fs::path& table, const std::vector<Row>& rows) {
    auto file = DbfFile::open(table.string());
    for (const Row& row : rows) {
        std::vector<std::pair<int, Value>> values;
        for (const auto& [name, value] : row) {
            values.emplace_back(file->fieldIndex(name), Value(value));
        }
        file->append(values);
    }
    file->flush();
}

Row child(const char* key, Row fields) {
    fields["ITEM_4"] = key;
    fields["ITEM_DQDM"] = ".";
    return fields;
}

// A program folder with the delivered tables and four records: 2004000001 complete in its
// overview, with two co-completing units, patents and committee members and three persons;
// list numbers out of order; three known persons; the registering unit. Nothing is deleted,
// so that the data module's pack has nothing to do; startup_pack gets deleted rows of its own.
void prepare(const fs::path& program, bool withDeletedRows) {
    fs::create_directories(program);
    fs::copy(VELMORA_DATA_DIR, program / "data", fs::copy_options::recursive);
    const fs::path data = program / "data";
    // What the overview page requires of an applied-technology record to save it.
    const Row overview = {{"ITEM_3", "水稻育种"}, {"ITEM_8", "2003.05   至2004.02"},
                          {"ITEM_1", "1"},        {"ITEM_14", "水稻;育种"},
                          {"ITEM_16", "1"},       {"ITEM_33", "2"},
                          {"ITEM_123", "A"},      {"ITEM_125_1", "1"},
                          {"ITEM_201", "2"},      {"ITEM_2", "3"},
                          {"ITEM_125", "03;"},    {"ITEM_13", "公告"},
                          {"ITEM_13_1", "说明"},  {"ITEM_9", "第一完成单位"},
                          {"ITEM_CGLB", "1"},     {"NO", "3"}};
    append(data / "hvel.DBF",
           {child("2004000001", overview),
            child("2004000002", {{"ITEM_3", "乙"}, {"ITEM_CGLB", "1"}, {"NO", "1"}}),
            child("2004000003", {{"ITEM_3", "丙"}, {"ITEM_CGLB", "1"}, {"NO", "7"}}),
            child("2006000004", {{"ITEM_3", "丁"}, {"ITEM_CGLB", "1"}, {"NO", "1"}})});
    append(data / "cgwcr.DBF", {child("2004000001", {{"ITEM_187", "1"}, {"ITEM_180", "甲"}}),
                                child("2004000001", {{"ITEM_187", "2"}, {"ITEM_180", "乙"}}),
                                child("2004000001", {{"ITEM_187", "3"}, {"ITEM_180", "丙"}}),
                                child("2004000002", {{"ITEM_187", "1"}, {"ITEM_180", "丁"}})});
    for (const char* table : {"cgwcdw.DBF", "zlqk.DBF", "jdwyhmd.DBF"}) {
        append(data / table,
               {child("2004000001", {}), child("2004000001", {}), child("2004000002", {})});
    }
    append(data / "cgwcrNew.dbf", {{{"ITEM_180", "张三"}, {"ITEM_185", "一所"}},
                                   {{"ITEM_180", "李四"}, {"ITEM_185", "二所"}},
                                   {{"ITEM_180", "王五"}, {"ITEM_185", "三所"}}});
    append(data / "unit.dbf", {{{"unitcode", "9990001000"}, {"unitlevel", "1"}}});
    if (withDeletedRows) {
        for (const char* table : {"hvel.DBF", "cgwcr.DBF"}) {
            auto file = DbfFile::open((data / table).string());
            file->setDeleted(2, true);
            file->flush();
        }
    }
}

// The live rows of every table, each table as its text form, read by the store (which first
// rolls back what a killed unit left).
std::map<std::string, std::string> state(const fs::path& data) {
    std::map<std::string, std::string> tables;
    for (const std::string& table : kTables) {
        tables[table] = formatTableText(*DbfFile::open((data / table).string()));
    }
    return tables;
}

struct WriterRun {
    bool killed = false;
    int changes = 0;
    long long micros = 0;
};

// Runs the child on program; with killAfter, kills it that long after it says "ready".
WriterRun runWriter(const fs::path& program, const std::string& operation, int stop,
                    std::optional<std::chrono::microseconds> killAfter = std::nullopt) {
    int out[2];
    if (::pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const std::string stopText = std::to_string(stop);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(UNIT_WRITER_PATH, UNIT_WRITER_PATH, program.c_str(), operation.c_str(),
                stopText.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    WriterRun run;
    char line[256];
    while (std::fgets(line, sizeof line, lines)) {
        if (killAfter && std::string(line) == "ready\n") {
            std::this_thread::sleep_for(*killAfter);
            ::kill(pid, SIGKILL);
        }
        std::sscanf(line, "changes %d micros %lld", &run.changes, &run.micros);
    }
    std::fclose(lines);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!run.killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        throw std::runtime_error("unit_writer " + operation + " " + stopText + " failed");
    }
    return run;
}

int runPython(const std::vector<std::string>& arguments) {
    std::string command = "/usr/bin/python3 " CRASH_CHECK_PATH;
    for (const std::string& argument : arguments) {
        command += " '" + argument + "'";
    }
    return std::system(command.c_str());
}

std::string tableList() {
    std::string list;
    for (const std::string& table : kTables) {
        list += (list.empty() ? "" : ",") + table;
    }
    return list;
}

class UnitCrashTest : public ::testing::TestWithParam<const char*> {};

TEST_P(UnitCrashTest, LeavesTheTablesAsBeforeOrAfterTheUnit) {
    const std::string operation = GetParam();
    const bool pack = operation == "startup_pack";
    test::TempDir root;
    auto fresh = [&](const std::string& name) {
        const fs::path program = root.path() / name;
        prepare(program, pack);
        return program;
    };
    const fs::path beforeProgram = fresh("before");
    runWriter(beforeProgram, operation, -1);
    const fs::path afterProgram = fresh("after");
    const WriterRun whole = runWriter(afterProgram, operation, 0);
    ASSERT_FALSE(whole.killed);
    ASSERT_GT(whole.changes, 0);
    // The python reader sees the two states as the store leaves them: read them first.
    const auto before = state(beforeProgram / "data");
    const auto after = state(afterProgram / "data");
    if (!pack) {
        ASSERT_NE(before, after) << operation << " changed nothing";
    }

    std::map<std::string, int> outcomes;
    std::vector<std::string> killed;
    auto judge = [&](const fs::path& program, const std::string& how) {
        const fs::path data = program / "data";
        if (pack) {
            // Before any program opens them, every other reader finds each table whole with
            // its own memo file, or not at all for a moment.
            EXPECT_EQ(
                runPython({"--missing-allowed", tableList(), (beforeProgram / "data").string(),
                           (afterProgram / "data").string(), data.string()}),
                0)
                << how;
        }
        const auto now = state(data);
        const std::string verdict = now == before ? "before" : now == after ? "after" : "neither";
        EXPECT_NE(verdict, "neither") << how;
        EXPECT_FALSE(fs::exists(data / Journal::kFileName)) << how;
        ++outcomes[how.substr(0, how.find(' ')) + " " + verdict];
        killed.push_back(data.string());
    };

    // Just before each change to a file; where the journal is still there, the store's tool
    // rolls it back too.
    bool toolRolledBack = false;
    for (int stop = 1; stop <= whole.changes; ++stop) {
        const fs::path program = fresh("stop" + std::to_string(stop));
        ASSERT_TRUE(runWriter(program, operation, stop).killed) << stop;
        if (!pack && fs::exists(program / "data" / Journal::kFileName)) {
            const std::string hvel = (program / "data" / "hvel.DBF").string();
            const std::string command = std::string(DBFTOOL_PATH) + " dump '" + hvel + "'";
            std::string dumped;
            FILE* pipe = ::popen(command.c_str(), "r");
            char buffer[4096];
            while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
                dumped.append(buffer, n);
            }
            EXPECT_EQ(::pclose(pipe), 0);
            EXPECT_EQ(dumped, before.at("hvel.DBF"));
            toolRolledBack = true;
        }
        judge(program, "every-change kill before change " + std::to_string(stop));
    }
    EXPECT_TRUE(pack || toolRolledBack) << "no kill left a journal";
    // At random times within the operation (a kill after its end finds the state after).
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long long> delay(0, whole.micros * 3 / 2 + 1);
    for (int i = 0; i < kRandomKills; ++i) {
        const fs::path program = fresh("random" + std::to_string(i));
        const auto wait = std::chrono::microseconds(delay(random));
        runWriter(program, operation, 0, wait);
        judge(program, "random kill after " + std::to_string(wait.count()) + " us");
    }

    std::vector<std::string> arguments = {tableList(), (beforeProgram / "data").string(),
                                          (afterProgram / "data").string()};
    arguments.insert(arguments.end(), killed.begin(), killed.end());
    EXPECT_EQ(runPython(arguments), 0);

    std::string summary = operation + ": " + std::to_string(whole.changes) + " changes;";
    for (const auto& [outcome, count] : outcomes) {
        summary += " " + outcome + " " + std::to_string(count) + ";";
    }
    std::cout << summary << "\n";
    RecordProperty("outcomes", summary);
}

INSTANTIATE_TEST_SUITE_P(Operations, UnitCrashTest,
                         ::testing::Values("rekey", "renumber", "delete_record", "person_add",
                                           "person_delete", "memo_save", "startup_pack"),
                         [](const auto& info) { return std::string(info.param); });

// ---- the program's close killed while it writes the kept indexes -----------------------

// After a run that re-keyed a record, the close writes the kept indexes of the tables it
// wrote; killed before each of its changes, the next start's lookups by key in every record
// table name what a reading of every record names.
TEST(CloseCrashTest, LeavesKeptIndexesThatTellTheTruth) {
    test::TempDir root;
    const fs::path counted = root.path() / "counted";
    prepare(counted, false);
    const WriterRun whole = runWriter(counted, "close", 0);
    ASSERT_FALSE(whole.killed);
    ASSERT_GT(whole.changes, 0);
    for (int stop = 1; stop <= whole.changes + 1; ++stop) {
        const fs::path program = root.path() / ("stop" + std::to_string(stop));
        prepare(program, false);
        runWriter(program, "close", stop);
        const fs::path data = program / "data";
        Database db(data);
        db.setKeyFields({"item_4"});
        for (const char* table : {"hvel", "cgwcr", "cgwcdw", "zlqk", "jdwyhmd"}) {
            auto file = DbfFile::open(db.tablePath(table).string());
            std::map<std::string, std::vector<uint32_t>> byKey;
            for (uint32_t recno = 1; recno <= file->recordCount(); ++recno) {
                if (!file->isDeleted(recno)) {
                    byKey[file->value(recno, "ITEM_4").asText()].push_back(recno);
                }
            }
            byKey["2099999999"];  // a key no record holds
            for (const auto& [key, records] : byKey) {
                const auto found = db.recordNumbers(
                    std::string("select rowid from ") + table + " where item_4 = :k", {{"k", key}});
                EXPECT_EQ(found, records) << table << " " << key << " stop " << stop;
            }
        }
    }
}

// ---- a unit killed, then its folder moved, copied or mounted as another device ----------

// A record and its two persons, and another record with one; the re-key of the first writes
// its persons, then the record with a longer memo, as one unit.
void prepareRecords(const fs::path& data) {
    fs::create_directories(data);
    writeTable(parseTableText("ITEM_4 C(10)\tITEM_3 C(20)\tITEM_13 M\n"
                              "2004000001\t甲\t旧的备注\n"
                              "2004000002\t乙\t\n",
                              "hvel.DBF"),
               (data / "hvel.DBF").string());
    writeTable(parseTableText("ITEM_4 C(10)\tITEM_180 C(20)\n"
                              "2004000001\t张三\n"
                              "2004000002\t王五\n"
                              "2004000001\t李四\n",
                              "cgwcr.DBF"),
               (data / "cgwcr.DBF").string());
}

const std::string kNewMemo(3000, 'm');

void rekeyRecord(const fs::path& data) {
    Database db(data);
    db.setKeyFields({"item_4"});
    Database::Transaction unit(db);
    db.run("update cgwcr set item_4 = '2006000001' where item_4 = '2004000001'");
    db.run("update hvel set item_4 = '2006000001', item_13 = :memo where item_4 = '2004000001'",
           {{"memo", Value(kNewMemo)}});
    unit.commit();
}

int changesCounted = 0;
int changesToKill = 0;

void countChange() {
    if (++changesCounted == changesToKill) {
        ::raise(SIGKILL);
    }
}

// Whether this process has a mount namespace of its own, where it may mount.
bool privateMounts() {
    static const bool made = ::unshare(CLONE_NEWNS) == 0 &&
                             ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return made;
}

struct Relocation {
    const char* name;
    // Puts the data folder from somewhere else; returns where it is now ("" when it cannot).
    std::function<fs::path(const fs::path& data, const fs::path& root)> move;
};

void PrintTo(const Relocation& relocation, std::ostream* out) {
    *out << relocation.name;
}

fs::path copyWithCpA(const fs::path& data, const fs::path& to) {
    const std::string command = "cp -a '" + data.string() + "' '" + to.string() + "'";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    fs::remove_all(data);
    return to;
}

class RelocatedCrashTest : public ::testing::TestWithParam<Relocation> {};

// Every record has all its rows under one key, its memo the one of that key, and lookups by
// key name what a reading of every record names.
TEST_P(RelocatedCrashTest, RollsBackTheUnitWhereverTheFolderWent) {
    test::TempDir root;
    {
        const fs::path counting = root.path() / "counting";
        prepareRecords(counting);
        changesCounted = 0;
        changesToKill = 0;
        setDiskChangeHook(countChange);
        rekeyRecord(counting);
        setDiskChangeHook(nullptr);
    }
    const int changes = changesCounted;
    ASSERT_GT(changes, 3);
    std::map<std::string, int> outcomes;
    for (int stop = 1; stop <= changes; ++stop) {
        const fs::path place = root.path() / ("stop" + std::to_string(stop));
        const fs::path data = place / "data";
        prepareRecords(data);
        ASSERT_TRUE(test::runKilled([&] {
            changesCounted = 0;
            changesToKill = stop;
            setDiskChangeHook(countChange);
            rekeyRecord(data);
        }));
        const fs::path moved = GetParam().move(data, place);
        if (moved.empty()) {
            GTEST_SKIP() << "the folder cannot be put there on this machine";
        }
        const std::string at = " at change " + std::to_string(stop);
        auto hvel = DbfFile::open((moved / "hvel.DBF").string());
        auto persons = DbfFile::open((moved / "cgwcr.DBF").string());
        EXPECT_FALSE(fs::exists(moved / Journal::kFileName)) << at;
        const std::string key = hvel->value(1, "ITEM_4").asText();
        EXPECT_TRUE(key == "2004000001" || key == "2006000001") << key << at;
        EXPECT_EQ(hvel->value(1, "ITEM_13").asText(), key == "2006000001" ? kNewMemo : "旧的备注")
            << at;
        for (uint32_t recno : {1u, 3u}) {
            EXPECT_EQ(persons->value(recno, "ITEM_4").asText(), key) << recno << at;
        }
        ++outcomes[key];
        Database db(moved);
        db.setKeyFields({"item_4"});
        for (const std::string k : {"2004000001", "2006000001", "2004000002"}) {
            Table rows(db, "cgwcr");
            rows.setFilter("item_4='" + k + "'");
            rows.open();
            std::vector<std::string> names, expected;
            for (rows.first(); !rows.eof(); rows.next()) {
                names.push_back(rows.field("ITEM_180").asText());
            }
            for (uint32_t recno = 1; recno <= persons->recordCount(); ++recno) {
                if (persons->value(recno, "ITEM_4").asText() == k) {
                    expected.push_back(persons->value(recno, "ITEM_180").asText());
                }
            }
            EXPECT_EQ(names, expected) << k << at;
        }
    }
    EXPECT_GT(outcomes["2004000001"], 0);
    EXPECT_GT(outcomes["2006000001"], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Relocations, RelocatedCrashTest,
    ::testing::Values(Relocation{"moved",
                                 [](const fs::path& data, const fs::path& place) {
                                     fs::rename(data, place / "moved");
                                     return place / "moved";
                                 }},
                      Relocation{"copied_with_cp_a",
                                 [](const fs::path& data, const fs::path& place) {
                                     return copyWithCpA(data, place / "copy");
                                 }},
                      // A disk of its own (another device number), as a disk plugged in again.
                      Relocation{"on_another_device",
                                 [](const fs::path& data, const fs::path& place) {
                                     const fs::path disk = place / "disk";
                                     fs::create_directories(disk);
                                     if (!privateMounts() || ::mount("tmpfs", disk.c_str(), "tmpfs",
                                                                     0, "size=16m") != 0) {
                                         return fs::path();
                                     }
                                     return copyWithCpA(data, disk / "data");
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace store