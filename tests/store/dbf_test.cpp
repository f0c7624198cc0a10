/*
 * Exercises the dBase table layer through DbfFile: each test builds a table in a fresh temporary
 * folder, then reads, writes or corrupts its bytes directly and checks what DbfFile reads, writes,
 * refuses or repairs. Byte offsets come from the six-field sample layout, so the Field enum,
 * sampleFields, kHeaderLength and kRecordLength must change together. The groups cover the exact
 * bytes written, value conversion and refusal, GBK handling, locking, nested transactions, packing
 * (including tables read in slices and memo relayout), recovery from a pack stopped at each
 * rename, and damaged headers or memo files. Parameterized suites take their cases from small
 * structs that PrintTo names in test output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <set>

#include "Database.h"
#include "DbfFile.h"
#include "Errors.h"
#include "GbkCodec.h"
#include "StoreTestSupport.h"

namespace store {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

// Indexes of the sample fields in the order sampleFields lists them; tests pass these where
// DbfFile takes a field index, so reordering either one shifts every offset below.
enum Field { Key, Name, Amount, Day, Flag, Notes };

// One field of each type the writer creates: key and name text, a numeric with two decimals, a
// date, a logical, and a memo whose 10-byte slot holds a block number.
std::vector<FieldDef> sampleFields() {
    return {{"ITEM_4", FieldType::Character, 10, 0}, {"ITEM_3", FieldType::Character, 20, 0},
            {"ITEM_45", FieldType::Numeric, 12, 2},  {"ITEM_121", FieldType::Date, 8, 0},
            {"FLAG", FieldType::Logical, 1, 0},      {"ITEM_13", FieldType::Memo, 10, 0}};
}

// A 32-byte file header, one 32-byte descriptor per field, then the single 0x0D terminator byte
// checked at the end of the header.
constexpr int kHeaderLength = 32 + 6 * 32 + 1;                // 225
// A deletion-flag byte, then each field's width in declaration order, so within a record the key
// starts at 1, the name at 11, the amount at 31, the date at 43, the flag at 51 and the memo
// pointer at 52.
constexpr int kRecordLength = 1 + 10 + 20 + 12 + 8 + 1 + 10;  // 62

// Reads a four-byte header or memo field by copying, which avoids an unaligned read from the
// string's buffer.
uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}
uint16_t le16(const std::string& bytes, size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
}

// 700 x's, CR LF, then a Chinese line: three blocks' worth of memo never, two blocks always.
const std::string kLongMemo = std::string(700, 'x') + "\r\n第二行";

// Each test gets its own temporary folder holding hvel.DBF and, for memo tables, its memo file;
// the tests reread raw bytes with readBytes to see what reached the disk.
class DbfTest : public ::testing::Test {
protected:
    // Creates the sample table and opens it, exclusive by default because pack is refused on a
    // shared open.
    std::unique_ptr<DbfFile> makeTable(LockMode lock = LockMode::Exclusive) {
        DbfFile::create(path, sampleFields());
        return DbfFile::open(path, lock);
    }
    // Two rows, the second deleted; the first has a two-block memo.
    void fillSample(DbfFile& table) {
        // The first row fills every field: the name takes four GBK bytes, 3.456 is stored as 3.46
        // and kLongMemo takes memo blocks 1 and 2.
        table.append({{Key, "2004000001"},
                      {Name, "中文"},
                      {Amount, 3.456},
                      {Day, Date{2004, 5, 1}},
                      {Flag, true},
                      {Notes, kLongMemo}});
        // Only the key is set, so the other fields are written blank and read back null.
        table.append({{Key, "2004000002"}});
        // Record numbers start at 1; this marks row 2 with '*' in its flag byte without removing
        // it.
        table.setDeleted(2, true);
    }
    // The memo file name create gives the sample table; FindsTheMemoFileWhateverItsCase renames it
    // to check the lower-case form.
    std::string dbtPath() const { return dir.file("hvel.DBT"); }

    TempDir dir;
    // dir is declared first, so it is constructed before this initializer calls dir.file; swapping
    // the two members would use dir before it exists.
    std::string path = dir.file("hvel.DBF");
};

TEST_F(DbfTest, WritesDbaseThreeWithMemoAtTheBytesThatMatter) {
    {
        // Scoped so the table object is destroyed before the file's bytes are read.
        auto table = makeTable();
        fillSample(*table);
    }
    std::string dbf = readBytes(path);
    // Header, two 62-byte records and the trailing 0x1A end byte: 225 + 124 + 1 = 350 bytes; the
    // deleted record still takes its place.
    ASSERT_EQ(dbf.size(), size_t(kHeaderLength + 2 * kRecordLength + 1));
    // With a memo field the version byte is 0x83; the no-memo table below gets 0x03.
    EXPECT_EQ(uint8_t(dbf[0]), 0x83);
    // Bytes 1 and 2 hold the last-update year as years since 1900, as tm_year counts it, and the
    // month counted from 1, taken from local time when the file is written.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(uint8_t(dbf[1]), local.tm_year);
    EXPECT_EQ(uint8_t(dbf[2]), local.tm_mon + 1);
    // Bytes 4-7 count both records, the deleted one included; bytes 8-9 and 10-11 hold the header
    // and record lengths.
    EXPECT_EQ(le32(dbf, 4), 2u);
    EXPECT_EQ(le16(dbf, 8), kHeaderLength);
    EXPECT_EQ(le16(dbf, 10), kRecordLength);
    // Byte 28 stays zero and the language byte at 29 is 0x7A, one of the values
    // ReadsLanguageBytesThatMeanGbk reads as GBK.
    EXPECT_EQ(uint8_t(dbf[28]), 0);
    EXPECT_EQ(uint8_t(dbf[29]), 0x7A);
    // First descriptor: the name NUL-padded to 11 bytes, type 'C' at 11, four zero bytes, then
    // width 10 at 16 and zero decimals at 17.
    EXPECT_EQ(dbf.substr(32, 18), std::string("ITEM_4\0\0\0\0\0C\0\0\0\0\x0A\0", 18));
    // Each later descriptor starts 32 bytes on; only its type or width bytes are checked.
    EXPECT_EQ(dbf.substr(64 + 16, 2), std::string("\x14\0", 2));             // ITEM_3 C(20)
    EXPECT_EQ(dbf.substr(96 + 11, 7), std::string("N\0\0\0\0\x0C\x02", 7));  // N(12,2)
    EXPECT_EQ(dbf[128 + 11], 'D');
    EXPECT_EQ(dbf[160 + 11], 'L');
    EXPECT_EQ(dbf[192 + 11], 'M');
    EXPECT_EQ(dbf[kHeaderLength - 1], 0x0D);

    std::string first = dbf.substr(kHeaderLength, kRecordLength);
    // Record 1: blank flag, key, name blank-padded to 20, amount right-aligned in 12 with two
    // decimals, date as YYYYMMDD, 'T', and memo block 1 right-aligned in 10.
    EXPECT_EQ(first, " 2004000001" + *GbkCodec::encode("中文") + std::string(16, ' ') +
                         "        3.46" + "20040501" + "T" + "         1");
    std::string second = dbf.substr(kHeaderLength + kRecordLength, kRecordLength);
    // The deleted row: '*' then the key, and blanks for every empty field, its memo pointer
    // included.
    EXPECT_EQ(second, "*2004000002" + std::string(kRecordLength - 11, ' '));
    EXPECT_EQ(dbf.back(), 0x1A);

    std::string dbt = readBytes(dbtPath());
    std::string memo = *GbkCodec::encode(kLongMemo);
    // A 512-byte header block plus two blocks for the 710 bytes of the long memo: 700 x's, CR LF,
    // six GBK bytes and two 0x1A marks.
    ASSERT_EQ(dbt.size(), 3 * 512u);
    EXPECT_EQ(le32(dbt, 0), 3u);  // next free block
    EXPECT_EQ(dbt[16], 0x03);
    // The memo starts right after the header block and ends with two 0x1A marks; the rest of block
    // 2 is not checked.
    EXPECT_EQ(dbt.substr(512, memo.size() + 2), memo + "\x1A\x1A");
}

// Without a memo field create writes no memo file and a file of 32 + 32 + 1 header bytes, no
// records and the end byte.
TEST_F(DbfTest, WritesVersionThreeWithoutMemoFile) {
    DbfFile::create(path, {{"CODE", FieldType::Character, 4, 0}});
    std::string dbf = readBytes(path);
    EXPECT_EQ(uint8_t(dbf[0]), 0x03);
    EXPECT_EQ(dbf.size(), size_t(32 + 32 + 1 + 1));
    EXPECT_EQ(dbf.back(), 0x1A);
    EXPECT_FALSE(std::filesystem::exists(dbtPath()));
}

TEST_F(DbfTest, ChangedMemoIsAppendedAndUnchangedMemoKeepsItsBlocks) {
    auto table = makeTable();
    fillSample(*table);
    // The memo text equals what is stored, so no block is appended and the memo file stays at
    // three blocks while the name still changes.
    table->update(1, {{Notes, kLongMemo}, {Name, "改名"}});
    EXPECT_EQ(readBytes(dbtPath()).size(), 3 * 512u);
    // A changed memo is not written over its old blocks: it is appended at block 3, growing the
    // file to four blocks and the next-free counter to 4.
    table->update(1, {{Notes, "短"}});
    std::string dbt = readBytes(dbtPath());
    EXPECT_EQ(dbt.size(), 4 * 512u);
    EXPECT_EQ(le32(dbt, 0), 4u);
    // The last 10 bytes of record 1, its memo pointer, now name block 3.
    EXPECT_EQ(readBytes(path).substr(kHeaderLength + kRecordLength - 10, 10), "         3");
    EXPECT_EQ(table->value(1, Notes), Value("短"));
    EXPECT_EQ(table->value(1, Name), Value("改名"));
    // A null memo reads back null and appends nothing to the memo file.
    table->update(1, {{Notes, Value()}});
    EXPECT_TRUE(table->value(1, Notes).isNull());
    EXPECT_EQ(readBytes(dbtPath()).size(), 4 * 512u);
}

// One value written alone into a field of its own row, and the value expected when that field is
// read back.
struct RoundTrip {
    const char* name;
    int field;
    Value written;
    Value read;
};

TEST_F(DbfTest, ValuesRoundTripThroughTheFile) {
    // Worth tracing: ten Chinese characters fill ITEM_3's 20 GBK bytes exactly; empty or blank
    // text, numbers, dates and memos read back null; -0.001 rounds to 0.00 and reads as 0;
    // 999999999.99 fills all 12 columns; 510 memo bytes plus two end marks fill one block exactly.
    const RoundTrip cases[] = {
        {"chinese_text", Name, "成果名称", "成果名称"},
        {"leading_blanks_kept", Name, "  lead", "  lead"},
        {"trailing_blanks_trimmed", Name, "trail   ", "trail"},
        {"full_width_fits_exactly", Name, "一二三四五六七八九十", "一二三四五六七八九十"},
        {"empty_text_is_null", Name, "", Value()},
        {"blank_text_is_null", Name, "   ", Value()},
        {"number_as_text", Name, 12.5, "12.5"},
        {"number_rounded", Amount, 3.456, 3.46},
        {"negative_number", Amount, -1234.5, -1234.5},
        {"number_from_text", Amount, " 7 ", 7},
        {"tiny_negative_is_zero", Amount, -0.001, 0},
        {"widest_number", Amount, 999999999.99, 999999999.99},
        {"null_number", Amount, Value(), Value()},
        {"empty_number_is_null", Amount, "", Value()},
        {"date", Day, Date{2004, 5, 1}, Date{2004, 5, 1}},
        {"date_from_text", Day, "2004.5.1", Date{2004, 5, 1}},
        {"null_date", Day, Value(), Value()},
        {"empty_date_is_null", Day, "", Value()},
        {"true", Flag, true, true},
        {"false_from_text", Flag, "F", false},
        {"null_flag", Flag, Value(), Value()},
        {"long_memo_with_crlf", Notes, kLongMemo, kLongMemo},
        {"memo_of_exactly_one_block", Notes, std::string(510, 'm'), std::string(510, 'm')},
        {"empty_memo_is_null", Notes, "", Value()},
    };
    {
        // Each case becomes its own row in case order, so row i + 1 holds case i.
        auto table = makeTable();
        for (const auto& c : cases) {
            table->append({{c.field, c.written}});
        }
    }
    // Reopened, so the values come from a fresh open of the file.
    auto table = DbfFile::open(path);
    ASSERT_EQ(table->recordCount(), std::size(cases));
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(table->value(i + 1, c.field), c.read) << c.name;
        // Every field the case did not set must read null, which checks that the blanks written
        // for omitted fields read as null.
        for (int other = 0; other < static_cast<int>(table->fields().size()); ++other) {
            if (other != c.field) {
                EXPECT_TRUE(table->value(i + 1, other).isNull()) << c.name << " field " << other;
            }
        }
    }
}

TEST_F(DbfTest, NumbersAndDatesAreStoredInTheirFieldForm) {
    auto table = makeTable();
    // -0.001 is written as 0.00 with no minus sign, and ISO text is accepted for the date.
    table->append({{Amount, -0.001}, {Day, "2004-12-31"}});
    table->append({{Amount, 2.675}});  // 2.67499999... in binary
    std::string dbf = readBytes(path);
    // Amount sits at record offset 31, the date at 43.
    EXPECT_EQ(dbf.substr(kHeaderLength + 31, 12), "        0.00");
    EXPECT_EQ(dbf.substr(kHeaderLength + 43, 8), "20041231");
    EXPECT_EQ(dbf.substr(kHeaderLength + kRecordLength + 31, 12), "        2.67");
    // A row with no date stores eight blanks.
    EXPECT_EQ(dbf.substr(kHeaderLength + kRecordLength + 43, 8), "        ");
}

// A value one field must refuse, and a fragment its error message must contain.
struct Refusal {
    const char* name;
    int field;
    Value value;
    const char* fragment;
};

TEST_F(DbfTest, RefusedValuesNameTableAndFieldAndWriteNothing) {
    // Widths count GBK bytes: 21 letters, or 11 Chinese characters taking 22 bytes, exceed 20;
    // nine letters and one two-byte character make 11 bytes for the 10-byte key; 999999999.999
    // rounds to 1000000000.00, 13 characters for a width of 12.
    const Refusal cases[] = {
        {"text_too_wide", Name, std::string(21, 'a'), "在 GBK 中占 21 字节"},
        {"chinese_too_wide", Name, "一二三四五六七八九十一", "在 GBK 中占 22 字节"},
        {"character_would_straddle_the_end", Key, "abcdefghi中", "在 GBK 中占 11 字节"},
        {"outside_gbk", Name, "emoji 😀", "GBK 不能表示"},
        {"korean_outside_gbk", Name, "한국어", "GBK 不能表示"},
        {"number_too_wide", Amount, 1e10, "超出了字段的宽度"},
        {"number_too_wide_after_rounding", Amount, 999999999.999, "超出了字段的宽度"},
        {"negative_too_wide", Amount, -100000000.0, "超出了字段的宽度"},
        {"not_a_number", Amount, "12a", "不是数字"},
        {"date_in_number", Amount, Date{2004, 5, 1}, "不是数字"},
        {"not_finite", Amount, std::numeric_limits<double>::infinity(), "不是有限值"},
        {"impossible_date", Day, "2004-02-30", "不是日期"},
        {"number_in_date", Day, 20040501, "不是日期"},
        {"not_a_flag", Flag, "X", "不是 T 或 F"},
        {"memo_with_end_mark", Notes,
         "a\x1A"
         "b",
         "U+001A"},
        {"memo_outside_gbk", Notes, "😀", "GBK 不能表示"},
    };
    auto table = makeTable();
    fillSample(*table);
    // Snapshot of both files after the sample rows; every refusal must leave them byte for byte as
    // here.
    std::string dbf = readBytes(path), dbt = readBytes(dbtPath());
    for (const auto& c : cases) {
        // Each case is tried as a new row and as an update of row 1, since both paths check their
        // values.
        for (bool asUpdate : {false, true}) {
            // The valid memo alongside must not reach the memo file either.
            std::vector<std::pair<int, Value>> values = {{Notes, "valid memo"}, {c.field, c.value}};
            try {
                // append returns the new record number; void(...) gives both branches of the
                // conditional the same type.
                asUpdate ? table->update(1, values) : void(table->append(values));
                ADD_FAILURE() << c.name << " was accepted";
            } catch (const ValueError& e) {
                std::string message = e.what();
                // The message names the table by its base name, the field by its descriptor name,
                // and the reason.
                EXPECT_NE(message.find("hvel"), std::string::npos) << message;
                EXPECT_NE(message.find(table->fields()[c.field].name), std::string::npos)
                    << message;
                EXPECT_NE(message.find(c.fragment), std::string::npos) << message;
            }
            // A refusal writes nothing, not even the valid memo given beside the bad value, and
            // adds no record.
            EXPECT_EQ(readBytes(path), dbf) << c.name;
            EXPECT_EQ(readBytes(dbtPath()), dbt) << c.name;
            EXPECT_EQ(table->recordCount(), 2u);
        }
    }
}

TEST_F(DbfTest, ReadsValuesOtherProgramsWriteLeniently) {
    auto table = makeTable();
    table->append({{Key, "x"}});
    // The table is closed before its bytes are edited by hand and reopened.
    table.reset();
    std::string dbf = readBytes(path);
    size_t record = kHeaderLength;
    dbf.replace(record + 11, 20, "ab\xD6" + std::string(17, ' '));  // lone lead byte at the end
    // Asterisks in the numeric, zeros in the date and '?' in the flag are not errors on read; each
    // reads null.
    dbf.replace(record + 31, 12, "************");
    dbf.replace(record + 43, 8, "00000000");
    dbf[record + 51] = '?';
    writeBytes(path, dbf);
    table = DbfFile::open(path);
    // Trailing blanks are trimmed, leaving 0xD6 with no second byte, so it reads as U+FFFD, EF BF
    // BD in UTF-8.
    EXPECT_EQ(table->value(1, Name), Value("ab\xEF\xBF\xBD"));
    EXPECT_TRUE(table->value(1, Amount).isNull());
    EXPECT_TRUE(table->value(1, Day).isNull());
    EXPECT_TRUE(table->value(1, Flag).isNull());
}

// A page writes back every field it shows; one holding a byte that is not GBK (shown as
// U+FFFD, which GBK cannot hold) must not stop the save of the others.
TEST_F(DbfTest, AValueReadBackUnchangedKeepsItsStoredBytes) {
    makeTable()->append({{Key, "x"}, {Notes, "备注"}});
    std::string dbf = readBytes(path);
    // The same bytes as above; read back as U+FFFD, they have no GBK form to be written again.
    const std::string unreadable = "ab\xD6" + std::string(17, ' ');
    dbf.replace(kHeaderLength + 11, 20, unreadable);
    writeBytes(path, dbf);
    auto table = DbfFile::open(path, LockMode::Exclusive);
    const Value shown = table->value(1, Name);
    ASSERT_EQ(shown, Value("ab\xEF\xBF\xBD"));
    const std::string dbt = readBytes(dbtPath());
    // Writing back exactly what was read keeps the stored bytes, while the key changes, the
    // unchanged memo appends no block and the null amount is taken.
    table->update(1, {{Name, shown}, {Key, "y"}, {Notes, "备注"}, {Amount, Value()}});
    EXPECT_EQ(table->value(1, Key), Value("y"));
    EXPECT_EQ(readBytes(path).substr(kHeaderLength + 11, 20), unreadable);
    EXPECT_EQ(readBytes(dbtPath()), dbt);
    // Given twice, a field takes the last value.
    table->update(1, {{Name, "z"}, {Name, shown}});
    EXPECT_EQ(readBytes(path).substr(kHeaderLength + 11, 20), unreadable);
    // The last of three values is outside GBK, and since the last one counts, the update is
    // refused.
    EXPECT_THROW(table->update(1, {{Name, shown}, {Name, "改"}, {Name, "😀"}}), ValueError);
}

// Replaces every occurrence of from in the file, searching again from the start after each
// replacement.
void replaceAll(const std::string& file, const std::string& from, const std::string& to) {
    std::string bytes = readBytes(file);
    for (size_t at; (at = bytes.find(from)) != std::string::npos;) {
        bytes.replace(at, from.size(), to);
    }
    writeBytes(file, bytes);
}

// XXXX in a text field and YYYY in a memo become bytes that are not GBK.
void makeUndecodable(const std::string& dbf, const std::string& dbt) {
    // Each replacement has its marker's length, so record widths and memo lengths stay as written.
    replaceAll(dbf, "XXXX", "ab\xFF ");
    replaceAll(dbt, "YYYY", "\xFE\xFE!!");
}

using Places = std::vector<std::pair<uint32_t, int>>;

// Bytes that are not GBK are found where they are stored, in a text field or a memo of a live
// record; a deleted record's do not count.
TEST_F(DbfTest, FindsTheFieldsWhoseBytesAreNotGbk) {
    {
        auto table = makeTable();
        table->append({{Key, "1"}, {Name, "中文"}, {Notes, "备注"}});
        table->append({{Key, "2"}, {Name, "XXXX"}});
        table->append({{Key, "3"}, {Notes, "YYYY"}});
        table->append({{Key, "4"}, {Name, "XXXX"}});
        // Record 4 holds the same bad name but is deleted, so it is left out below.
        table->setDeleted(4, true);
    }
    // The markers went in through DbfFile; only afterwards are they swapped for bytes it could not
    // have written.
    makeUndecodable(path, dbtPath());
    auto table = DbfFile::open(path);
    // Places are (record number, field index) pairs in record order.
    EXPECT_EQ(table->undecodableFields(), (Places{{2, Name}, {3, Notes}}));
}

// The pack's reading finds them as well and names them in the packed file; writes keep them
// in step: a text stored anew in GBK is no longer named, a memo the record still points to
// keeps its mark.
TEST_F(DbfTest, PackFindsTheFieldsWhoseBytesAreNotGbk) {
    {
        auto table = makeTable();
        table->append({{Key, "1"}, {Name, "XXXX"}});
        table->append({{Key, "2"}});
        table->append({{Key, "3"}, {Notes, "YYYY"}});
        table->append({{Key, "4"}, {Name, "XXXX"}});
        // Deleting record 1 renumbers the rest: old 3 with the bad memo becomes 2 and old 4 with
        // the bad name becomes 3.
        table->setDeleted(1, true);
    }
    makeUndecodable(path, dbtPath());
    auto table = DbfFile::open(path, LockMode::Exclusive);
    table->pack();
    const Places packed{{2, Notes}, {3, Name}};
    // The index the pack keeps holds the same list as a full reading finds.
    EXPECT_EQ(table->index().undecodable(), std::optional<Places>(packed));
    EXPECT_EQ(table->undecodableFields(), packed);
    // Changing another field of record 2 leaves its memo mark in place.
    table->update(2, {{Key, "22"}});
    EXPECT_EQ(table->index().undecodable(), std::optional<Places>(packed));
    // A name stored afresh in GBK drops record 3 from the list.
    table->update(3, {{Name, "好"}});
    EXPECT_EQ(table->undecodableFields(), (Places{{2, Notes}}));
}

TEST_F(DbfTest, ReadsLanguageBytesThatMeanGbk) {
    {
        auto table = makeTable();
        table->append({{Name, "中文"}});
    }
    // The language byte at 29 is set to each value in turn; all three read the name back as GBK
    // text.
    for (unsigned char language : {0x7A, 0x4D, 0x00}) {
        std::string dbf = readBytes(path);
        dbf[29] = static_cast<char>(language);
        writeBytes(path, dbf);
        EXPECT_EQ(DbfFile::open(path)->value(1, "item_3"), Value("中文")) << int(language);
    }
}

TEST_F(DbfTest, ReadsPaddedHeadersAndRecords) {
    // Header "0D 00" and two bytes of padding after the last field, as some writers do.
    {
        auto table = makeTable();
        table->append({{Key, "k1"}, {Flag, true}});
        table->append({{Key, "k2"}, {Notes, "memo"}});
    }
    std::string dbf = readBytes(path);
    // One NUL is added after the terminator: header length 226 at byte 8 and record length 64 at
    // byte 10, both written into the low byte alone because the high bytes are already zero.
    std::string header = dbf.substr(0, kHeaderLength) + '\0';
    header[8] = static_cast<char>(kHeaderLength + 1);
    header[10] = static_cast<char>(kRecordLength + 2);
    std::string out = header;
    // Each original 62-byte record gets two '-' bytes of padding after its fields.
    for (int i = 0; i < 2; ++i) {
        out += dbf.substr(kHeaderLength + i * kRecordLength, kRecordLength) + "--";
    }
    writeBytes(path, out + '\x1A');
    auto table = DbfFile::open(path);
    ASSERT_EQ(table->recordCount(), 2u);
    EXPECT_EQ(table->value(1, Key), Value("k1"));
    EXPECT_EQ(table->value(1, Flag), Value(true));
    EXPECT_EQ(table->value(2, Key), Value("k2"));
    EXPECT_EQ(table->value(2, Notes), Value("memo"));
    // Padding is not what the fields take: the table is read, never written.
    EXPECT_NE(table->damage().find("记录长度 64"), std::string::npos) << table->damage();
}

TEST_F(DbfTest, ReadsIntegerFieldsButDoesNotWriteThem) {
    // Two character fields are created and the second's type byte is then patched to 'I', since
    // create refuses Integer fields.
    DbfFile::create(path,
                    {{"CODE", FieldType::Character, 4, 0}, {"N", FieldType::Character, 4, 0}});
    std::string dbf = readBytes(path);
    // Descriptor 2 starts at 64 and its type byte is at offset 11 within it.
    dbf[64 + 11] = 'I';
    writeBytes(path, dbf);
    auto table = DbfFile::open(path, LockMode::Exclusive);
    EXPECT_EQ(table->fields()[1].type, FieldType::Integer);
    // Only CODE is set; the integer field of the new row reads as 0.
    table->append({{0, "a"}});
    EXPECT_EQ(table->value(1, 1), Value(0));
    // The integer field itself cannot be written.
    EXPECT_THROW(table->update(1, {{1, 5}}), ValueError);
    table.reset();
    dbf = readBytes(path);
    dbf.replace(97 + 1 + 4, 4, std::string("\xFE\xFF\xFF\xFF", 4));  // header 32 + 2 * 32 + 1
    writeBytes(path, dbf);
    // FE FF FF FF, read as a little-endian signed 32-bit value, is -2.
    EXPECT_EQ(DbfFile::open(path)->value(1, 1), Value(-2));
}

TEST_F(DbfTest, ReadsDbaseFourMemosAndAppendsInTheirForm) {
    {
        auto table = makeTable();
        table->append({{Key, "k"}});
    }
    // Turn the table into a dBase IV one: version 8B, a memo file of 64-byte blocks whose
    // memos start with FF FF 08 00 and a length that counts those 8 bytes.
    std::string dbf = readBytes(path);
    // Version 0x8B, and record 1's memo pointer set to block 1.
    dbf[0] = static_cast<char>(0x8B);
    dbf.replace(kHeaderLength + kRecordLength - 10, 10, "         1");
    writeBytes(path, dbf);
    // A 64-byte memo header: next free block 2 in bytes 0-3 and block size 64 in bytes 20-21.
    std::string dbt(64, '\0');
    dbt[0] = 2;
    dbt[20] = 64;
    std::string memo = *GbkCodec::encode("四号备注");
    // The memo's eight GBK bytes plus 8 give a length of 16, written as one byte and three zeros;
    // padding to 128 makes block 1 the last one.
    dbt += std::string("\xFF\xFF\x08\x00", 4) + char(memo.size() + 8) + std::string(3, '\0') + memo;
    dbt.resize(128, '\0');
    writeBytes(dbtPath(), dbt);

    auto table = DbfFile::open(path, LockMode::Exclusive);
    EXPECT_EQ(table->value(1, Notes), Value("四号备注"));
    // The appended memo goes at block 2, offset 128, in the dBase IV form with its signature and
    // length.
    table->append({{Notes, kLongMemo}});
    EXPECT_EQ(table->value(2, Notes), Value(kLongMemo));
    dbt = readBytes(dbtPath());
    EXPECT_EQ(dbt.substr(128, 4), std::string("\xFF\xFF\x08\x00", 4));
    // The stored length counts the 8 leading bytes: 708 GBK bytes plus 8 is 716.
    EXPECT_EQ(le32(dbt, 132), GbkCodec::encode(kLongMemo)->size() + 8);
    EXPECT_EQ(dbt.size() % 64, 0u);
    // The next-free counter follows the file size in 64-byte blocks.
    EXPECT_EQ(le32(dbt, 0), dbt.size() / 64);
}

TEST_F(DbfTest, FindsTheMemoFileWhateverItsCase) {
    {
        auto table = makeTable();
        table->append({{Notes, "memo"}});
    }
    // With a lower-case extension the memo file is still found, and memoPath reports that name.
    std::filesystem::rename(dbtPath(), dir.file("hvel.dbt"));
    auto table = DbfFile::open(path);
    EXPECT_EQ(table->value(1, Notes), Value("memo"));
    EXPECT_EQ(table->memoPath(), dir.file("hvel.dbt"));
}

TEST_F(DbfTest, NamesFieldsWithoutRegardToCase) {
    auto table = makeTable();
    // Lookups ignore case; an unknown name gives -1 from fieldIndex but throws from value.
    EXPECT_EQ(table->fieldIndex("item_45"), Amount);
    EXPECT_EQ(table->fieldIndex("Flag"), Flag);
    EXPECT_EQ(table->fieldIndex("ITEM_9"), -1);
    table->append({{Key, "k"}});
    EXPECT_EQ(table->value(1, "item_4"), Value("k"));
    EXPECT_THROW(table->value(1, "nothing"), EngineError);
    // Record numbers run from 1 to recordCount, so 0 and 2 are out of range here.
    EXPECT_THROW(table->value(2, Key), EngineError);
    EXPECT_THROW(table->value(0, Key), EngineError);
}

TEST_F(DbfTest, RefusesFieldListsTheFormatCannotHold) {
    // Refused: no fields; an 11-byte name, a Chinese name of 12 GBK bytes, a name with a blank;
    // two names differing only in case; text widths 0 and 255; numeric width 21; four decimals in
    // width 5; date width 9; any Integer field.
    const std::vector<std::vector<FieldDef>> lists = {
        {},
        {{"NAMETOOLONG", FieldType::Character, 1, 0}},
        {{"名称太长了啊", FieldType::Character, 1, 0}},
        {{"A B", FieldType::Character, 1, 0}},
        {{"A", FieldType::Character, 1, 0}, {"a", FieldType::Character, 1, 0}},
        {{"A", FieldType::Character, 0, 0}},
        {{"A", FieldType::Character, 255, 0}},
        {{"A", FieldType::Numeric, 21, 0}},
        {{"A", FieldType::Numeric, 5, 4}},
        {{"A", FieldType::Date, 9, 0}},
        {{"A", FieldType::Integer, 4, 0}},
    };
    for (const auto& fields : lists) {
        EXPECT_THROW(DbfFile::create(path, fields), ValueError)
            << (fields.empty() ? "no fields" : fields.back().name);
        // A refused create leaves no file behind.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST_F(DbfTest, IdentityFollowsTheFileOnDisk) {
    // A path with no file gives the default Identity.
    EXPECT_EQ(DbfFile::identityOf(path), DbfFile::Identity{});
    auto table = makeTable();
    EXPECT_EQ(table->identity(), DbfFile::identityOf(path));
    auto before = table->identity();
    table->append({{Key, "k"}});
    // An append changes the identity, and the open table's identity matches a fresh look at the
    // file.
    EXPECT_NE(table->identity(), before);
    EXPECT_EQ(table->identity(), DbfFile::identityOf(path));
}

// --- Locking ---------------------------------------------------------------------------

TEST_F(DbfTest, ExclusiveOpenShutsOutEveryOtherOpen) {
    DbfFile::create(path, sampleFields());
    {
        auto exclusive = DbfFile::open(path, LockMode::Exclusive);
        // While an exclusive open is held, shared and exclusive opens both fail with a message
        // naming the path.
        for (LockMode mode : {LockMode::Shared, LockMode::Exclusive}) {
            try {
                DbfFile::open(path, mode);
                ADD_FAILURE() << "second open succeeded";
            } catch (const EngineError& e) {
                EXPECT_NE(std::string(e.what()).find("正被其他用户或程序使用"), std::string::npos)
                    << e.what();
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            }
        }
    }
    {
        // Shared opens coexist but keep any exclusive open out.
        auto shared1 = DbfFile::open(path);
        auto shared2 = DbfFile::open(path);
        EXPECT_FALSE(shared1->isExclusive());
        EXPECT_THROW(DbfFile::open(path, LockMode::Exclusive), EngineError);
    }
    // Once every handle is gone the exclusive open succeeds again.
    EXPECT_TRUE(DbfFile::open(path, LockMode::Exclusive)->isExclusive());
}

TEST_F(DbfTest, MissingFilesAreEngineErrorsNamingThem) {
    try {
        DbfFile::open(path);
        ADD_FAILURE();
    } catch (const EngineError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
    // Create, close and remove the memo file: opening a memo table without it fails, naming the
    // memo file and the table path.
    makeTable().reset();
    std::filesystem::remove(dbtPath());
    try {
        DbfFile::open(path);
        ADD_FAILURE();
    } catch (const EngineError& e) {
        EXPECT_NE(std::string(e.what()).find("备注文件"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

TEST_F(DbfTest, AFolderWhoseEntriesCannotBeMadeDurableIsAnErrorNamingIt) {
    // The folder holding the table can be synced; a folder that does not exist throws an error
    // naming it.
    EXPECT_NO_THROW(syncDirectory(directoryOf(path)));
    const std::string missing = directoryOf(path) + "/不在的文件夹";
    try {
        syncDirectory(missing);
        ADD_FAILURE();
    } catch (const EngineError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
}

// --- Transactions ----------------------------------------------------------------------

TEST_F(DbfTest, RollbackRestoresBothFilesExactly) {
    auto table = makeTable();
    fillSample(*table);
    // The rollback must bring both files back to exactly these bytes.
    std::string dbf = readBytes(path), dbt = readBytes(dbtPath());
    table->beginTransaction();
    // Appends with memos, an update that appends a memo, a deletion and an undeletion all happen
    // inside the transaction.
    table->append({{Key, "2004000003"}, {Notes, kLongMemo}});
    table->update(1, {{Name, "改"}, {Notes, "新备注"}, {Amount, 1}});
    table->setDeleted(1, true);
    table->setDeleted(2, false);
    table->append({{Key, "2004000004"}});
    EXPECT_EQ(table->recordCount(), 4u);
    table->rollbackTransaction();
    EXPECT_FALSE(table->inTransaction());
    EXPECT_EQ(table->recordCount(), 2u);
    EXPECT_EQ(readBytes(path), dbf);
    EXPECT_EQ(readBytes(dbtPath()), dbt);
    EXPECT_EQ(table->value(1, Name), Value("中文"));
    EXPECT_EQ(table->value(1, Notes), Value(kLongMemo));
    // Writing goes on from the restored state.
    EXPECT_EQ(table->append({{Notes, "after"}}), 3u);
    // The memo file restored by the rollback takes new memos again.
    EXPECT_EQ(table->value(3, Notes), Value("after"));
}

TEST_F(DbfTest, TransactionsNest) {
    auto table = makeTable();
    table->append({{Key, "a"}});
    table->beginTransaction();
    table->update(1, {{Key, "b"}});
    table->beginTransaction();
    table->update(1, {{Name, "inner"}});
    table->append({{Key, "c"}});
    // The inner rollback undoes only the inner update and append; the outer key change to b stays
    // and the outer transaction remains open.
    table->rollbackTransaction();
    EXPECT_TRUE(table->inTransaction());
    EXPECT_EQ(table->recordCount(), 1u);
    EXPECT_EQ(table->value(1, Key), Value("b"));
    EXPECT_TRUE(table->value(1, Name).isNull());
    table->beginTransaction();
    table->append({{Key, "d"}});
    // Committing the inner transaction only folds its append into the outer one.
    table->commitTransaction();
    table->rollbackTransaction();  // the outer one takes the committed inner one with it
    EXPECT_EQ(table->recordCount(), 1u);
    EXPECT_EQ(table->value(1, Key), Value("a"));

    table->beginTransaction();
    table->append({{Key, "e"}});
    table->commitTransaction();
    // A committed outermost transaction survives the close; with none open, commit throws.
    table.reset();
    table = DbfFile::open(path);
    EXPECT_EQ(table->recordCount(), 2u);
    EXPECT_EQ(table->value(2, Key), Value("e"));
    EXPECT_THROW(table->commitTransaction(), EngineError);
}

TEST_F(DbfTest, ClosingInsideATransactionRollsBack) {
    auto table = makeTable();
    table->append({{Key, "a"}});
    std::string dbf = readBytes(path);
    table->beginTransaction();
    table->append({{Key, "b"}, {Notes, "memo"}});
    // Destroying the table mid-transaction returns the file to its bytes from before
    // beginTransaction.
    table.reset();
    EXPECT_EQ(readBytes(path), dbf);
}

// --- Pack ------------------------------------------------------------------------------

TEST_F(DbfTest, PackRemovesDeletedRowsAndCompactsTheMemoFile) {
    auto table = makeTable();
    // Odd rows take the two-block memo, even rows one block: blocks 1-2, 3, 4-5, 6, 7-8 and 9,
    // next free 10; the rewrite of row 1 then lands at block 10.
    for (int i = 1; i <= 6; ++i) {
        table->append({{Key, "k" + std::to_string(i)}, {Notes, i % 2 ? kLongMemo : "短备注"}});
    }
    table->update(1, {{Notes, "rewritten"}});  // leaves two dead blocks behind
    table->setDeleted(2, true);
    // The blocks of rows 2 and 5 and row 1's old blocks are not carried into the packed memo file.
    table->setDeleted(5, true);
    size_t dbtBefore = readBytes(dbtPath()).size();
    table->pack();
    // Live records renumber in order: k1, k3, k4, k6 become 1 to 4.
    EXPECT_EQ(table->recordCount(), 4u);
    const char* keys[] = {"k1", "k3", "k4", "k6"};
    const std::string memos[] = {"rewritten", kLongMemo, "短备注", "短备注"};
    for (uint32_t r = 1; r <= 4; ++r) {
        EXPECT_EQ(table->value(r, Key), Value(keys[r - 1]));
        EXPECT_EQ(table->value(r, Notes), Value(memos[r - 1]));
        EXPECT_FALSE(table->isDeleted(r));
    }
    // 1 header block + 1 + 2 + 1 + 1 memo blocks.
    std::string dbt = readBytes(dbtPath());
    EXPECT_EQ(dbt.size(), 6 * 512u);
    EXPECT_LT(dbt.size(), dbtBefore);
    EXPECT_EQ(le32(dbt, 0), 6u);
    std::string dbf = readBytes(path);
    EXPECT_EQ(le32(dbf, 4), 4u);
    EXPECT_EQ(dbf.size(), size_t(kHeaderLength + 4 * kRecordLength + 1));
    // The open object's identity follows the rewritten file.
    EXPECT_EQ(table->identity(), DbfFile::identityOf(path));
    // The packed table stays open, exclusive and writable; no leftovers are beside it.
    EXPECT_THROW(DbfFile::open(path), EngineError);
    // The object stays usable: the next append is record 5.
    EXPECT_EQ(table->append({{Notes, "more"}}), 5u);
    table.reset();
    auto reopened = DbfFile::open(path);
    EXPECT_EQ(reopened->value(5, Notes), Value("more"));
    EXPECT_EQ(reopened->value(2, Notes), Value(kLongMemo));
    // Beside the table and memo files only the index the pack kept.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    const std::string name = std::filesystem::path(path).filename().string();
    EXPECT_EQ(files,
              (std::vector<std::string>{name, name + ".idx",
                                        std::filesystem::path(dbtPath()).filename().string()}));
}

TEST_F(DbfTest, PackNeedsAnExclusiveOpenAndNoTransaction) {
    // A shared open can write rows but cannot pack.
    auto table = makeTable(LockMode::Shared);
    table->append({{Key, "a"}});
    table->setDeleted(1, true);
    EXPECT_THROW(table->pack(), EngineError);
    table.reset();
    table = DbfFile::open(path, LockMode::Exclusive);
    table->beginTransaction();
    EXPECT_THROW(table->pack(), EngineError);
    table->rollbackTransaction();
    // Outside any transaction the exclusive open packs; its only record was deleted, leaving none.
    table->pack();
    EXPECT_EQ(table->recordCount(), 0u);
}

TEST_F(DbfTest, PacksATableWithoutMemo) {
    DbfFile::create(path, {{"CODE", FieldType::Character, 4, 0}});
    auto table = DbfFile::open(path, LockMode::Exclusive);
    table->append({{0, "a"}});
    table->append({{0, "b"}});
    table->setDeleted(1, true);
    table->pack();
    EXPECT_EQ(table->recordCount(), 1u);
    EXPECT_EQ(table->value(1, 0), Value("b"));
    // 32 + 32 + 1 header bytes, one five-byte record and the end byte.
    EXPECT_EQ(readBytes(path).size(), size_t(32 + 32 + 1 + 5 + 1));
}

// Slice by slice, the runs of live records are copied as they are, end to end.
TEST_F(DbfTest, PacksATableWithoutMemoOverSeveralSlices) {
    DbfFile::create(path, {{"CODE", FieldType::Character, 9, 0}});
    // Records are 10 bytes, so 1024 * 1024 / 10 gives 104857 per slice; three full slices plus 7
    // records make four.
    constexpr uint32_t kPerSlice = 1024 * 1024 / 10, kRecords = 3 * kPerSlice + 7;
    // Deletions at the first record, on both sides of the first slice boundary, inside the third
    // slice and at the very end.
    const std::set<uint32_t> deleted{1, kPerSlice, kPerSlice + 1, 2 * kPerSlice + 3, kRecords};
    // The file is built by hand from the created header, each code right-aligned in nine columns.
    std::string dbf = readBytes(path).substr(0, 32 + 32 + 1);
    std::string live;
    for (uint32_t r = 1; r <= kRecords; ++r) {
        char code[10];
        std::snprintf(code, sizeof code, "%9u", r);
        const std::string record = (deleted.contains(r) ? "*" : " ") + std::string(code, 9);
        dbf += record;
        if (!deleted.contains(r)) {
            live += record;
        }
    }
    std::memcpy(dbf.data() + 4, &kRecords, 4);
    writeBytes(path, dbf + '\x1a');
    auto table = DbfFile::open(path, LockMode::Exclusive);
    table->pack();
    const std::string packed = readBytes(path);
    EXPECT_EQ(le32(packed, 4), kRecords - deleted.size());
    // From offset 8 on, header lengths and descriptors are unchanged; bytes 0-7 hold the version,
    // date and count.
    EXPECT_EQ(packed.substr(8, 32 + 32 + 1 - 8), dbf.substr(8, 32 + 32 + 1 - 8));
    // The packed records are exactly the live records' bytes, in order, then the end byte.
    EXPECT_EQ(packed.substr(32 + 32 + 1), live + '\x1a');
}

TEST_F(DbfTest, PackLeavesACompactTableAsItIs) {
    auto table = makeTable();
    for (int i = 1; i <= 4; ++i) {
        table->append({{Key, "k" + std::to_string(i)}, {Notes, i % 2 ? kLongMemo : "短"}});
    }
    // k5 has no memo; with no row deleted and no dead memo block, the pack has nothing to remove.
    table->append({{Key, "k5"}});
    const std::string dbf = readBytes(path), dbt = readBytes(dbtPath());
    const auto identity = table->identity();
    table->pack();
    EXPECT_EQ(readBytes(path), dbf);
    EXPECT_EQ(readBytes(dbtPath()), dbt);
    EXPECT_EQ(DbfFile::identityOf(path), identity);  // not even rewritten with the same bytes
    EXPECT_EQ(table->value(3, Notes), Value(kLongMemo));
}

// A large table is read in slices of consecutive records, several at once; what is found in
// them must count as a reading in file order would count it. The table has four slices (the
// last one short) and one one-block memo in each slice, on the records kMemoRecords names.
struct SlicedCase {
    const char* name;
    // Edits the built bytes before they are written to disk.
    std::function<void(std::string& dbf, std::string& dbt)> change;
    bool indexFirst;          // the deletion marks are learnt before the pack
    uint32_t recordsAfter;    // 0: the pack is refused as damaged
    size_t memoBlocksAfter;   // with the header block
    std::string damageNames;  // the record the refusal names
    // The pack must leave the table file's bytes and identity as they were.
    bool untouched;
};

void PrintTo(const SlicedCase& c, std::ostream* out) {
    *out << c.name;
}

// 1048576 / 62 = 16912.5, so 16912 whole records fit in 1 MiB.
constexpr uint32_t kPerSlice = (1024 * 1024) / kRecordLength;
// 50836 records: three full slices and 100 in the last.
constexpr uint32_t kSlicedRecords = 3 * kPerSlice + 100;
// Record 10 of each slice points at memo blocks 1 to 4 in turn.
constexpr uint32_t kMemoRecords[] = {10, kPerSlice + 10, 2 * kPerSlice + 10, 3 * kPerSlice + 10};

// Offset of a record's flag byte, records counted from 1.
size_t recordAt(uint32_t recno) {
    return kHeaderLength + size_t(recno - 1) * kRecordLength;
}

// Right-aligns pointer in the 10-byte memo field; an empty pointer blanks it.
void pointTo(std::string& dbf, uint32_t recno, const std::string& pointer) {
    const size_t at = recordAt(recno) + kRecordLength - 10;  // ITEM_13 is the last field
    dbf.replace(at, 10, std::string(10 - pointer.size(), ' ') + pointer);
}

// Whatever form the old memo blocks have, the packed memo file holds each live record's memo
// in record order, end to end, as an append stores it (blocks already in that form are copied
// as they are, the others stored afresh). Each case gives the memo file's blocks after its
// head block and each record's pointer and deletion mark; a deleted record after them makes
// the pack rewrite the files.
struct MemoLayoutCase {
    const char* name;
    std::vector<std::string> blocks;                    // written one after another as given
    std::vector<std::pair<std::string, bool>> records;  // pointer ("" for none), deleted
    std::vector<std::string> memosAfter;                // of the live records, in order
};

void PrintTo(const MemoLayoutCase& c, std::ostream* out) {
    *out << c.name;
}

// text padded with pad to whole blocks.
std::string inBlocks(const std::string& text, char pad = '\0') {
    // Rounds up to whole 512-byte blocks; the outer % 512 adds nothing when text already fills its
    // blocks, so 512 bytes stay 512 and 3 bytes get 509 of padding.
    return text + std::string((512 - text.size() % 512) % 512, pad);
}

// memo (UTF-8) as an append stores it.
std::string stored(const std::string& memo) {
    // GBK bytes, two 0x1A marks, then NUL padding to a block boundary.
    return inBlocks(*GbkCodec::encode(memo) + "\x1A\x1A");
}

class MemoLayoutTest : public DbfTest, public ::testing::WithParamInterface<MemoLayoutCase> {};

TEST_P(MemoLayoutTest, PackStoresEachLiveMemoAsAnAppendDoes) {
    const MemoLayoutCase& c = GetParam();
    {
        auto table = makeTable();
        for (size_t r = 1; r <= c.records.size() + 1; ++r) {
            table->append({{Key, "k" + std::to_string(r)}});
        }
        table->setDeleted(static_cast<uint32_t>(c.records.size() + 1), true);
    }
    std::string dbf = readBytes(path);
    for (size_t r = 1; r <= c.records.size(); ++r) {
        pointTo(dbf, static_cast<uint32_t>(r), c.records[r - 1].first);
        if (c.records[r - 1].second) {
            dbf[recordAt(static_cast<uint32_t>(r))] = '*';
        }
    }
    std::string head(512, '\0');
    // A memo header with byte 16 set to 3, as create writes it; bytes 0-3 get the next free block
    // once the blocks are known.
    head[16] = 3;
    std::string dbt = head;
    for (const std::string& block : c.blocks) {
        dbt += block;
    }
    // The size rounded up to blocks, so an unpadded last block such as "tail   " still counts as
    // one.
    const uint32_t next = static_cast<uint32_t>((dbt.size() + 511) / 512);
    std::memcpy(dbt.data(), &next, 4);
    writeBytes(path, dbf);
    writeBytes(dbtPath(), dbt);

    auto table = DbfFile::open(path, LockMode::Exclusive);
    table->pack();
    ASSERT_EQ(table->recordCount(), c.memosAfter.size());
    // The expected file: the same head, then each non-empty live memo stored afresh in record
    // order, and the next-free counter set to the block count.
    std::string expected = head;
    for (uint32_t r = 1; r <= c.memosAfter.size(); ++r) {
        const std::string& memo = c.memosAfter[r - 1];
        EXPECT_EQ(table->value(r, Notes), memo.empty() ? Value() : Value(memo)) << r;
        if (!memo.empty()) {
            expected += stored(memo);
        }
    }
    const uint32_t blocksAfter = static_cast<uint32_t>(expected.size() / 512);
    std::memcpy(expected.data(), &blocksAfter, 4);
    EXPECT_EQ(readBytes(dbtPath()), expected);
}

// In the first case block 2 belongs only to the deleted record, so one, the long memo and four end
// up at blocks 1, 2-3 and 4. Two records sharing a block each get their own copy; a memo of only
// end marks reads null and, like a record with no pointer, takes no block.
INSTANTIATE_TEST_SUITE_P(
    Pack, MemoLayoutTest,
    ::testing::Values(MemoLayoutCase{"as_stored_around_a_deleted_record",
                                     {stored("one"), stored("two"), stored(kLongMemo),
                                      stored("four")},
                                     {{"1", false}, {"2", true}, {"3", false}, {"5", false}},
                                     {"one", kLongMemo, "four"}},
                      MemoLayoutCase{"one_end_mark_and_bytes_after_it",
                                     {inBlocks("abc\x1A", 'g'), stored("next")},
                                     {{"1", false}, {"2", false}},
                                     {"abc", "next"}},
                      MemoLayoutCase{"blanks_after_the_end_marks",
                                     {inBlocks("abc\x1A\x1A", ' '), stored("next")},
                                     {{"1", false}, {"2", false}},
                                     {"abc", "next"}},
                      MemoLayoutCase{"two_records_on_one_memo",
                                     {stored("shared")},
                                     {{"1", false}, {"1", false}},
                                     {"shared", "shared"}},
                      MemoLayoutCase{"memos_not_in_record_order",
                                     {stored("second"), stored("first")},
                                     {{"2", false}, {"1", false}},
                                     {"first", "second"}},
                      MemoLayoutCase{"last_memo_without_end_mark",
                                     {stored("one"), "tail   "},
                                     {{"1", false}, {"2", false}},
                                     {"one", "tail"}},
                      MemoLayoutCase{"empty_memo_and_no_memo",
                                     {inBlocks("\x1A\x1A"), stored("after")},
                                     {{"1", false}, {"", false}, {"2", false}},
                                     {"", "", "after"}}),
    [](const auto& info) { return std::string(info.param.name); });

class SlicedTableTest : public DbfTest, public ::testing::WithParamInterface<SlicedCase> {};

TEST_P(SlicedTableTest, CountsWhatItFindsAsInFileOrder) {
    const SlicedCase& c = GetParam();
    // A one-row table supplies the header and a record template: key k, no memo.
    makeTable()->append({{Key, "k"}});
    std::string dbf = readBytes(path);
    const std::string record = dbf.substr(kHeaderLength, kRecordLength);
    // The header is kept and the template repeated 50836 times, then the end byte and the count in
    // bytes 4-7.
    dbf.resize(kHeaderLength);
    for (uint32_t r = 0; r < kSlicedRecords; ++r) {
        dbf += record;
    }
    dbf += '\x1a';
    std::memcpy(dbf.data() + 4, &kSlicedRecords, 4);
    std::string dbt(512, '\0');
    for (size_t i = 0; i < std::size(kMemoRecords); ++i) {
        // Memo i fills block i + 1 with its text, two end marks and NUL padding; the memo record
        // of slice i points at it.
        const std::string memo = "memo " + std::to_string(i) + "\x1a\x1a";
        dbt += memo + std::string(512 - memo.size(), '\0');
        pointTo(dbf, kMemoRecords[i], std::to_string(i + 1));
    }
    // Header block plus four memo blocks: next free block 5.
    const uint32_t nextBlock = 5;
    std::memcpy(dbt.data(), &nextBlock, 4);
    c.change(dbf, dbt);
    writeBytes(path, dbf);
    writeBytes(dbtPath(), dbt);

    auto table = DbfFile::open(path, LockMode::Exclusive);
    const auto identity = table->identity();
    if (c.indexFirst) {
        // With indexFirst the live-record count comes from index() before the pack and must match
        // what the pack keeps.
        EXPECT_EQ(table->index().liveRecords().size(), c.recordsAfter);
    }
    if (c.recordsAfter == 0) {
        try {
            table->pack();
            ADD_FAILURE() << "packed";
        } catch (const EngineError& e) {
            // The refusal names the record a reading in file order would meet first.
            EXPECT_NE(std::string(e.what()).find(c.damageNames), std::string::npos) << e.what();
        }
        // What the pack had written beside the table before it found the damage is gone.
        EXPECT_EQ(readBytes(path), dbf);
        EXPECT_EQ(readBytes(dbtPath()), dbt);
        int files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            ++files;
        }
        // Only the table and memo files remain: no partial output and no kept index.
        EXPECT_EQ(files, 2);
        return;
    }
    table->pack();
    EXPECT_EQ(table->recordCount(), c.recordsAfter);
    EXPECT_EQ(readBytes(dbtPath()).size(), c.memoBlocksAfter * 512);
    if (c.untouched) {
        EXPECT_EQ(readBytes(path), dbf);
        EXPECT_EQ(DbfFile::identityOf(path), identity);  // not even rewritten
    }
    // The deletion case removes a record after these three, so their record numbers do not move.
    for (uint32_t i = 0; i < 3; ++i) {  // the memos before the change stand where they stood
        EXPECT_EQ(table->value(kMemoRecords[i], Notes), Value("memo " + std::to_string(i)));
    }
}

// compact leaves the file unrewritten with five memo blocks; a deletion in the last slice drops
// one record but keeps five blocks; the unused-block case shrinks six blocks back to five.
// Pointers 888 and 999 lie past the five-block memo file, and the error names the earlier record
// in file order.
INSTANTIATE_TEST_SUITE_P(
    Slices, SlicedTableTest,
    ::testing::Values(
        SlicedCase{"compact", [](std::string&, std::string&) {}, false, kSlicedRecords, 5, "",
                   true},
        SlicedCase{"compact_known", [](std::string&, std::string&) {}, true, kSlicedRecords, 5, "",
                   true},
        SlicedCase{"deleted_in_the_last_slice",
                   [](std::string& dbf, std::string&) { dbf[recordAt(3 * kPerSlice + 50)] = '*'; },
                   false, kSlicedRecords - 1, 5, "", false},
        SlicedCase{"deleted_in_the_last_slice_known",
                   [](std::string& dbf, std::string&) { dbf[recordAt(3 * kPerSlice + 50)] = '*'; },
                   true, kSlicedRecords - 1, 5, "", false},
        SlicedCase{"unused_memo_block_in_the_last_slice",
                   [](std::string& dbf, std::string& dbt) {
                       // the last memo moves one block on, leaving block 4 unused
                       dbt.insert(4 * 512, std::string(512, 'x'));
                       // Block 4 becomes filler, the fourth memo moves to block 5, and the
                       // next-free counter to 6.
                       const uint32_t next = 6;
                       std::memcpy(dbt.data(), &next, 4);
                       pointTo(dbf, kMemoRecords[3], "5");
                   },
                   false, kSlicedRecords, 5, "", false},
        SlicedCase{"pointers_out_of_the_memo_file_in_two_slices",
                   [](std::string& dbf, std::string&) {
                       // The last slice's bad pointer is set first; the refusal must still name
                       // the earlier record kPerSlice + 20.
                       pointTo(dbf, 3 * kPerSlice + 20, "888");
                       pointTo(dbf, kPerSlice + 20, "999");
                   },
                   false, 0, 0, "第 " + std::to_string(kPerSlice + 20) + " 条记录", false},
        // The deleted record starts the writing; the pointer in the last slice stops it.
        SlicedCase{"deleted_in_the_first_slice_pointer_out_in_the_last",
                   [](std::string& dbf, std::string&) {
                       // The deletion in record 5 makes the pack rewrite the table until the bad
                       // pointer in the last slice stops it.
                       dbf[recordAt(5)] = '*';
                       pointTo(dbf, 3 * kPerSlice + 20, "888");
                   },
                   false, 0, 0, "第 " + std::to_string(3 * kPerSlice + 20) + " 条记录", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A pack (and create) writes the new table file as T.packtmp and the new memo file as
// M.packnew, renames T.packtmp to T.packnew, renames T aside to T.packold, renames M.packnew to
// M and T.packnew to T, and removes T.packold. Each case leaves the files of one moment of that
// sequence; opening must find one whole table and nothing beside it.
struct PackMoment {
    const char* name;
    bool newTable, newMemo;  // which version T and M hold (T missing: tableThere false)
    bool tableThere;
    bool partTable, nextTable, nextMemo, oldTable;  // T.packtmp, T.packnew, M.packnew, T.packold
    // Whether opening must complete the pack (packed files) or undo it (old files).
    bool packedExpected;
};

void PrintTo(const PackMoment& moment, std::ostream* out) {
    *out << moment.name;
}

class InterruptedPackTest : public DbfTest, public ::testing::WithParamInterface<PackMoment> {};

TEST_P(InterruptedPackTest, OpeningFindsOneWholeTable) {
    const PackMoment& m = GetParam();
    // The old table and, made in another directory, the packed one.
    auto table = makeTable();
    // Four rows with memos, 1 and 3 deleted, so the packed table keeps k2 and k4.
    for (int i = 1; i <= 4; ++i) {
        table->append({{Key, "k" + std::to_string(i)}, {Notes, "备注" + std::to_string(i)}});
    }
    table->setDeleted(1, true);
    table->setDeleted(3, true);
    table.reset();
    const std::string oldDbf = readBytes(path), oldDbt = readBytes(dbtPath());
    TempDir other;
    writeBytes(other.file("hvel.DBF"), oldDbf);
    writeBytes(other.file("hvel.DBT"), oldDbt);
    // Packing a copy in another folder gives the bytes a completed pack leaves.
    DbfFile::open(other.file("hvel.DBF"), LockMode::Exclusive)->pack();
    const std::string newDbf = readBytes(other.file("hvel.DBF"));
    const std::string newDbt = readBytes(other.file("hvel.DBT"));

    // Each moment's files are laid down from scratch: T only when tableThere, M always, plus
    // whichever leftovers the moment names.
    std::filesystem::remove(path);
    if (m.tableThere)
        writeBytes(path, m.newTable ? newDbf : oldDbf);
    writeBytes(dbtPath(), m.newMemo ? newDbt : oldDbt);
    if (m.partTable)
        writeBytes(path + ".packtmp", newDbf.substr(0, 100));
    if (m.nextTable)
        writeBytes(path + ".packnew", newDbf);
    if (m.nextMemo)
        writeBytes(dbtPath() + ".packnew", newDbt);
    if (m.oldTable)
        writeBytes(path + ".packold", oldDbf);

    // A hidden table is still found by its name.
    EXPECT_EQ(Database(dir.path()).tablePath("HVEL"), path);
    // A plain open must settle the leftover files before reading.
    table = DbfFile::open(path);
    std::vector<std::string> keys, memos;
    for (uint32_t r = 1; r <= table->recordCount(); ++r) {
        if (!table->isDeleted(r)) {
            keys.push_back(table->value(r, Key).asText());
            memos.push_back(table->value(r, Notes).asText());
        }
    }
    // Either way the live rows are k2 and k4 with their memos; only the record count and bytes
    // show whether the pack was completed or undone.
    EXPECT_EQ(keys, (std::vector<std::string>{"k2", "k4"}));
    EXPECT_EQ(memos, (std::vector<std::string>{"备注2", "备注4"}));
    EXPECT_EQ(table->recordCount(), m.packedExpected ? 2u : 4u);
    EXPECT_EQ(readBytes(path), m.packedExpected ? newDbf : oldDbf);
    EXPECT_EQ(readBytes(dbtPath()), m.packedExpected ? newDbt : oldDbt);
    for (const char* leftover : {".packtmp", ".packnew", ".packold"}) {
        EXPECT_FALSE(std::filesystem::exists(path + leftover)) << leftover;
        EXPECT_FALSE(std::filesystem::exists(dbtPath() + leftover)) << leftover;
    }
}

// Until T has been renamed to T.packold the moments expect the old files back; from table_hidden
// on, with T.packold present, they expect the packed files, even with T missing.
INSTANTIATE_TEST_SUITE_P(
    Moments, InterruptedPackTest,
    ::testing::Values(
        PackMoment{"writing_the_table_file", false, false, true, true, false, false, false, false},
        PackMoment{"new_files_written", false, false, true, true, false, true, false, false},
        PackMoment{"new_table_file_named", false, false, true, false, true, true, false, false},
        PackMoment{"table_hidden", false, false, false, false, true, true, true, true},
        PackMoment{"memo_file_switched", false, true, false, false, true, false, true, true},
        PackMoment{"table_file_switched", true, true, true, false, false, false, true, true},
        PackMoment{"switch_done", true, true, true, false, false, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// T is renamed to T.packold and T.packnew is held exclusively, as a pack still running would hold
// it; open reports BusyError and leaves T absent.
TEST_F(DbfTest, ATableHiddenByAPackStillRunningIsBusy) {
    makeTable().reset();
    std::filesystem::rename(path, path + ".packold");
    std::filesystem::copy_file(path + ".packold", path + ".packnew");
    PosixFile writer(path + ".packnew", LockMode::Exclusive);
    EXPECT_THROW(DbfFile::open(path), BusyError);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// --- Damaged files ---------------------------------------------------------------------

// What a damaged file allows: nothing (the rows cannot be found), reading only, or everything
// (a fault that readers and writers can live with).
enum class Allows { Nothing, Reading, Everything };

struct Damage {
    const char* name;
    std::function<void(std::string& dbf, std::string& dbt)> mutate;
    // Decides which branch of the test runs and whether writes are tried or refused.
    Allows allows;
    const char* fragment = nullptr;  // in the error on open, or in the refusals of writes
    uint32_t records = 0;            // records seen when the file opens
    bool readFails = false;          // reading some field of some record fails cleanly
};

// Write little-endian header fields in place, as the file keeps them.
void setLe16(std::string& bytes, size_t at, uint16_t value) {
    std::memcpy(&bytes[at], &value, 2);
}
void setLe32(std::string& bytes, size_t at, uint32_t value) {
    std::memcpy(&bytes[at], &value, 4);
}

void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

class DamagedFileTest : public DbfTest, public ::testing::WithParamInterface<Damage> {
protected:
    // Every way of writing the table, each refused with its damage when it is damaged.
    void expectEveryWriteRefused(DbfFile& table, const Damage& damage) {
        // Each write is checked on its own, so one that slipped through does not hide the others.
        const std::vector<std::pair<const char*, std::function<void()>>> writes = {
            {"append",
             [&] {
                 table.append({{Key, "new"}});
             }},
            {"update",
             [&] {
                 table.update(1, {{Name, "changed"}});
             }},
            {"delete", [&] { table.setDeleted(1, true); }},
            {"pack", [&] { table.pack(); }},
        };
        for (const auto& [name, write] : writes) {
            // With no complete record there is no record 1, so update and delete are skipped;
            // append and pack are still tried.
            if (table.recordCount() == 0 && std::string_view(name) != "append" &&
                std::string_view(name) != "pack") {
                continue;
            }
            try {
                write();
                ADD_FAILURE() << name << " was allowed";
            } catch (const EngineError& e) {
                // Each refusal names the table path, the damage fragment and a fixed phrase for a
                // table left unmodified.
                const std::string message = e.what();
                EXPECT_NE(message.find(path), std::string::npos) << name << ": " << message;
                EXPECT_NE(message.find(damage.fragment), std::string::npos)
                    << name << ": " << message;
                EXPECT_NE(message.find("不修改也不整理"), std::string::npos) << message;
            }
        }
        // damage() holds the same description the refusals quote.
        EXPECT_NE(table.damage().find(damage.fragment), std::string::npos) << table.damage();
    }
};

TEST_P(DamagedFileTest, IsReadWhereItCanBeAndNeverWritten) {
    const Damage& damage = GetParam();
    {
        auto table = makeTable();
        // k1's long memo takes blocks 1-2 and k2's block 3; kRecord2 and kMemoPointer rely on this
        // layout.
        table->append({{Key, "k1"}, {Notes, kLongMemo}});
        table->append({{Key, "k2"}, {Notes, "短"}});
    }
    std::string dbf = readBytes(path), dbt = readBytes(dbtPath());
    damage.mutate(dbf, dbt);
    writeBytes(path, dbf);
    writeBytes(dbtPath(), dbt);
    // Unopenable: open fails naming the path and the fault.
    if (damage.allows == Allows::Nothing) {
        try {
            DbfFile::open(path, LockMode::Exclusive);
            ADD_FAILURE() << "opened";
        } catch (const EngineError& e) {
            std::string message = e.what();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_NE(message.find(damage.fragment), std::string::npos) << message;
        }
    } else {
        auto table = DbfFile::open(path, LockMode::Exclusive);
        EXPECT_EQ(table->recordCount(), damage.records);
        // Every field of every record is read; a failure must be an EngineError naming the path,
        // and failures must occur just when readFails says.
        bool failed = false;
        for (uint32_t r = 1; r <= table->recordCount(); ++r) {
            for (int i = 0; i < static_cast<int>(table->fields().size()); ++i) {
                try {
                    table->value(r, i);
                } catch (const EngineError& e) {
                    failed = true;
                    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
                }
            }
        }
        EXPECT_EQ(failed, damage.readFails);
        if (damage.allows == Allows::Reading) {
            expectEveryWriteRefused(*table, damage);
        } else {
            EXPECT_TRUE(table->damage().empty()) << table->damage();
            table->append({{Key, "k3"}, {Notes, "新"}});
            EXPECT_EQ(table->value(damage.records + 1, Notes), Value("新"));
            return;
        }
    }
    // Reading only, or unopenable: both files stay byte for byte as damaged.
    EXPECT_EQ(readBytes(path), dbf);
    EXPECT_EQ(readBytes(dbtPath()), dbt);
}

// The sample: header 225 bytes (6 fields), records of 62 bytes from offset 225, the memo
// pointer of record r at 225 + 62 (r - 1) + 52; memos at blocks 1 (two blocks) and 3.
constexpr size_t kRecord2 = kHeaderLength + kRecordLength;
// Record 1's memo pointer, at record offset 52.
constexpr size_t kMemoPointer = kHeaderLength + 52;

// header_length_32_too_large reads from 257, leaving 350 - 257 - 1 = 92 bytes, one whole record;
// record_length_doubled fits one 124-byte record in the 124 bytes before the end byte;
// count_short_of_the_records opens with the header's count of 1; memo_file_missing_its_last_memo
// cuts the memo file to three blocks, so record 2's block 3 is gone.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFileTest,
    ::testing::Values(
        // Cut at each region of the table file.
        Damage{"empty", [](auto& f, auto&) { f.clear(); }, Allows::Nothing, "文件太短"},
        Damage{"cut_in_the_header", [](auto& f, auto&) { f.resize(31); }, Allows::Nothing,
               "文件太短"},
        Damage{"cut_in_the_field_descriptors", [](auto& f, auto&) { f.resize(100); },
               Allows::Nothing, "超出了文件的长度"},
        Damage{"cut_before_the_records", [](auto& f, auto&) { f.resize(kHeaderLength); },
               Allows::Reading, "文件被截断了", 0},
        Damage{"cut_in_the_first_record", [](auto& f, auto&) { f.resize(kHeaderLength + 5); },
               Allows::Reading, "只有 0 条完整的记录", 0},
        Damage{"cut_in_the_second_record", [](auto& f, auto&) { f.resize(kRecord2 + 5); },
               Allows::Reading, "只有 1 条完整的记录", 1},
        Damage{"end_mark_missing", [](auto& f, auto&) { f.pop_back(); }, Allows::Everything,
               nullptr, 2},
        // Each field of the header wrong in turn.
        Damage{"version_of_another_format", [](auto& f, auto&) { f[0] = 0x30; }, Allows::Nothing,
               "版本字节 0x30"},
        Damage{"version_without_memo", [](auto& f, auto&) { f[0] = 0x03; }, Allows::Reading,
               "版本字节 0x03", 2},
        Damage{"date_of_last_update", [](auto& f, auto&) { f.replace(1, 3, "\xFF\xFF\xFF"); },
               Allows::Everything, nullptr, 2},
        Damage{"count_past_the_end", [](auto& f, auto&) { setLe32(f, 4, 1000000000); },
               Allows::Reading, "记录数是 1000000000", 2},
        Damage{"count_short_of_the_records", [](auto& f, auto&) { setLe32(f, 4, 1); },
               Allows::Reading, "其后却还有 1 条记录", 1},
        Damage{"header_length_too_small", [](auto& f, auto&) { setLe16(f, 8, 40); },
               Allows::Nothing, "文件头长度 40 太小"},
        Damage{"header_length_one_field_short",
               [](auto& f, auto&) { setLe16(f, 8, kHeaderLength - 32); }, Allows::Reading,
               "结束标记 0x0D", 2},
        Damage{"header_length_32_too_large",
               [](auto& f, auto&) { setLe16(f, 8, kHeaderLength + 32); }, Allows::Reading,
               "文件头长度 257", 1},
        Damage{"header_length_past_the_end", [](auto& f, auto&) { setLe16(f, 8, 60000); },
               Allows::Nothing, "超出了文件的长度"},
        Damage{"record_length_zero", [](auto& f, auto&) { setLe16(f, 10, 0); }, Allows::Nothing,
               "记录长度 0 太小"},
        Damage{"record_length_short_by_one",
               [](auto& f, auto&) { setLe16(f, 10, kRecordLength - 1); }, Allows::Nothing,
               "超出了记录长度 61"},
        Damage{"record_length_doubled", [](auto& f, auto&) { setLe16(f, 10, 2 * kRecordLength); },
               Allows::Reading, "记录长度 124 与各字段宽度之和加 1（62）不符", 1},
        Damage{"index_flag", [](auto& f, auto&) { f[28] = 1; }, Allows::Everything, nullptr, 2},
        Damage{"language_byte", [](auto& f, auto&) { f[29] = 0x57; }, Allows::Everything, nullptr,
               2},
        // Each part of a field descriptor, and the end of the descriptors.
        Damage{"name_not_ended", [](auto& f, auto&) { f.replace(32, 11, "ABCDEFGHIJK"); },
               Allows::Nothing, "11 个字节内没有结束"},
        Damage{"name_empty", [](auto& f, auto&) { f[32] = 0; }, Allows::Nothing, "名字是空的"},
        Damage{"name_used_twice", [](auto& f, auto&) { f.replace(64, 7, "item_4\0", 7); },
               Allows::Nothing, "用了两次"},
        Damage{"unknown_type", [](auto& f, auto&) { f[32 + 11] = 'X'; }, Allows::Nothing,
               "类型 0x58 不认识"},
        Damage{"text_width_zero", [](auto& f, auto&) { f[32 + 16] = 0; }, Allows::Nothing,
               "宽度 0"},
        Damage{"date_width", [](auto& f, auto&) { f[128 + 16] = 9; }, Allows::Nothing, "宽度 9"},
        Damage{"memo_width", [](auto& f, auto&) { f[192 + 16] = 4; }, Allows::Nothing, "宽度 4"},
        Damage{"decimals_too_many", [](auto& f, auto&) { f[96 + 17] = 12; }, Allows::Nothing,
               "小数"},
        Damage{"terminator_overwritten", [](auto& f, auto&) { f[kHeaderLength - 1] = ' '; },
               Allows::Reading, "结束标记 0x0D", 2},
        // The memo file: cut at each region, pointers and lengths outside it.
        Damage{"memo_file_cut_in_its_header", [](auto&, auto& m) { m.resize(2); }, Allows::Nothing,
               "备注文件太短"},
        Damage{"memo_file_cut_in_the_first_memo", [](auto&, auto& m) { m.resize(512 + 100); },
               Allows::Reading, "第 2 条记录的备注字段 ITEM_13 指向", 2, true},
        Damage{"memo_file_missing_its_last_memo", [](auto&, auto& m) { m.resize(3 * 512); },
               Allows::Reading, "第 2 条记录的备注字段 ITEM_13 指向", 2, true},
        Damage{"memo_pointer_past_the_memo_file",
               [](auto& f, auto&) { f.replace(kMemoPointer, 10, "       999"); }, Allows::Reading,
               "第 1 条记录的备注字段 ITEM_13 指向", 2, true},
        Damage{"memo_pointer_huge",
               [](auto& f, auto&) { f.replace(kMemoPointer, 10, "9999999999"); }, Allows::Reading,
               "不在备注文件之内", 2, true},
        Damage{"memo_pointer_not_digits",
               [](auto& f, auto&) { f.replace(kMemoPointer, 10, "   12ab   "); }, Allows::Reading,
               "不在备注文件之内", 2, true},
        Damage{"memo_pointer_to_the_header",
               [](auto& f, auto&) { f.replace(kMemoPointer, 10, "         0"); }, Allows::Reading,
               "不在备注文件之内", 2, true},
        Damage{"memo_end_mark_missing",
               [](auto&, auto& m) {
                   // Cut two bytes into block 3, keeping k2's two GBK bytes but not their end
                   // marks.
                   m.resize(3 * 512 + 2);
                   // Every 0x1A after the header block becomes 'y'; memos with no end mark still
                   // read and the table still takes writes.
                   std::replace(m.begin() + 512, m.end(), '\x1A', 'y');
               },
               Allows::Everything, nullptr, 2},
        Damage{"dbase4_memo_length_past_the_end",
               [](auto& f, auto& m) {
                   // Turn the table into dBase IV; bytes 20-21 of the memo header become 0x0200,
                   // 512-byte blocks.
                   f[0] = static_cast<char>(0x8B);
                   m[20] = 0;
                   m[21] = 2;  // 512-byte blocks
                   // Block 1 gets the dBase IV signature and a length of 65535, past the memo
                   // file's end.
                   m.replace(512, 8, std::string("\xFF\xFF\x08\x00\xFF\xFF\x00\x00", 8));
               },
               Allows::Reading, "的长度 65535 超出了备注文件", 2, true},
        Damage{"dbase4_memo_bad_block_size",
               [](auto& f, auto& m) {
                   f[0] = static_cast<char>(0x8B);
                   // A block size of 3 in a dBase IV memo header makes the table unopenable.
                   m[20] = 3;
               },
               Allows::Nothing, "块大小 3"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace store
