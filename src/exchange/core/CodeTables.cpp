#include "CodeTables.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "Archiver.h"
#include "Database.h"
#include "Dataset.h"
#include "DbfFile.h"
#include "Errors.h"
#include "ExchangeHost.h"
#include "ExchangeTextFile.h"
#include "RecordRows.h"
#include "RowsUnit.h"
#include "Text.h"
#include "UnitDM.h"

namespace exchange {

namespace fs = std::filesystem;

const CodeTable kDfjhzdxx = {
    "DFJHXX.ARJ", "DFJHXX.TXT", "DFJHZDXX.DBF", {{"item_126"}, {"item_41_"}, {"xxmc"}}};
const CodeTable kZtflh = {
    "ZTFLB.ARJ", "ZTFL.TXT", "ZTFLH.DBF", {{nullptr, true}, {"xxdm"}, {"xxmc"}}};
const CodeTable kXkfl = {
    "XKFLB.ARJ", "XKFL.TXT", "XKFL.DBF", {{nullptr, true}, {"xxdm"}, {"xxmc"}}};
const CodeTable kLsbw = {"LSBWB.ARJ", "LSBW.TXT", "LSBW.DBF", {{"Bwdm"}, {"Bwmc"}}};

namespace {

std::string typeName(store::FieldType type) {
    switch (type) {
        case store::FieldType::Character:
            return "文字型";
        case store::FieldType::Numeric:
        case store::FieldType::Float:
        case store::FieldType::Integer:
            return "数字型";
        case store::FieldType::Date:
            return "日期型";
        case store::FieldType::Logical:
            return "逻辑型";
        case store::FieldType::Memo:
            return "备注型";
    }
    return "未知类型";
}

bool fits(const store::FieldDef& field, const CodeColumn& column) {
    const bool number = field.type == store::FieldType::Numeric ||
                        field.type == store::FieldType::Float ||
                        field.type == store::FieldType::Integer;
    return (column.name == nullptr || store::text::equalsIgnoringCase(field.name, column.name)) &&
           (field.type == store::FieldType::Character || (column.numberAllowed && number));
}

// The column as a message names what it must be.
std::string wanted(const CodeColumn& column) {
    const std::string kinds = column.numberAllowed ? "文字型或数字型" : "文字型";
    return column.name != nullptr ? std::string(column.name) + "（" + kinds + "）"
                                  : "级别（字段名不限，" + kinds + "）";
}

// How the fields of a replacement table file differ from the columns the program reads, or an
// empty text when they begin with them.
std::string wrongColumns(const std::vector<store::FieldDef>& fields,
                         const std::vector<CodeColumn>& columns, const std::string& fileName) {
    std::string differences;
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string place = "第" + std::to_string(i + 1) + "个字段";
        std::string difference;
        if (i >= fields.size()) {
            difference = "缺少" + place + wanted(columns[i]);
        } else if (!fits(fields[i], columns[i])) {
            difference = place + "应为" + wanted(columns[i]) + "，而它是" + fields[i].name + "（" +
                         typeName(fields[i].type) + "）";
        }
        if (!difference.empty()) {
            differences += (differences.empty() ? "" : "；") + difference;
        }
    }
    return differences.empty() ? std::string()
                               : "“" + fileName + "”的字段与代码表不符：" + differences + "。";
}

// What keeps the rows of file (shown as fileName) from replacing a code table whose first
// column is levelFirst (the tree picker's level, a whole number): no rows, or a row whose level
// the picker cannot read. An empty text when nothing does.
std::string wrongRows(const store::DbfFile& file, bool levelFirst, const std::string& fileName) {
    int row = 0;
    for (uint32_t recno = 1; recno <= file.recordCount(); ++recno) {
        if (file.isDeleted(recno)) {
            continue;
        }
        ++row;
        if (!levelFirst) {
            continue;
        }
        const QString level = QString::fromStdString(file.value(recno, 0).asText()).trimmed();
        bool whole = false;
        level.toInt(&whole);
        if (!whole) {
            return "“" + fileName + "”第" + std::to_string(row) + "条记录的" +
                   (level.isEmpty() ? std::string("级别为空")
                                    : "级别“" + level.toStdString() + "”不是整数") +
                   "，分类树无法显示。";
        }
    }
    return row == 0 ? "“" + fileName + "”中没有任何记录。" : std::string();
}

// What keeps the table file at path (shown as fileName) from replacing code's table, or an
// empty text when nothing does.
std::string tableFileProblem(const fs::path& path, const CodeTable& code,
                             const std::string& fileName) {
    std::unique_ptr<store::DbfFile> file;
    try {
        file = store::DbfFile::open(path.string());
    } catch (const store::StoreError&) {
        return "“" + fileName + "”不是可以读取的表文件。";
    }
    if (std::string problem = wrongColumns(file->fields(), code.columns, fileName);
        !problem.empty()) {
        return problem;
    }
    return wrongRows(*file, code.columns.front().name == nullptr, fileName);
}

// Copies source beside target and, when the copy is whole and passes check (an empty text),
// renames it over target; the copy beside goes otherwise.
CodeTableUpdate replaceFile(const fs::path& source, const fs::path& target,
                            const std::function<std::string(const fs::path&)>& check) {
    const fs::path beside = target.parent_path() / ("." + target.filename().string() + ".new");
    try {
        const uintmax_t copied = copyFile(source, beside);
        std::error_code sizeUnknown;
        if (copied != fs::file_size(source, sizeUnknown) || sizeUnknown) {
            removeFile(beside);
            return {CodeTableResult::ShortCopy, {}};
        }
        if (const std::string problem = check(beside); !problem.empty()) {
            removeFile(beside);
            return {CodeTableResult::Refused, problem};
        }
        moveFile(beside, target);
        return {CodeTableResult::Updated, {}};
    } catch (...) {
        std::error_code ignored;
        fs::remove(beside, ignored);
        throw;
    }
}

}  // namespace

// The table keeps its rows until a package has been unpacked; then every row of the file is
// deleted and the text file's rows appended, as one unit.
CodeTableUpdate UpdateFromPackage(const CodeTable& code, store::Table& table,
                                  const fs::path& package, ExchangeHost& host) {
    std::optional<UnpackFolder> unpacked;
    try {
        unpacked.emplace();
        Archiver::instance().extract(package, unpacked->path(), {code.textFile});
    } catch (const ArchiverCancelled&) {
        return {CodeTableResult::Cancelled, {}};
    } catch (const ArchiveFormatError& error) {
        return {CodeTableResult::Refused, error.what()};
    } catch (const ArchiverError& error) {
        return {CodeTableResult::ArchiverFailed, error.what()};
    }
    const std::optional<fs::path> textFile = findIgnoringCase(unpacked->path(), code.textFile);
    if (!textFile) {
        return {CodeTableResult::NoTextFile, {}};
    }

    // The dataset may carry a filter that a window left on it: the rows go by a statement over
    // the whole file, and the dataset shows the whole table from now on.
    store::Database& db = table.database();
    const std::string name = fs::path(table.tableName()).stem().string();
    table.close();
    table.setFilter({});
    table.open();
    table.disableControls();
    // A file refused after its rows were read: the unit rolls back, as for any error.
    struct Refused {
        std::string problem;
    };
    std::string problem;
    try {
        RowsUnit(db).touching(table).onRollback([&table] { table.enableControls(); }).run([&] {
            db.run("delete from " + name);
            table.refresh();
            const ExchangeReadCounts counts =
                ReadExchangeFile(textFile->string(), table, host, ExchangeVariant::CodeTable);
            const std::string shown = "“" + textFile->filename().string() + "”";
            // A record of other columns would put its values into the wrong fields; an
            // empty file would empty every list that offers the table's codes.
            if (const int wrong = counts.shortRecords + counts.longRecords; wrong > 0) {
                throw Refused{shown + "中有" + std::to_string(wrong) + "条记录的列数不是代码表的" +
                              std::to_string(table.fieldCount()) + "列。"};
            }
            if (counts.records == 0) {
                throw Refused{"“" + package.filename().string() + "”中的" + shown +
                              "没有任何记录。"};
            }
        });
        table.enableControls();
    } catch (const ExchangeFormatError& error) {
        problem = error.what();
    } catch (const Refused& refused) {
        problem = refused.problem;
    }
    return problem.empty() ? CodeTableUpdate{CodeTableResult::Updated, {}}
                           : CodeTableUpdate{CodeTableResult::Refused, problem};
}

CodeTableUpdate UpdateFromTableFile(TDM& dm, const CodeTable& code, store::Table& table,
                                    TableFileChoice& choice) {
    const std::string baseName = fs::path(code.tableFile).stem().string();
    store::Table& table1 = dm.Table1;
    const bool sharesTable1 =
        table1.active() &&
        store::text::equalsIgnoringCase(fs::path(table1.tableName()).stem().string(), baseName);
    table.close();
    if (sharesTable1) {
        table1.close();
    }
    auto reopen = [&] {
        table.setFilter({});
        table.open();
        if (sharesTable1) {
            table1.open();
        }
    };

    auto replace = [&]() -> CodeTableUpdate {
        const QString chosen = choice.chooseTableFile();
        if (chosen.isEmpty()) {
            return {CodeTableResult::Cancelled, {}};
        }
        if (!chosen.toUpper().endsWith(QLatin1Char('/') +
                                       QString::fromUtf8(code.tableFile).toUpper())) {
            return {CodeTableResult::WrongName, {}};
        }
        store::Database& db = dm.database();
        fs::path target = db.tablePath(baseName);
        if (target.empty()) {
            target = db.directory() / code.tableFile;
        }
        const std::string shownName = fs::path(chosen.toStdString()).filename().string();
        return replaceFile(chosen.toStdString(), target, [&](const fs::path& copy) {
            return tableFileProblem(copy, code, shownName);
        });
    };
    CodeTableUpdate update;
    try {
        update = replace();
    } catch (...) {
        reopen();
        throw;
    }
    reopen();
    return update;
}

}  // namespace exchange
