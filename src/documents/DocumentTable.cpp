/*
 * Builds the bookmark texts for a document template from the record shown in the Qryhvel query.
 * Each row of a DocumentTable is one of two kinds: a single bookmark, whose text comes from a
 * TextOf function, or a list, whose columns repeat as numbered bookmarks up to a cap. bookmarksOf
 * names every bookmark a table can fill. fillsOf produces the texts for those bookmarks and
 * reports any list that holds more rows than its cap. The text namespace builds the TextOf
 * functions; each one captures only field names and reads the record when it is called, not when
 * it is built.
 */
#include "DocumentTable.h"

#include "CodeLookups.h"
#include "Dataset.h"
#include "DocumentTexts.h"
#include "Text.h"
#include "UnitDM.h"

namespace documents {

// Only the code "1" gives Family::yy. Any other value, including an empty field, gives Family::rj.
Family familyOf(std::string_view itemCglb) {
    return itemCglb == "1" ? Family::yy : Family::rj;
}

std::string ExportContext::field(std::string_view name) const {
    // Every TextOf below reads the current record through this method, always as text, whatever
    // the column's type.
    return m_dm.Qryhvel.field(name).asText();
}

BookmarkRow unchanged(const std::string& field) {
    // The bookmark is the field name in lower case, so "ITEM_4" fills the bookmark "item_4" with
    // that field's text unchanged.
    return {store::text::lowerAscii(field), text::field(field)};
}

std::string listName(ChildList list) {
    switch (list) {
        case ChildList::Patents:
            return "专利";
        case ChildList::Units:
            return "合作完成单位";
        case ChildList::Persons:
            return "成果完成人员";
        case ChildList::Committee:
            return "评价委员会成员";
    }
    // Reached only for a value outside the four enumerators, which gets an empty name.
    return {};
}

store::Table& listTable(TDM& dm, ChildList list) {
    switch (list) {
        case ChildList::Patents:
            return dm.tblzlqk;
        case ChildList::Units:
            return dm.TblCgwcdw;
        case ChildList::Persons:
            return dm.TblCgwcr;
        case ChildList::Committee:
            break;
    }
    // Committee, and any value outside the enumerators, maps to the committee members table.
    return dm.Tbljdwyhmd;
}

namespace {

std::string rowBookmark(const ListColumn& column, int row) {
    // Rows count from 1, so a column with prefix "P" gives "P_1", "P_2" and so on; FillListRows
    // must number rows the same way.
    return column.prefix + "_" + std::to_string(row);
}

// Merges several lambdas into one callable so that std::visit can take one lambda for each
// alternative of a DocumentRow.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Written out for compilers that do not yet deduce an aggregate's arguments (clang 14, which
// clang-tidy parses with).
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

// Names every bookmark the table can fill, whether or not the current record has data for it.
std::vector<std::string> bookmarksOf(const DocumentTable& table) {
    std::vector<std::string> names;
    for (const DocumentRow& row : table.rows) {
        std::visit(
            Overloaded{[&](const BookmarkRow& bookmark) { names.push_back(bookmark.bookmark); },
                       [&](const ListRows& list) {
                           // The output is row by row: with a cap of 2 and columns A and B, it is
                           // A_1, B_1, A_2, B_2.
                           for (int i = 1; i <= list.cap; ++i) {
                               for (const ListColumn& column : list.columns) {
                                   names.push_back(rowBookmark(column, i));
                               }
                           }
                       }},
            row);
    }
    return names;
}

void filterToCurrentRecord(store::Table& table, const ExportContext& context) {
    // Narrows the table to the rows whose ITEM_4 and ITEM_DQDM match the current record. The
    // filter stays on the table after this returns.
    TDM::FilterToRecord(table, context.field("ITEM_4"), context.field("ITEM_DQDM"));
}

// Appends one fill for each column of each written row, and returns the overflow when the table
// holds more rows than the cap. Example: 7 rows with a cap of 5 fill rows 1 to 5 and return {list,
// 5, 7}. With 3 rows, bookmarks _4 and _5 get no fill at all.
std::optional<LeftOutRows> FillListRows(const ListRows& list, const ExportContext& context,
                                        std::vector<Fill>& fills) {
    store::Table& table = listTable(context.dm(), list.list);
    filterToCurrentRecord(table, context);
    const int rows = table.recordCount();
    const int written = std::min(rows, list.cap);
    // Rewinds the cursor, because an earlier use may have left it anywhere in the table.
    table.first();
    for (int i = 1; i <= written; ++i, table.next()) {
        for (const ListColumn& column : list.columns) {
            fills.push_back({rowBookmark(column, i), table.field(column.field).asText()});
        }
    }
    if (rows > list.cap) {
        // The template name is left empty here; fillsOf sets it, because only the caller knows
        // which table the list came from.
        return LeftOutRows{{}, list.list, list.cap, rows};
    }
    return std::nullopt;
}

DocumentFills fillsOf(const DocumentTable& table, const ExportContext& context) {
    DocumentFills result;
    for (const DocumentRow& row : table.rows) {
        std::visit(Overloaded{[&](const BookmarkRow& bookmark) {
                                  // A TextOf that returns nullopt adds no fill, so the bookmark
                                  // keeps whatever the template holds. An empty string, by
                                  // contrast, is written as a fill.
                                  if (auto text = bookmark.text(context)) {
                                      result.fills.push_back({bookmark.bookmark, *text});
                                  }
                              },
                              [&](const ListRows& list) {
                                  if (auto leftOut = FillListRows(list, context, result.fills)) {
                                      leftOut->templateName = table.templateName;
                                      result.leftOut.push_back(*leftOut);
                                  }
                              }},
                   row);
    }
    return result;
}

namespace text {

namespace {

// The stored code when the data directory lacks the classification table, else its code and
// name.
TextOf classificationOf(std::string field, store::Table TDM::*table, bool TDM::*present) {
    // The table and the presence flag are pointers to TDM members. They are resolved against the
    // context's TDM at each call, so the lambda outlives any particular TDM state.
    return [field = std::move(field), table, present](const ExportContext& context) {
        std::string code = context.field(field);
        TDM& dm = context.dm();
        // The flag is read at call time. When it is false, the raw code is returned unchanged.
        return dm.*present ? LookupKeyAndName(dm.*table, "xxdm", "xxmc", code) : code;
    };
}

}  // namespace

TextOf field(std::string name) {
    return [name = std::move(name)](const ExportContext& context) { return context.field(name); };
}

TextOf widened(std::string name, size_t width) {
    return [name = std::move(name), width](const ExportContext& context) {
        // The field's text and the width are passed together to AppendBreakIfShort.
        return AppendBreakIfShort(context.field(name), width);
    };
}

TextOf codeOf(std::string field) {
    // The code list is named after the field in lower case, so "ITEM_62" is looked up in the list
    // "item_62" of Tblzdxx. The name is lowered once, when the TextOf is built.
    std::string list = store::text::lowerAscii(field);
    return [field = std::move(field), list = std::move(list)](const ExportContext& context) {
        return LookupCodeName(context.dm().Tblzdxx, list, context.field(field));
    };
}

TextOf codesOf(std::string field) {
    std::string list = store::text::lowerAscii(field);
    return [field = std::move(field), list = std::move(list)](const ExportContext& context) {
        // Same list naming as codeOf, but with LookupCodeNamesPair applied to the stored value.
        return LookupCodeNamesPair(context.dm().Tblzdxx, list, context.field(field));
    };
}

TextOf disciplineOf(std::string field) {
    return classificationOf(std::move(field), &TDM::Txkfl2, &TDM::HasDisciplineTable);
}

TextOf libraryClassOf(std::string field) {
    return classificationOf(std::move(field), &TDM::Tztflh2, &TDM::HasClcTable);
}

TextOf periodStart() {
    return [](const ExportContext& context) {
        // periodStart and periodEnd each split ITEM_8 anew and keep one half of the result.
        return SplitPeriodToYearMonth(context.field("ITEM_8")).start;
    };
}

TextOf periodEnd() {
    return [](const ExportContext& context) {
        return SplitPeriodToYearMonth(context.field("ITEM_8")).end;
    };
}

TextOf keyword(int number) {
    return [number](const ExportContext& context) {
        // number counts from 1, so keyword(1) is the first of the three parts split from ITEM_14.
        return SplitSemicolonList3(context.field("ITEM_14")).at(number - 1);
    };
}

TextOf provinceName() {
    return [](const ExportContext& context) {
        return LookupByKey(context.dm().tblProvince, "Province_i", "Province_n",
                           context.field("ITEM_64"));
    };
}

TextOf ministryName() {
    return [](const ExportContext& context) {
        return LookupByKey(context.dm().tblLsbw, "Bwdm", "Bwmc", context.field("ITEM_63"));
    };
}

TextOf JoinWithBracketedText(TextOf text, TextOf bracketed) {
    return
        [text = std::move(text), bracketed = std::move(bracketed)](const ExportContext& context) {
            // A nullopt from either function counts as empty. The bracket is added only when the
            // inner text is not empty: "A" and "B" give "A(B)", "A" and "" give "A", and "" and
            // "B" give "(B)".
            std::string joined = text(context).value_or("");
            std::string inner = bracketed(context).value_or("");
            return inner.empty() ? joined : joined + "(" + inner + ")";
        };
}

TextOf unitAttribute() {
    return JoinWithBracketedText(codeOf("ITEM_62"), codeOf("ITEM_41_3"));
}

TextOf evaluationMethod() {
    return [](const ExportContext& context) {
        const char* list =
            familyOf(context.field("ITEM_CGLB")) == Family::yy ? "item_21" : "item_21_l";
        return LookupCodeName(context.dm().Tblzdxx, list, context.field("ITEM_21"));
    };
}

TextOf datePart(std::string field, std::string DateParts::*part) {
    return [field = std::move(field), part](const ExportContext& context) {
        // part is a pointer to a DateParts member, so one builder serves any of the split date's
        // parts.
        return SplitIsoDate(context.field(field)).*part;
    };
}

TextOf registrationDate() {
    return [](const ExportContext& context) {
        // Reads the query directly instead of through context.field, because it needs the value as
        // a date. A field without a date gives an empty string.
        const auto date = context.dm().Qryhvel.field("ITEM_121").asDate();
        return date ? shortDateText(*date) : std::string();
    };
}

}  // namespace text

std::optional<std::string> InsertNationalPlanName(const ExportContext& context) {
    store::Table& options = context.dm().Tblzdxx;
    // ITEM_126 gives the pair of names and ITEM_140 a single name. bracketNationalPlan combines
    // the two.
    std::string names = LookupCodeNamesPair(options, "item_126", context.field("ITEM_126"));
    return bracketNationalPlan(names,
                               LookupCodeName(options, "item_140", context.field("ITEM_140")));
}

std::optional<std::string> TransformedEnterpriseNote(const ExportContext& context) {
    // Only the stored value "1" yields the note. Any other value, including an empty one, adds no
    // fill.
    if (context.field("ITEM_163") != "1") {
        return std::nullopt;
    }
    return "(属于科研机构转制型企业)";
}

}  // namespace documents
