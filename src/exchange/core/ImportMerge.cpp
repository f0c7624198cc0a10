#include "ImportMerge.h"

#include <algorithm>
#include <array>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Database.h"
#include "Dataset.h"
#include "ExchangeHost.h"
#include "ExportRows.h"
#include "PackageImport.h"
#include "RecordRows.h"
#include "RowsUnit.h"
#include "SqlText.h"
#include "UnitDM.h"

namespace exchange {

namespace {

QString text(store::Dataset& dataset, const char* field) {
    return QString::fromStdString(dataset.field(field).asText()).trimmed();
}

void runSql(store::Database& db, const QString& sql) {
    db.run(sql.toStdString());
}

// The staged child tables, in the order their rows are stored, with the live table each goes
// to.
struct ChildCopy {
    const char* staged;
    store::Table* live;
    bool persons;
};

std::array<ChildCopy, 4> childCopies(TDM& dm) {
    return {{{"zlqktemp", &dm.tblzlqk, false},
             {"cgwcrtemp", &dm.TblCgwcr, true},
             {"jdwyhmdtemp", &dm.Tbljdwyhmd, false},
             {"cgwcdwtemp", &dm.TblCgwcdw, false}}};
}

// Appends row of rows to live, field by field by position, under key and region ".".
void copyRow(store::Dataset& rows, int row, store::Table& live, const QString& key) {
    if (!live.active()) {
        live.open();
    }
    live.append();
    recordrows::copyRowByPosition(rows, row, live);
    live.field("item_4").set(store::Value(key.toStdString()));
    live.field("item_dqdm").set(store::Value("."));
    live.post();
}

// A unit of writes of the merge: the datasets it writes read their files again when it rolls
// back.
RowsUnit mergeUnit(TDM& dm) {
    RowsUnit unit(dm.database());
    for (store::Dataset* rows : std::initializer_list<store::Dataset*>{
             &dm.T_temp_in, &dm.T_temp_out, &dm.tblzlqk, &dm.TblCgwcr, &dm.Tbljdwyhmd,
             &dm.TblCgwcdw, &dm.TblwcrNew}) {
        unit.touching(*rows);
    }
    return unit;
}

// Suspends the observers (the windows' grids) of the datasets a merge writes while it lives:
// each then hears of the merge once, not of every row stored.
class QuietDatasets {
public:
    explicit QuietDatasets(std::vector<store::Dataset*> datasets)
        : m_datasets(std::move(datasets)) {
        for (store::Dataset* rows : m_datasets) {
            rows->disableControls();
        }
    }
    ~QuietDatasets() {
        for (store::Dataset* rows : m_datasets) {
            rows->enableControls();
        }
    }
    QuietDatasets(const QuietDatasets&) = delete;
    QuietDatasets& operator=(const QuietDatasets&) = delete;

private:
    std::vector<store::Dataset*> m_datasets;
};

bool isDigits(const QString& text) {
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return !text.isEmpty();
}

// Why the current staged record cannot be stored, or an empty text when it can: a record
// without one of the three types shows in no list of the main window, and its key must begin
// with the year that the new key is made from.
QString refusal(store::Dataset& staged) {
    const QString name = QString::fromStdString(staged.field("ITEM_3").asText());
    const QString type = text(staged, "ITEM_CGLB");
    const QString key = text(staged, "ITEM_4");
    const QString record = QStringLiteral("“") + name + QStringLiteral("”：");
    if (type != QLatin1String("1") && type != QLatin1String("2") && type != QLatin1String("3")) {
        return record + QStringLiteral("成果类别“") + type + QStringLiteral("”不是1、2或3");
    }
    if (key.size() != 10 || !isDigits(key)) {
        return record + QStringLiteral("成果编号“") + key +
               QStringLiteral("”不是四位年份加六位序号");
    }
    return {};
}

}  // namespace

// What a merge needs to know of the live records, read once and then kept in step with what
// the merge deletes and stores, so that a record costs the same in a large installation as in
// an empty one:
// - the keys it gives, as a record entered here gets its key: above the highest ten-digit key
//   of the year, or the staged key itself when this installation has no record of that year
//   (each year's keys are read when first needed);
// - the live records that bear the staged records' names (trimmed), in file order, found in
//   one reading of the main table: a search per staged name would index every name of the
//   installation.
class ImportMerge::LiveRecords {
public:
    explicit LiveRecords(store::Database& db) : m_db(db) {}

    // The key for the staged record keyed stagedKey (a year and six digits).
    QString nextKey(const QString& stagedKey) {
        const QString year = stagedKey.left(4);
        const Year& known = yearOf(year);
        if (known.records == 0) {
            return stagedKey;
        }
        qlonglong next =
            known.highest >= 0 ? known.highest + 1 : (year + QStringLiteral("000001")).toLongLong();
        // The successor of a year's last serial belongs to the next year, which may have it.
        while (taken(QString::number(next))) {
            ++next;
        }
        return QString::number(next);
    }

    // The first live record bearing name, or nullopt.
    std::optional<RecordKey> bearing(const QString& name) {
        const auto& named = names();
        const auto it = named.find(name);
        return it == named.end() || it->second.empty() ? std::nullopt
                                                       : std::optional(it->second.front());
    }

    // The live record keyed key in region and its child rows were deleted.
    void deleted(const RecordKey& record) {
        const QString key = QString::fromStdString(record.key);
        if (auto it = m_years.find(key.left(4)); it != m_years.end()) {
            // The year is read again when its highest key went.
            if (--it->second.records <= 0 || serialOf(key) == it->second.highest) {
                m_years.erase(it);
            }
        }
        for (auto& [name, records] : names()) {
            std::erase(records, record);
        }
    }
    // The staged record name was stored under key, in this installation's region.
    void stored(const QString& name, const QString& key) {
        if (auto it = m_years.find(key.left(4)); it != m_years.end()) {
            ++it->second.records;
            it->second.highest = std::max(it->second.highest, serialOf(key));
        }
        if (m_names) {
            (*m_names)[name].push_back({key.toStdString(), "."});
        }
    }
    // After a unit of writes that was rolled back, everything is read again.
    void forget() {
        m_years.clear();
        m_names.reset();
    }

private:
    struct Year {
        int records = 0;         // live records whose key begins with the year
        qlonglong highest = -1;  // the highest of their ten-digit keys; -1 for none
    };

    static qlonglong serialOf(const QString& key) {
        return key.size() == 10 && isDigits(key) ? key.toLongLong() : -1;
    }

    const Year& yearOf(const QString& year) {
        if (auto it = m_years.find(year); it != m_years.end()) {
            return it->second;
        }
        Year known;
        const store::ResultSet keys =
            m_db.run("select item_4 from hvel where item_4 like :year",
                     {{"year", store::Value((year + QLatin1Char('%')).toStdString())}},
                     store::Database::Access::ReadOnly);
        for (const std::vector<store::Value>& row : keys.rows) {
            ++known.records;
            known.highest = std::max(known.highest, serialOf(textOf(row[0])));
        }
        return m_years.emplace(year, known).first->second;
    }

    bool taken(const QString& key) {
        return !m_db.run("select 1 from hvel where item_4 = :key",
                         {{"key", store::Value(key.toStdString())}},
                         store::Database::Access::ReadOnly)
                    .rows.empty();
    }

    std::map<QString, std::vector<RecordKey>>& names() {
        if (!m_names) {
            // An IN list is answered by reading the table once, not through an index of names.
            const store::ResultSet live = m_db.run(
                "select item_3, item_4, item_dqdm from hvel"
                " where item_3 in (select trim(item_3) from hveltemp)",
                {}, store::Database::Access::ReadOnly);
            m_names.emplace();
            for (const std::vector<store::Value>& row : live.rows) {
                (*m_names)[textOf(row[0])].push_back(
                    {textOf(row[1]).toStdString(), textOf(row[2]).toStdString()});
            }
        }
        return *m_names;
    }

    static QString textOf(const store::Value& value) {
        return QString::fromStdString(value.asText()).trimmed();
    }

    store::Database& m_db;
    std::map<QString, Year> m_years;
    std::optional<std::map<QString, std::vector<RecordKey>>> m_names;
};

void DeleteRecordChildren(store::Database& db, const QString& key, const QString& region) {
    for (const char* table : {"zlqk", "cgwcdw", "cgwcr", "jdwyhmd"}) {
        runSql(db, QStringLiteral("delete from ") + QLatin1String(table) +
                       QStringLiteral(" where ") + RecordCondition(key, region));
    }
}

ImportMerge::ImportMerge(TDM& dm, PackageImport& staging) : m_dm(dm), m_staging(staging) {}

std::optional<QString> ImportMerge::removeDuplicates(DuplicateQuestions& questions) {
    store::Table& staged = m_dm.T_temp_in;
    LiveRecords live(m_dm.database());
    staged.first();
    while (!staged.eof()) {
        if (!live.bearing(text(staged, "ITEM_3"))) {
            staged.next();
            continue;
        }
        const QString name = QString::fromStdString(staged.field("ITEM_3").asText());
        if (!questions.dropDuplicate(name)) {
            return name;
        }
        m_staging.deleteStagedRecord();
        staged.first();
        questions.stagedRecordDropped();
    }
    return std::nullopt;
}

void ImportMerge::renameCurrent(const QString& name) {
    store::Table& staged = m_dm.T_temp_in;
    try {
        staged.edit();
        staged.field("ITEM_3").set(store::Value(name.toStdString()));
        staged.post();
    } catch (...) {
        if (staged.state() != store::Dataset::State::Browse) {
            staged.cancel();
        }
        throw;
    }
}

QString ImportMerge::CommitImportedRecord(LiveRecords& live, bool withChildRows) {
    store::Table& staged = m_dm.T_temp_in;
    const int row = staged.recNo() - 1;
    const QString oldKey = text(staged, "ITEM_4");
    const QString region = text(staged, "ITEM_DQDM");
    QString key = live.nextKey(oldKey);
    if (withChildRows) {
        store::Query& rows = m_dm.tempquery;
        for (const ChildCopy& child : childCopies(m_dm)) {
            RunQuerySql(rows, QStringLiteral("select * from ") + QLatin1String(child.staged) +
                                  QStringLiteral(" where ") + RecordCondition(oldKey, region));
            for (int i = 0; i < rows.recordCount(); ++i) {
                copyRow(rows, i, *child.live, key);
                if (child.persons) {
                    recordrows::enterKnownPerson(m_dm, rows, i);
                }
            }
        }
    }
    // The main row is the staged record itself, not a search by its key and name, which
    // could find a record of another region as well.
    copyRow(staged, row, m_dm.T_temp_out, key);
    live.stored(text(staged, "ITEM_3"), key);
    return key;
}

bool ImportMerge::mergeCurrent(LiveRecords& live, bool overwrite, bool withChildRows) {
    store::Table& staged = m_dm.T_temp_in;
    RowsUnit unit = mergeUnit(m_dm);
    // What was read of the live records may no longer hold after a rollback.
    unit.onRollback([&live] { live.forget(); });
    return unit.run([&] {
        bool replaced = false;
        if (overwrite) {
            if (const std::optional<RecordKey> same = live.bearing(text(staged, "ITEM_3"))) {
                const QString key = QString::fromStdString(same->key);
                const QString region = QString::fromStdString(same->region);
                DeleteRecordChildren(m_dm.database(), key, region);
                runSql(m_dm.database(),
                       QStringLiteral("delete from hvel where ") + RecordCondition(key, region));
                rereadRows(m_dm.T_temp_out);
                live.deleted(*same);
                replaced = true;
            }
        }
        CommitImportedRecord(live, withChildRows);
        return replaced;
    });
}

void ImportMerge::unstage(bool everything, const std::vector<int>& rows) {
    store::Table& staged = m_dm.T_temp_in;
    RowsUnit(m_dm.database()).touching(staged).run([&] {
        if (everything) {
            m_staging.EmptyTempChildTables();
            runSql(m_dm.database(), QStringLiteral("delete from hveltemp"));
        } else {
            for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
                staged.setRecNo(*row + 1);
                m_staging.DeleteTempChildren();
                staged.deleteRecord();
            }
        }
    });
    staged.refresh();
}

MergeOutcome ImportMerge::storeAll(bool overwrite, MergeProgress& progress, ExchangeHost& host) {
    store::Table& staged = m_dm.T_temp_in;
    staged.first();
    progress.mergeStarts(staged.recordCount());
    MergeOutcome outcome;
    LiveRecords live(m_dm.database());
    // Each record is stored as one unit of writes to the live tables alone. What was stored
    // leaves the staging tables at the end, in one unit: the staging tables are emptied
    // whenever the import window opens, so a merge that is killed leaves nothing staged twice.
    std::vector<int> stored;
    // The staged child rows go with the first record of their key and region that is stored,
    // as if they had left the staging tables with it.
    std::set<RecordKey> childRowsStored;
    // However the merge ends, it ends here once: an error escapes only after mergeEnds().
    std::exception_ptr error;
    {
        // The grids over the live tables hear of the stored records once they all are.
        const QuietDatasets quiet({&m_dm.T_temp_out, &m_dm.tblzlqk, &m_dm.TblCgwcr,
                                   &m_dm.Tbljdwyhmd, &m_dm.TblCgwcdw, &m_dm.TblwcrNew});
        try {
            for (int row = 0; row < staged.recordCount(); ++row) {
                host.keepResponsive();
                staged.setRecNo(row + 1);
                if (overwrite && text(staged, "ITEM_3").isEmpty()) {
                    // a record without a name is not stored
                } else if (const QString refused = refusal(staged); !refused.isEmpty()) {
                    // Told once at the end, with the others; the live record of its name stays.
                    outcome.refusals << refused;
                    ++outcome.failed;
                } else {
                    const RecordKey record{text(staged, "ITEM_4").toStdString(),
                                           text(staged, "ITEM_DQDM").toStdString()};
                    try {
                        const bool withChildRows = !childRowsStored.contains(record);
                        (mergeCurrent(live, overwrite, withChildRows) ? outcome.replaced
                                                                      : outcome.added) += 1;
                        stored.push_back(row);
                        childRowsStored.insert(record);
                    } catch (const std::exception& e) {
                        ++outcome.failed;
                        progress.recordFailed(QString::fromUtf8(e.what()));
                    }
                }
                progress.recordDone();
            }
        } catch (...) {
            error = std::current_exception();
        }
    }
    try {
        // With every record stored, the records without a name under "同名覆盖" go too.
        unstage(outcome.failed == 0 && !error, stored);
        if (!error) {
            RunQuerySql(m_dm.Qryhvel, QString::fromStdString(m_dm.Qryhvel.sql()));
            progress.liveRecordsStored();
        }
    } catch (...) {
        if (!error) {
            error = std::current_exception();
        }
    }
    // After an error what is still staged can be stored again or dropped.
    progress.mergeEnds(!error && outcome.failed == 0);
    if (error) {
        std::rethrow_exception(error);
    }
    return outcome;
}

}  // namespace exchange
