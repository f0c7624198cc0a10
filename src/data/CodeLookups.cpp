/*
 * Builds read-only SQL over a table's file to turn codes into their texts. CodeTableRows writes
 * one select from the requested fields, the table's file stem and equality conditions bound as
 * parameters. It returns every matching row as text in rowid order. firstRow keeps the first such
 * row, and the Lookup functions build on it for single codes, keyed fields, key-and-name pairs and
 * two-code values. None of these touch the table's own filter or cursor, because each runs its own
 * statement through the table's database.
 */
#include "CodeLookups.h"

#include <filesystem>

#include "Database.h"
#include "Dataset.h"
#include "Text.h"

namespace documents {

namespace {

// Wraps name in double quotes and doubles any quote inside it, so ab"c becomes "ab""c"; every
// field and table name in the SQL passes through here.
std::string identifier(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

// fields of the first row of table in which every condition holds, or none when no row does.
std::vector<std::string> firstRow(store::Table& table, const std::vector<FieldIs>& conditions,
                                  const std::vector<std::string_view>& fields) {
    // Every matching row is fetched and all but the first are dropped; an empty result gives an
    // empty vector.
    std::vector<std::vector<std::string>> rows = CodeTableRows(table, conditions, fields);
    return rows.empty() ? std::vector<std::string>() : std::move(rows.front());
}

}  // namespace

std::vector<std::vector<std::string>> CodeTableRows(store::Table& table,
                                                    const std::vector<FieldIs>& conditions,
                                                    const std::vector<std::string_view>& fields) {
    std::string sql = "select ";
    for (size_t i = 0; i < fields.size(); ++i) {
        sql += (i ? ", " : "") + identifier(fields[i]);
    }
    // With no fields the statement becomes "select * from ...", so every column of the file comes
    // back.
    sql += fields.empty() ? "*" : "";
    // Only the file stem names the table, so a tableName of cgwcr.DBF queries "cgwcr".
    sql += " from " + identifier(std::filesystem::path(table.tableName()).stem().string());
    store::Params params;
    for (size_t i = 0; i < conditions.size(); ++i) {
        // Values are bound as :v0, :v1, ... in condition order rather than spliced into the SQL;
        // only field names are written inline, quoted.
        const std::string name = ":v" + std::to_string(i);
        sql += (i ? " and " : " where ") + identifier(conditions[i].first) + " = " + name;
        params.emplace_back(name, store::Value(std::string(conditions[i].second)));
    }
    // rowid order makes "first row" mean first in the file.
    sql += " order by rowid";
    const store::ResultSet result =
        table.database().run(sql, params, store::Database::Access::ReadOnly);
    std::vector<std::vector<std::string>> rows;
    rows.reserve(result.rows.size());
    for (const std::vector<store::Value>& values : result.rows) {
        std::vector<std::string>& row = rows.emplace_back();
        for (const store::Value& value : values) {
            // asText turns each value, null included, into the row's text.
            row.push_back(value.asText());
        }
    }
    return rows;
}

std::string LookupCodeName(store::Table& table, std::string_view field, std::string_view code) {
    if (code.empty()) {
        return {};
    }
    const std::vector<std::string> row =
        firstRow(table, {{"zddm", field}, {"xxdm", code}}, {"xxmc"});
    return row.empty() ? std::string() : row[0];
}

std::string LookupByKey(store::Table& table, std::string_view keyField,
                        std::string_view resultField, std::string_view value) {
    if (value.empty()) {
        return {};
    }
    const std::vector<std::string> row = firstRow(table, {{keyField, value}}, {resultField});
    return row.empty() ? std::string() : row[0];
}

std::string LookupKeyAndName(store::Table& table, std::string_view keyField,
                             std::string_view nameField, std::string_view value) {
    if (value.empty()) {
        return {};
    }
    const std::vector<std::string> row =
        firstRow(table, {{keyField, value}}, {keyField, nameField});
    // The key text comes from the row rather than from value, so key 01 with name X gives "01 X";
    // an empty name gives "".
    return row.empty() || row[1].empty() ? std::string() : row[0] + " " + row[1];
}

std::string LookupCodeNamesPair(store::Table& table, std::string_view field,
                                std::string_view value) {
    using store::text::trimBlanks;
    // For "a;b;" the first code is "a" and the second is "b" (from "b;" cut at its ';'), giving
    // text(a) + ";" + text(b). For "a;" the second code is empty, and LookupCodeName gives "" for
    // it, so the result is text(a) + ";". Each code is trimmed before lookup.
    size_t separator = value.find(';');
    if (separator == std::string_view::npos) {
        return LookupCodeName(table, field, trimBlanks(value));
    }
    std::string_view rest = value.substr(separator + 1);
    size_t second = rest.find(';');
    std::string_view secondCode =
        second == std::string_view::npos ? std::string_view() : rest.substr(0, second);
    return LookupCodeName(table, field, trimBlanks(value.substr(0, separator))) + ";" +
           LookupCodeName(table, field, trimBlanks(secondCode));
}

}  // namespace documents
