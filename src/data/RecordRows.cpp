/*
 * Works on a record and its rows in the data module's child tables. It allocates record keys,
 * filters and reopens the child tables, copies a row between datasets by position or by name, and
 * keeps cgwcrNew's known persons current. renumberRows rewrites a numbering field inside a
 * RowsUnit, so a failure rolls back and every dataset rereads. rereadRows is the reread it uses.
 */
#include "RecordRows.h"

#include <algorithm>

#include "Database.h"
#include "Dataset.h"
#include "RowsUnit.h"
#include "SqlText.h"
#include "UnitDM.h"

namespace recordrows {

std::array<store::Table*, 4> childTables(TDM& dm) {
    // The same four tables, in the same order, that TDM::FilterChildTables filters.
    return {&dm.TblCgwcdw, &dm.tblzlqk, &dm.Tbljdwyhmd, &dm.TblCgwcr};
}

void filterToRecord(store::Table& table, const QString& key, const QString& region) {
    TDM::FilterToRecord(table, key.toStdString(), region.toStdString());
}

void reopenChildTables(TDM& dm) {
    for (store::Table* children : childTables(dm)) {
        children->close();
        children->open();
    }
}

QString nextRecordKey(TDM& dm, const QString& year) {
    store::Query& query = dm.tempquery;
    // The year text goes into a like pattern, so every key starting with the year is scanned.
    RunQuerySql(query, QStringLiteral("select item_4 from hvel where item_4 like '") +
                           QuoteSqlText(year) + QStringLiteral("%'"));
    // Keys are compared as numbers; a key that is not ten digits takes no part.
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    qlonglong highest = -1;
    for (query.first(); !query.eof(); query.next()) {
        const QString key = QString::fromStdString(query.field("item_4").asText());
        bool ok = false;
        const qlonglong number = key.toLongLong(&ok);
        // The size and digit checks drop keys such as "2023-1" or "2023000001A", and ok guards the
        // conversion. With year 2023 and highest 2023000041, next is 2023000042.
        if (key.size() == 10 && std::all_of(key.begin(), key.end(), isDigit) && ok &&
            number > highest) {
            highest = number;
        }
    }
    // With no ten-digit key for the year, next starts at year + "000001", e.g. 2023000001.
    qlonglong next = highest >= 0 ? highest + 1 : (year + QStringLiteral("000001")).toLongLong();
    // The successor of a year's last serial belongs to the next year, which may have it.
    for (;; ++next) {
        // Each candidate is probed by exact match and raised by one until no row holds it.
        RunQuerySql(query, QStringLiteral("select item_4 from hvel where item_4='") +
                               QString::number(next) + QStringLiteral("'"));
        if (query.recordCount() == 0) {
            return QString::number(next);
        }
    }
}

QString personName(store::Dataset& rows, int row) {
    return QString::fromStdString(rows.valueAt(row, rows.fieldIndex("ITEM_180")).asText())
        .trimmed();
}

void copyRowByPosition(store::Dataset& from, int row, store::Dataset& to) {
    // Only the columns both datasets have by position are copied; extra columns of to keep their
    // values.
    const int columns = std::min(from.fieldCount(), to.fieldCount());
    for (int i = 0; i < columns; ++i) {
        to.field(i).set(from.valueAt(row, i));
    }
}

void copyRowByName(store::Dataset& from, int row, store::Dataset& to) {
    for (int i = 0; i < to.fieldCount(); ++i) {
        const int source = from.fieldIndex(to.fieldDef(i).name);
        // Columns of to with no column of the same name in from are left as they are.
        if (source >= 0) {
            to.field(i).set(from.valueAt(row, source));
        }
    }
}

void enterKnownPerson(TDM& dm, store::Dataset& from, int row) {
    const QString name = personName(from, row);
    // An empty or blank name leaves cgwcrNew untouched, filter included.
    if (name.isEmpty()) {
        return;
    }
    store::Table& known = dm.TblwcrNew;
    known.close();
    known.setFilter((QStringLiteral("item_180 ='") + QuoteFilterText(name) + QStringLiteral("'"))
                        .toStdString());
    known.open();
    // A name held by two or more rows is ambiguous, so none of them is overwritten.
    if (known.recordCount() > 1) {
        return;
    }
    if (known.recordCount() == 0) {
        known.append();
    } else {
        known.first();
        known.edit();
    }
    try {
        copyRowByName(from, row, known);
        known.post();
    } catch (...) {
        // Cancel drops the pending append or edit so cgwcrNew is not left mid-edit, then the error
        // goes on.
        known.cancel();
        throw;
    }
}

}  // namespace recordrows

void rereadRows(store::Dataset& rows) {
    // Cancelling first discards the edit buffer so refresh shows only what the files hold.
    if (rows.state() == store::Dataset::State::Edit ||
        rows.state() == store::Dataset::State::Insert) {
        rows.cancel();
    }
    if (rows.active()) {
        rows.refresh();
    }
}

void renumberRows(store::Dataset& rows, const std::string& field,
                  const std::function<void(store::Dataset&)>& perRow) {
    if (!rows.active()) {
        rows.open();
    }
    rows.disableControls();
    RowsUnit unit(rows.database());
    // The rollback callback re-enables controls because the exception skips the enableControls
    // below.
    unit.touching(rows).onRollback([&rows] { rows.enableControls(); });
    unit.run([&] {
        // The field is resolved only when there are rows; with none the loop never runs and -1 is
        // never used.
        const int column = rows.recordCount() > 0 ? rows.field(field).index() : -1;
        int number = 0;
        for (rows.first(); !rows.eof(); rows.next()) {
            const store::Value numbered(static_cast<double>(++number));
            // Numbers are compared as text, so a field already reading "3" on the third row is
            // skipped, but only without perRow.
            if (!perRow && rows.field(column).asText() == numbered.asText()) {
                continue;
            }
            rows.edit();
            rows.field(column).set(numbered);
            if (perRow) {
                perRow(rows);
            }
            rows.post();
        }
    });
    rows.enableControls();
}
