#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace store {
class Table;
}

// Code-to-text lookups over the data module's code and option tables. Each reads the table's
// file through a statement of its own: the shared dataset's filter, cursor and state neither
// matter nor change, so that what one window looked up never narrows what the next one reads
// as the whole table. Texts compare without their trailing blanks. An empty code or key finds
// nothing.
namespace documents {

// A field and the text it must equal.
using FieldIs = std::pair<std::string_view, std::string_view>;

// The rows of table's file in which every field of conditions equals its text, in file order,
// each with the texts (null as "") of fields, or of every field of the file when fields is
// empty.
std::vector<std::vector<std::string>> CodeTableRows(store::Table& table,
                                                    const std::vector<FieldIs>& conditions,
                                                    const std::vector<std::string_view>& fields);

// The option text (xxmc) of code in the option list field (zddm) of zdxx, or "".
std::string LookupCodeName(store::Table& table, std::string_view field, std::string_view code);

// resultField of the first row whose keyField equals value, or "".
std::string LookupByKey(store::Table& table, std::string_view keyField,
                        std::string_view resultField, std::string_view value);

// keyField's text, a blank and nameField's text of the first row whose keyField equals value;
// "" when that row has no name or there is none.
std::string LookupKeyAndName(store::Table& table, std::string_view keyField,
                             std::string_view nameField, std::string_view value);

// The option texts of a multi-choice value ("a;" or "a;b;"): the first code's text, ";" and
// the second code's text. A value without ";" is one code and gives its text alone.
std::string LookupCodeNamesPair(store::Table& table, std::string_view field,
                                std::string_view value);

}  // namespace documents
