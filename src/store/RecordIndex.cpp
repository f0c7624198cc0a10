// The index of a table file in memory: deleted records, key indexes kept in step with the
// file's writes, what one reading of every record gathers, and the searches by key.

#include "RecordIndexKeys.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <unordered_map>

#include "DbfFile.h"
#include "GbkCodec.h"

namespace store {

using keys::KeptFault;

namespace {

// A field whose values are shared by more records than this on average (in a table of at
// least kFewRecords) narrows no search: its index is not kept.
constexpr size_t kUnselectiveAverage = 64;
// Below this many records no index is dropped as unselective and no search falls back to reading
// every record.
constexpr size_t kFewRecords = 1024;
// A further condition is intersected with the candidates found so far only when it does not
// name many more records than they are.
constexpr size_t kIntersectFactor = 4;
// Candidates that make more than this part of a table (of at least kFewRecords) are read as
// fast by reading every record in order.
constexpr size_t kScanShare = 4;

// The value of field in a raw record as the index keys it: without trailing blanks and NULs.
std::string_view keyOf(std::string_view record, const FieldDef& field) {
    // Precondition: the field's offset and length lie inside record.
    std::string_view key(record.data() + field.offset, static_cast<size_t>(field.length));
    // For a field holding "AB" and two blanks the key is "AB"; an all-blank value gives an empty
    // key.
    while (!key.empty() && (key.back() == ' ' || key.back() == '\0')) {
        key.remove_suffix(1);
    }
    return key;
}

}  // namespace

RecordIndex::RecordIndex(const DbfFile* file) : m_file(file) {}

RecordIndex::~RecordIndex() = default;

// Drops everything learnt about the file, so later queries must learn it again by a reading; the
// deleted list also releases its memory.
void RecordIndex::forget() {
    m_deletedKnown = false;
    m_deleted.clear();
    m_deleted.shrink_to_fit();
    m_undecodable.reset();
    m_keys.clear();
    m_pointersSound = false;
    m_memoCompact.reset();
    m_recalled = true;  // a kept file describes the file as it was before
    m_onDisk = false;
}

// After a pack no deleted records are left, so the empty deleted list is complete and the memo
// holds no unused blocks; key indexes are learnt anew.
void RecordIndex::packed() {
    forget();
    m_deletedKnown = true;
    m_pointersSound = true;
    m_memoCompact = true;
}

// Takes over what other knew and leaves other as after forget(); m_recalled stays set if either
// had it, and m_keyFields is not taken.
void RecordIndex::adopt(RecordIndex& other) {
    m_deletedKnown = other.m_deletedKnown;
    m_deleted = std::move(other.m_deleted);
    m_undecodable = std::move(other.m_undecodable);
    m_keys = std::move(other.m_keys);
    m_pointersSound = other.m_pointersSound;
    m_memoCompact = other.m_memoCompact;
    m_recalled = m_recalled || other.m_recalled;
    m_onDisk = other.m_onDisk;
    other.forget();
}

// m_deleted is kept ascending, which the binary search needs; while it is not known it is empty
// and every record reads as live.
bool RecordIndex::isDeleted(uint32_t recno) const {
    return std::binary_search(m_deleted.begin(), m_deleted.end(), recno);
}

void RecordIndex::flagged(uint32_t recno, bool deleted) {
    m_onDisk = false;
    // A deleted record lists no undecodable fields, so its entries go; undeleting one makes the
    // whole list unknown rather than guess its fields.
    if (m_undecodable) {
        if (deleted) {
            std::erase_if(*m_undecodable, [&](const auto& place) { return place.first == recno; });
        } else {
            m_undecodable.reset();  // its fields were not checked
        }
    }
    // Without a complete deleted list there is nothing to keep in step.
    if (!m_deletedKnown) {
        return;
    }
    // Inserting at the lower bound keeps the list ascending and without duplicates: {2, 9} with 5
    // deleted becomes {2, 5, 9}.
    const auto at = std::lower_bound(m_deleted.begin(), m_deleted.end(), recno);
    const bool listed = at != m_deleted.end() && *at == recno;
    if (deleted && !listed) {
        m_deleted.insert(at, recno);
    } else if (!deleted && listed) {
        m_deleted.erase(at);
    }
}

// Brings the deleted list, undecodable list, memo state and in-memory key indexes in step with
// record written at recno; old holds its previous bytes, or is null when there were none.
void RecordIndex::stored(uint32_t recno, const std::string* old, const std::string& record) {
    if (record.empty()) {
        return;
    }
    m_onDisk = false;
    // Only a missing old record or a changed first byte, where the deletion mark lies, can change
    // the deleted state.
    if (!old || old->empty() || (*old)[0] != record[0]) {
        flagged(recno, DbfFile::isDeletedRecord(record));
    }
    if (m_undecodable) {
        checkText(recno, old, record);
    }
    // m_memoCompact is optional: an unknown state stays unknown, and only a known compact memo can
    // lose that.
    if (old && m_memoCompact == true) {
        // A memo replaced leaves its blocks unused; one appended at the end of the file
        // leaves none.
        for (const FieldDef& def : m_file->fields()) {
            if (def.type == FieldType::Memo && !keyOf(*old, def).empty() &&
                keyOf(*old, def) != keyOf(record, def)) {
                m_memoCompact = false;
            }
        }
    }
    // Fields are listed first because inMemory() may erase from m_keys while the loop runs; null
    // entries, fields judged unselective, get no update.
    std::vector<int> fields;
    for (const auto& [field, index] : m_keys) {
        if (index) {
            fields.push_back(field);
        }
    }
    for (int field : fields) {
        const FieldDef& def = m_file->fields()[static_cast<size_t>(field)];
        const std::string_view key = keyOf(record, def);
        const std::string_view before = old ? keyOf(*old, def) : std::string_view();
        // An unchanged key needs no update; a record without old bytes is always added.
        if (old && before == key) {
            continue;
        }
        // If a kept index cannot be loaded, inMemory() forgets the field and the next reading
        // learns it with this change.
        if (KeyIndex* index = inMemory(field)) {
            if (old) {
                index->remove(recno, before);
            }
            index->add(recno, key);
        }
    }
}

// Brings the (record, field) list of values that are not valid GBK up to date for one record.
void RecordIndex::checkText(uint32_t recno, const std::string* old, const std::string& record) {
    std::vector<std::pair<uint32_t, int>>& places = *m_undecodable;
    // The list is ordered by record then field, so from..to spans exactly this record's entries.
    const auto from = std::lower_bound(places.begin(), places.end(), std::pair(recno, 0));
    auto to = from;
    std::vector<std::pair<uint32_t, int>> found;
    const auto& fields = m_file->fields();
    for (; to != places.end() && to->first == recno; ++to) {
        // A memo the record still points to keeps what was known of it; one stored anew was
        // stored from text, which is GBK.
        const FieldDef& def = fields[static_cast<size_t>(to->second)];
        if (def.type == FieldType::Memo && old && keyOf(*old, def) == keyOf(record, def)) {
            found.push_back(*to);
        }
    }
    // Character fields are checked afresh; found is sorted because kept memo entries were pushed
    // first whatever their field numbers. A deleted record lists nothing.
    if (!DbfFile::isDeletedRecord(record)) {
        for (size_t f = 0; f < fields.size(); ++f) {
            if (fields[f].type == FieldType::Character &&
                !GbkCodec::isValid(record.substr(static_cast<size_t>(fields[f].offset),
                                                 static_cast<size_t>(fields[f].length)))) {
                found.emplace_back(recno, static_cast<int>(f));
            }
        }
        std::sort(found.begin(), found.end());
    } else {
        found.clear();
    }
    // Every entry of found has this recno, so putting them in the span's place keeps the whole
    // list sorted.
    const auto at = places.erase(from, to);
    places.insert(at, found.begin(), found.end());
}

// Null when the field is unknown or judged unselective. An entry whose inMemory() returns a built
// index is replaced by it; otherwise the entry is taken to be a KeyIndex already.
RecordIndex::KeyIndex* RecordIndex::inMemory(int field) {
    const auto known = m_keys.find(field);
    if (known == m_keys.end() || !known->second) {
        return nullptr;
    }
    try {
        if (std::unique_ptr<KeyIndex> built = known->second->inMemory(m_file->recordCount())) {
            known->second = std::move(built);
        }
    } catch (const KeptFault&) {
        m_keys.erase(known);  // not known: learnt again by the next reading
        return nullptr;
    }
    return static_cast<KeyIndex*>(known->second.get());
}

// Removes every non-null entry that is not an in-memory KeyIndex, so those fields count as unknown
// and the next query reads the file; null entries stay.
void RecordIndex::dropKept() {
    std::erase_if(m_keys, [](const auto& entry) {
        return entry.second && !dynamic_cast<const KeyIndex*>(entry.second.get());
    });
}

// ---- one reading of every record --------------------------------------------------------

// Records first .. first + count - 1 of a slice hold one value, whose bytes lie in the
// slice's bytes at offset.
struct RecordIndex::Gathering::Run {
    uint32_t first;
    uint32_t count;
    uint32_t offset;
    uint32_t length;
};

// What one slice yields, kept apart so slices can be gathered on different threads; deleted holds
// record numbers in the order read.
struct RecordIndex::Gathering::OfSlice {
    std::vector<uint32_t> deleted;
    std::vector<std::pair<uint32_t, int>> undecodable;
    std::vector<std::string> bytes;      // by key field
    std::vector<std::vector<Run>> runs;  // by key field
};

// Every slice gets its buffers for every key field up front, so record() never resizes a vector
// another slice shares.
RecordIndex::Gathering::Gathering(std::vector<int> fields, size_t slices)
    : m_fields(std::move(fields)), m_slices(slices) {
    for (OfSlice& slice : m_slices) {
        slice.bytes.resize(m_fields.size());
        slice.runs.resize(m_fields.size());
    }
}

RecordIndex::Gathering::~Gathering() = default;
RecordIndex::Gathering::Gathering(Gathering&&) noexcept = default;
RecordIndex::Gathering& RecordIndex::Gathering::operator=(Gathering&&) noexcept = default;

// Extends the last run when the records follow it directly with the same key, else appends the
// key's bytes. Records 5, 6 and 7 all holding "BJ" become one run {5, 3, offset, 2}, its bytes
// stored once.
void RecordIndex::Gathering::addRun(std::vector<Run>& runs, std::string& bytes, uint32_t first,
                                    uint32_t count, std::string_view key) {
    if (!runs.empty()) {
        Run& last = runs.back();
        if (last.first + last.count == first &&
            std::string_view(bytes).substr(last.offset, last.length) == key) {
            last.count += count;
            return;
        }
    }
    runs.push_back(
        {first, count, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(key.size())});
    bytes.append(key);
}

// Writes only m_slices[slice], so calls for different slices touch no shared state; every field
// gets a run, even for an empty key.
void RecordIndex::Gathering::record(const DbfFile& file, size_t slice, uint32_t recno,
                                    std::string_view record) {
    OfSlice& of = m_slices[slice];
    if (DbfFile::isDeletedRecord(record)) {
        of.deleted.push_back(recno);
    }
    for (size_t i = 0; i < m_fields.size(); ++i) {
        addRun(of.runs[i], of.bytes[i], recno, 1,
               keyOf(record, file.fields()[static_cast<size_t>(m_fields[i])]));
    }
}

void RecordIndex::Gathering::undecodable(size_t slice, uint32_t recno, int field) {
    m_slices[slice].undecodable.emplace_back(recno, field);
}

// Joined in slice order: ascending only when each slice lists its records in order and precedes
// the next slice's, which isDeleted() needs of m_deleted.
std::vector<uint32_t> RecordIndex::Gathering::deleted() const {
    std::vector<uint32_t> all;
    for (const OfSlice& slice : m_slices) {
        all.insert(all.end(), slice.deleted.begin(), slice.deleted.end());
    }
    return all;
}

const std::vector<uint32_t>& RecordIndex::Gathering::deletedIn(size_t slice) const {
    return m_slices[slice].deleted;
}

// Describes the file as a pack leaves it: one slice, no deleted records, and each live record
// renumbered down by the count of deleted records before it.
RecordIndex::Gathering RecordIndex::Gathering::afterPack() const {
    const std::vector<uint32_t> gone = deleted();
    Gathering packed(m_fields, 1);
    OfSlice& into = packed.m_slices[0];
    packed.m_textChecked = m_textChecked;
    for (const OfSlice& slice : m_slices) {
        for (const auto& [recno, field] : slice.undecodable) {  // live records only
            // With {3, 7} deleted, lower_bound finds 2 below record 9, which becomes 7.
            const auto before = std::lower_bound(gone.begin(), gone.end(), recno) - gone.begin();
            into.undecodable.emplace_back(recno - static_cast<uint32_t>(before), field);
        }
    }
    for (size_t i = 0; i < m_fields.size(); ++i) {
        // Not reset between runs or slices, which come in ascending record order, so gone is
        // walked once per field.
        size_t before = 0;  // of the deleted records, those before recno
        for (const OfSlice& slice : m_slices) {
            for (const Run& run : slice.runs[i]) {
                const std::string_view key =
                    std::string_view(slice.bytes[i]).substr(run.offset, run.length);
                const uint32_t end = run.first + run.count;
                for (uint32_t recno = run.first; recno < end;) {
                    while (before < gone.size() && gone[before] < recno) {
                        ++before;
                    }
                    // The run is cut at the next deleted record. With {3, 7} deleted, records 2..9
                    // give 2, then 4..6 as 3..5, then 8..9 as 6..7; addRun joins these into one
                    // run 2..7.
                    const uint32_t stop = before < gone.size() ? std::min(end, gone[before]) : end;
                    if (recno < stop) {
                        addRun(into.runs[i], into.bytes[i], recno - static_cast<uint32_t>(before),
                               stop - recno, key);
                    }
                    recno = stop + 1;  // past the deleted record that stopped the run
                }
            }
        }
    }
    return packed;
}

// Replaces the deleted list; undecodable entries are replaced only when the reading checked text,
// and fields not gathered keep their entries.
void RecordIndex::learn(const Gathering& gathering) {
    m_onDisk = false;
    m_deleted = gathering.deleted();
    m_deletedKnown = true;
    if (gathering.m_textChecked) {
        std::vector<std::pair<uint32_t, int>> undecodable;
        for (const Gathering::OfSlice& slice : gathering.m_slices) {
            undecodable.insert(undecodable.end(), slice.undecodable.begin(),
                               slice.undecodable.end());
        }
        std::sort(undecodable.begin(), undecodable.end());
        m_undecodable = std::move(undecodable);
    }
    const uint32_t count = m_file->recordCount();
    for (size_t i = 0; i < gathering.m_fields.size(); ++i) {
        auto built = std::make_unique<KeyIndex>(count);
        for (const Gathering::OfSlice& slice : gathering.m_slices) {
            const std::string_view bytes = slice.bytes[i];
            for (const Gathering::Run& run : slice.runs[i]) {
                built->addRun(run.first, run.count, bytes.substr(run.offset, run.length));
            }
        }
        // Null marks a field read and judged unselective, unlike a missing entry. With 10000
        // records, 100 distinct values give 6400 < 10000 and no index; 200 give 12800 and the
        // index is kept.
        const bool unselective =
            count >= kFewRecords && built->distinct() * kUnselectiveAverage < count;
        m_keys[gathering.m_fields[i]] = unselective ? nullptr : std::move(built);
    }
}

// Read on several threads at once; what it learns is kept beside the file (by the pack, for a
// file opened for one).
void RecordIndex::scan(const std::vector<int>& fields) {
    // Key fields not yet known join the asked ones, so one reading serves them too.
    std::vector<int> all = fields;
    for (int field : m_keyFields) {
        if (!m_keys.contains(field) && std::find(all.begin(), all.end(), field) == all.end()) {
            all.push_back(field);
        }
    }
    Gathering gathering(all, m_file->sliceCount());
    const size_t length = static_cast<size_t>(m_file->recordLength());
    m_file->readInSlices([&](const DbfFile::RecordSlice& slice) {
        // A slice holds whole records back to back: with 100-byte records, offset 300 is record
        // slice.first + 3.
        for (size_t at = 0; at < slice.records.size(); at += length) {
            gathering.record(*m_file, slice.index, slice.first + static_cast<uint32_t>(at / length),
                             slice.records.substr(at, length));
        }
        return false;
    });
    learn(gathering);
    if (!m_file->isExclusive()) {
        keep();  // an exclusive open is for a pack, which keeps what its own reading learns
    }
}

const std::optional<std::vector<std::pair<uint32_t, int>>>& RecordIndex::undecodable() {
    recall();
    return m_undecodable;
}

// Unlike liveRecords() this never reads the file; nullopt means not yet known.
std::optional<bool> RecordIndex::anyDeleted() {
    recall();
    if (!m_deletedKnown) {
        return std::nullopt;
    }
    return !m_deleted.empty();
}

RowNumbers RecordIndex::liveRecords() {
    recall();
    if (!m_deletedKnown) {
        // A reading with no fields asked still learns the deleted list and any key fields not yet
        // known.
        scan({});
    }
    const uint32_t count = m_file->recordCount();
    if (m_deleted.empty()) {
        return RowNumbers::allUpTo(count);
    }
    std::vector<uint32_t> live;
    live.reserve(count - m_deleted.size());
    auto deleted = m_deleted.begin();
    // Record numbers run 1..recordCount(); both sequences ascend, so with 5 records and {2, 4}
    // deleted this gives 1, 3, 5.
    for (uint32_t recno = 1; recno <= count; ++recno) {
        if (deleted != m_deleted.end() && *deleted == recno) {
            ++deleted;
        } else {
            live.push_back(recno);
        }
    }
    return RowNumbers(std::move(live));
}

RecordIndex::Ordered RecordIndex::inOrderOf(int field, bool descending, Compare compare) {
    try {
        // A fault in a kept index drops every kept entry and tries once more; a fault in the
        // second try reaches the caller.
        return orderOf(field, descending, compare);
    } catch (const KeptFault&) {
        dropKept();
        return orderOf(field, descending, compare);
    }
}

// Live records grouped by value, groups ordered by compare; valueOf gives for each record the
// place of its value in values.
RecordIndex::Ordered RecordIndex::orderOf(int field, bool descending, Compare compare) {
    recall();
    if (!m_keys.contains(field)) {
        scan({field});
    }
    // Each value (GBK) with its live records in file order, all in one array: value i has
    // records[starts[i] .. starts[i + 1]).
    std::vector<std::string> gbkValues;
    std::vector<uint32_t> records;
    std::vector<size_t> starts;
    auto addValue = [&](std::string_view gbk) {
        gbkValues.emplace_back(gbk);
        starts.push_back(records.size());
    };
    // A null entry, an unselective field, takes the reading below.
    if (const Keys* index = m_keys[field].get()) {
        records.reserve(m_file->recordCount());
        index->eachValue([&](std::string_view gbk, const std::vector<uint32_t>& ofValue) {
            addValue(gbk);
            for (uint32_t recno : ofValue) {
                if (!isDeleted(recno)) {
                    records.push_back(recno);
                }
            }
        });
    } else {
        // Few values: gathered from a reading of every record.
        std::map<std::string, std::vector<uint32_t>> byValue;
        const FieldDef& def = m_file->fields()[static_cast<size_t>(field)];
        std::string record;
        // std::map orders the values by their bytes; only live records are kept.
        for (uint32_t recno = 1; recno <= m_file->recordCount(); ++recno) {
            m_file->readRecord(recno, record);
            if (!DbfFile::isDeletedRecord(record)) {
                byValue[std::string(keyOf(record, def))].push_back(recno);
            }
        }
        for (const auto& [gbk, ofValue] : byValue) {
            addValue(gbk);
            records.insert(records.end(), ofValue.begin(), ofValue.end());
        }
    }
    starts.push_back(records.size());
    Ordered ordered;
    std::vector<uint32_t> group;  // by value number: the value's place in gbkValues
    for (size_t i = 0; i < gbkValues.size(); ++i) {
        // A value whose records are all deleted is left out; a NULL value orders as the empty
        // string.
        if (starts[i] < starts[i + 1]) {
            const Value text = DbfFile::decodeText(gbkValues[i]);
            ordered.values.push_back(text.isNull() ? std::string() : text.asText());
            group.push_back(static_cast<uint32_t>(i));
        }
    }
    std::vector<uint32_t> byText(group.size());
    for (size_t i = 0; i < byText.size(); ++i) {
        byText[i] = static_cast<uint32_t>(i);
    }
    // Values that come in ascending order, each before the next (a kept index holds them in
    // byte order), need only be turned round for a descending order.
    bool ascending = true;
    // Each value must be strictly below the next; a tie or inversion sends the list to the stable
    // sort, where tied values keep their byte order even when descending.
    for (size_t i = 1; ascending && i < byText.size(); ++i) {
        ascending = compare(ordered.values[i - 1], ordered.values[i]) < 0;
    }
    if (ascending && descending) {
        std::reverse(byText.begin(), byText.end());
    } else if (!ascending) {
        std::stable_sort(byText.begin(), byText.end(), [&](uint32_t a, uint32_t b) {
            const int order = compare(ordered.values[a], ordered.values[b]);
            return descending ? order > 0 : order < 0;
        });
    }
    ordered.records.reserve(records.size());
    ordered.valueOf.reserve(records.size());
    // Within a value records stay in file order; valueOf[k] is the position in values of
    // records[k]'s value.
    for (uint32_t value : byText) {
        for (size_t at = starts[group[value]]; at < starts[group[value] + 1]; ++at) {
            ordered.records.push_back(records[at]);
            ordered.valueOf.push_back(value);
        }
    }
    return ordered;
}

std::optional<std::vector<uint32_t>> RecordIndex::candidates(
    const std::vector<Condition>& conditions) {
    try {
        return candidatesOf(conditions);
    } catch (const KeptFault&) {
        dropKept();
        return candidatesOf(conditions);
    }
}

std::optional<std::vector<uint32_t>> RecordIndex::candidatesOf(
    const std::vector<Condition>& conditions) {
    const auto& fields = m_file->fields();
    // An index serves only an existing character field; an empty prefix matches every record and
    // narrows nothing.
    auto indexable = [&](const Condition& condition) {
        return condition.field >= 0 && static_cast<size_t>(condition.field) < fields.size() &&
               fields[static_cast<size_t>(condition.field)].type == FieldType::Character &&
               !(condition.prefix && condition.gbk.empty());
    };
    recall();
    // The fields not indexed yet are indexed (in one reading of the file) unless a field of
    // the conditions already has its index: then that one serves, without a reading.
    std::vector<int> unknown;
    // Any non-null entry, kept or in memory, serves; null entries neither serve nor ask for a
    // reading.
    bool served = false;
    for (const Condition& condition : conditions) {
        if (!indexable(condition)) {
            continue;
        }
        const auto known = m_keys.find(condition.field);
        served = served || (known != m_keys.end() && known->second != nullptr);
        if (known == m_keys.end() &&
            std::find(unknown.begin(), unknown.end(), condition.field) == unknown.end()) {
            unknown.push_back(condition.field);
        }
    }
    if (!unknown.empty() && !served) {
        scan(unknown);
    }

    struct Choice {
        const Condition* condition;
        const Keys* index;
        size_t estimate;
    };
    std::vector<Choice> choices;
    for (const Condition& condition : conditions) {
        if (!indexable(condition)) {
            continue;
        }
        const auto known = m_keys.find(condition.field);
        if (const Keys* index = known == m_keys.end() ? nullptr : known->second.get()) {
            choices.push_back({&condition, index,
                               condition.prefix ? index->prefixCount(condition.gbk)
                                                : index->count(condition.gbk)});
        }
    }
    std::stable_sort(choices.begin(), choices.end(),
                     [](const Choice& a, const Choice& b) { return a.estimate < b.estimate; });
    const uint32_t count = m_file->recordCount();
    // nullopt tells the caller to read every record: no usable index, or even the narrowest
    // condition names over a quarter of a large table. With 10000 records an estimate of 3000
    // gives 12000 > 10000 and falls back; 2000 proceeds.
    if (choices.empty() ||
        (count >= kFewRecords && choices.front().estimate * kScanShare > count)) {
        return std::nullopt;
    }
    // set_intersection below needs collect() to give ascending record numbers.
    auto collect = [](const Choice& choice) {
        std::vector<uint32_t> records;
        if (choice.condition->prefix) {
            choice.index->collectPrefix(choice.condition->gbk, records);
        } else {
            choice.index->collect(choice.condition->gbk, records);
        }
        return records;
    };
    std::vector<uint32_t> result = collect(choices.front());
    for (size_t i = 1; i < choices.size() && !result.empty(); ++i) {
        // Choices are sorted by estimate, so once one is too large all later ones are too. With 50
        // candidates, an estimate of 300 exceeds 200 and ends the narrowing.
        if (choices[i].estimate > kIntersectFactor * result.size()) {
            break;
        }
        const std::vector<uint32_t> other = collect(choices[i]);
        std::vector<uint32_t> both;
        std::set_intersection(result.begin(), result.end(), other.begin(), other.end(),
                              std::back_inserter(both));
        result = std::move(both);
    }
    // Conditions skipped or left out of the narrowing are not applied, so the result may hold
    // records that fail them.
    std::erase_if(result, [this](uint32_t recno) { return isDeleted(recno); });
    return result;
}

}  // namespace store
