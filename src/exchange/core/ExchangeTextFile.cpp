#include "ExchangeTextFile.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "Dataset.h"
#include "Errors.h"
#include "ExchangeHost.h"
#include "GbkCodec.h"
#include "Text.h"

namespace exchange {

namespace {

constexpr char kQuote = '"';
constexpr char kTab = '\t';
constexpr std::string_view kTabQuote = "\t\"";
constexpr std::string_view kQuoteTab = "\"\t";
constexpr size_t kNone = std::string_view::npos;

std::string systemError(const std::string& what, const std::string& path) {
    return fileErrorText(what, path, errno);
}

// A value in messages: at most twenty characters of it.
std::string shortened(const std::string& utf8) {
    const QString text = QString::fromStdString(utf8);
    return text.size() <= 20 ? utf8 : (text.left(20) + QStringLiteral("…")).toStdString();
}

// A blank or a control character (every byte up to the space; none of them can be part of a
// two-byte GBK character).
bool isControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Without blanks and control characters at either end.
std::string_view trimControls(std::string_view text) {
    while (!text.empty() && isControl(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isControl(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The quoted piece less its enclosing quotes, with its doubled quotes made single.
std::string unquote(std::string_view piece) {
    if (piece.size() < 2) {
        return {};
    }
    return UndoubleQuotes(piece.substr(1, piece.size() - 2));
}

}  // namespace

std::string BadFormatText(const std::string& detail) {
    return detail.empty() ? "文件的格式不正确" : "文件的格式不正确\n" + detail;
}

std::string fileErrorText(const std::string& what, const std::string& path, int error) {
    std::string reason;
    switch (error) {
        case ENOENT:
            reason = "文件或文件夹不存在";
            break;
        case EACCES:
        case EPERM:
            reason = "没有权限";
            break;
        case ENOSPC:
            reason = "磁盘空间不足";
            break;
        case EROFS:
            reason = "磁盘只读";
            break;
        case EISDIR:
            reason = "这是一个文件夹";
            break;
        case ENOTDIR:
            reason = "路径中有一段不是文件夹";
            break;
        case ENAMETOOLONG:
            reason = "文件名太长";
            break;
        case EMFILE:
        case ENFILE:
            reason = "打开的文件太多";
            break;
        default:
            reason = "系统错误" + std::to_string(error);
            break;
    }
    return what + "“" + path + "”：" + reason + "。";
}

std::string ExchangeText(const store::Value& value) {
    return value.asText();
}

std::string EscapeFieldQuotes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == kQuote) {
            out += kQuote;
        }
    }
    return out;
}

int CountQuotes(std::string_view text) {
    return static_cast<int>(std::count(text.begin(), text.end(), kQuote));
}

std::string UndoubleQuotes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t from = 0;;) {
        const size_t quote = text.find(kQuote, from);
        if (quote == kNone) {
            out.append(text.substr(from));
            return out;
        }
        // Up to and with the quote; a quote right after it is its double and goes.
        out.append(text.substr(from, quote + 1 - from));
        from = quote + 1 < text.size() && text[quote + 1] == kQuote ? quote + 2 : quote + 1;
    }
}

std::string QuoteColumn(std::string_view text) {
    const bool quoted = text.find_first_of("\t\r") != std::string_view::npos ||
                        (!text.empty() && text.front() == kQuote);
    if (!quoted) {
        return std::string(text);
    }
    return kQuote + EscapeFieldQuotes(text) + kQuote;
}

// ---- writing ---------------------------------------------------------------------------

ExchangeTextWriter::ExchangeTextWriter(const std::string& path) : m_path(path) {
    m_file = std::fopen(path.c_str(), "wb");
    if (m_file == nullptr) {
        throw ExchangeIoError(systemError("无法建立文件", path));
    }
}

ExchangeTextWriter::~ExchangeTextWriter() {
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

void ExchangeTextWriter::put(std::string_view utf8) {
    const std::optional<std::string> gbk = store::GbkCodec::encode(utf8);
    if (!gbk) {
        throw ExchangeIoError("无法把“" + shortened(std::string(utf8)) + "”写入文件“" + m_path +
                              "”：其中有GBK编码以外的字符。");
    }
    if (std::fwrite(gbk->data(), 1, gbk->size(), m_file) != gbk->size()) {
        throw ExchangeIoError(systemError("无法写入文件", m_path));
    }
}

void ExchangeTextWriter::column(std::string_view text) {
    put(QuoteColumn(text));
    put("\t");
}

void ExchangeTextWriter::lastColumn(std::string_view text) {
    put(text);
    put("\r\n");
}

void ExchangeTextWriter::raw(std::string_view text) {
    put(text);
}

void ExchangeTextWriter::close() {
    if (m_file == nullptr) {
        return;
    }
    const bool failed = std::ferror(m_file) != 0;
    const int closed = std::fclose(m_file);
    m_file = nullptr;
    if (failed || closed != 0) {
        throw ExchangeIoError(systemError("无法写入文件", m_path));
    }
}

void WriteExchangeRows(store::Dataset& rows, ExchangeTextWriter& file) {
    const int last = rows.fieldCount() - 1;
    const bool flagLast =
        last >= 0 && store::text::equalsIgnoringCase(rows.fieldDef(last).name, "ITEM_188");
    for (rows.first(); !rows.eof(); rows.next()) {
        for (int i = 0; i < last; ++i) {
            file.column(ExchangeText(rows.field(i).value()));
        }
        if (last >= 0) {
            const std::string text = ExchangeText(rows.field(last).value());
            file.lastColumn(flagLast ? (text == "1" ? "1" : "0") : text);
        }
    }
}

void WriteExchangeFile(store::Dataset& query, const std::string& path) {
    ExchangeTextWriter writer(path);
    WriteExchangeRows(query, writer);
    writer.close();
}

// ---- reading ---------------------------------------------------------------------------

namespace {

// The widest text form of a number, a date or a flag, in any locale.
constexpr uint64_t kWidestTextForm = 20;
// The file is read in pieces of this many bytes.
constexpr size_t kReadPiece = size_t{64} * 1024;
// The windows repaint after this much work: bytes read, a posted row counting as many.
constexpr size_t kWorkPerRepaint = size_t{64} * 1024;
constexpr size_t kWorkPerRow = 1024;

// Lets the windows repaint after every so much work, within a long line as between lines.
class Pacer {
public:
    explicit Pacer(ExchangeHost& host) : m_host(host) {}
    void did(size_t work) {
        m_work += work;
        if (m_work >= kWorkPerRepaint) {
            m_work = 0;
            m_host.keepResponsive();
        }
    }

private:
    ExchangeHost& m_host;
    size_t m_work = 0;
};

std::string tooLongText(const std::string& fileName, int line, uint64_t longest, bool record) {
    return "“" + fileName + "”第" + std::to_string(line) + (record ? "行起的一条记录" : "行") +
           "长于表中一条记录最长可有的" + std::to_string(longest) +
           (record ? "字节（其中的引号没有配对）。" : "字节。");
}

// The physical lines of a file, each without its LF and a CR before it, read a piece at a
// time; a line longer than longest is refused before it is read whole.
class LineReader {
public:
    LineReader(const std::string& path, std::string fileName, uint64_t longest, Pacer& pacer)
        : m_in(path, std::ios::binary),
          m_path(path),
          m_fileName(std::move(fileName)),
          m_longest(longest),
          m_pacer(pacer) {
        if (!m_in) {
            throw ExchangeIoError(systemError("无法打开文件", path));
        }
    }

    // The next line into line; false at the end of the file.
    bool next(std::string& line) {
        line.clear();
        bool any = false;
        for (;;) {
            if (m_pos == m_piece.size() && !readPiece()) {
                if (!any) {
                    return false;
                }
                break;
            }
            any = true;
            const size_t lf = m_piece.find('\n', m_pos);
            const size_t end = lf == std::string::npos ? m_piece.size() : lf;
            // One byte more than the longest line: the CR that may end it.
            if (line.size() + (end - m_pos) > m_longest + 1) {
                throw ExchangeFormatError(tooLongText(m_fileName, m_number + 1, m_longest, false));
            }
            line.append(m_piece, m_pos, end - m_pos);
            if (lf != std::string::npos) {
                m_pos = lf + 1;
                break;
            }
            m_pos = end;
        }
        ++m_number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() > m_longest) {
            throw ExchangeFormatError(tooLongText(m_fileName, m_number, m_longest, false));
        }
        return true;
    }

    // The number of the line read last, from 1.
    int number() const { return m_number; }

private:
    bool readPiece() {
        m_piece.resize(kReadPiece);
        m_in.read(m_piece.data(), static_cast<std::streamsize>(m_piece.size()));
        m_piece.resize(static_cast<size_t>(m_in.gcount()));
        m_pos = 0;
        if (m_in.bad()) {
            throw ExchangeIoError(systemError("无法读取文件", m_path));
        }
        m_pacer.did(m_piece.size());
        return !m_piece.empty();
    }

    std::ifstream m_in;
    std::string m_path;
    std::string m_fileName;
    uint64_t m_longest;
    Pacer& m_pacer;
    std::string m_piece;
    size_t m_pos = 0;
    int m_number = 0;
};

// The number of columns of one joined record as the reader takes it apart: the first column
// ends at the first TAB, and a later column that opens with an odd number of double quotes
// runs on over TABs until its quotes pair up.
int CountColumns(std::string_view record) {
    int columns = 1;  // the first column is never quoted
    for (size_t tab = record.find(kTab); tab != kNone; ++columns) {
        size_t start = tab + 1;
        tab = record.find(kTab, start);
        const std::string_view piece = record.substr(start, tab == kNone ? tab : tab - start);
        const size_t leading = piece.find_first_not_of(kQuote);
        if ((leading == kNone ? piece.size() : leading) % 2 == 1) {
            for (int quotes = CountQuotes(piece); quotes % 2 == 1 && tab != kNone;) {
                start = tab + 1;
                tab = record.find(kTab, start);
                quotes += CountQuotes(record.substr(start, tab == kNone ? tab : tab - start));
            }
        }
    }
    return columns;
}

// The text of the column of record that begins at pos, which moves past the column's TAB (to
// the end of the record when it has none): the end of the column.
size_t takeColumn(std::string_view record, size_t& pos) {
    const size_t tab = record.find(kTab, pos);
    if (tab == kNone) {
        pos = record.size();
        return pos;
    }
    pos = tab + 1;
    return tab;
}

// Takes records apart into rows of one open target table: the field count K, the first field
// carried over from a record that ran into the next, and the counts. Each record is taken apart
// in time linear in its bytes.
class RecordParser {
public:
    RecordParser(store::Table& target, const ExchangeHost& host, ExchangeVariant variant,
                 std::string fileName, uint64_t longest, Pacer& pacer)
        : m_target(target),
          m_host(host),
          m_fileName(std::move(fileName)),
          m_longest(longest),
          m_pacer(pacer),
          m_fieldCount(target.fieldCount()) {
        const bool package = variant == ExchangeVariant::Package;
        if (package && m_fieldCount == 102) {
            m_fieldCount = 101;
        }
        // The width of the first field of the main table (ITEM_1) and of the child tables
        // (ITEM_4).
        m_carryWidth = m_fieldCount == (package ? 99 : 98) ? 1 : 10;
        // The main staging table, however its name is spelt ("HVELtemp.dbf", "hveltemp.DBF").
        std::string_view name = target.tableName();
        if (name.size() > 4 &&
            store::text::equalsIgnoringCase(name.substr(name.size() - 4), ".dbf")) {
            name.remove_suffix(4);
        }
        m_repairDate = store::text::equalsIgnoringCase(name, "HVELtemp");
    }

    const ExchangeReadCounts& counts() const { return m_counts; }

    // Appends and posts one row per record found in record (GBK bytes of one joined record
    // that begins on physical line line). Throws ExchangeFormatError, the row not posted, for
    // bytes that are not GBK or a value that its field cannot hold.
    void parse(std::string_view record, int line);

private:
    void storeText(int field, std::string_view gbk);
    [[noreturn]] void fail(const std::string& what);

    store::Table& m_target;
    const ExchangeHost& m_host;
    std::string m_fileName;
    uint64_t m_longest;
    Pacer& m_pacer;
    int m_fieldCount;
    size_t m_carryWidth;
    bool m_repairDate;
    int m_line = 0;
    std::string m_carried;
    ExchangeReadCounts m_counts;
};

void RecordParser::fail(const std::string& what) {
    if (m_target.state() != store::Dataset::State::Browse) {
        m_target.cancel();
    }
    const std::string file = m_fileName.empty() ? std::string() : "“" + m_fileName + "”";
    throw ExchangeFormatError(file + "第" + std::to_string(m_line) + "行" + what);
}

void RecordParser::storeText(int field, std::string_view gbk) {
    if (gbk.empty()) {
        m_target.field(field).clear();
        return;
    }
    bool invalid = false;
    std::string text = store::GbkCodec::decode(gbk, &invalid);
    if (invalid) {
        fail("，字段" + m_target.fieldDef(field).name + "中有不是GBK编码的字节。");
    }
    m_target.field(field).set(store::Value(std::move(text)));
}

// The record's rest from pos (its "data") is never copied: each row takes its columns from
// there, and the blanks and controls around the rest are found by searches that only move
// forward, so that a record of many surplus columns costs no more than its bytes.
void RecordParser::parse(std::string_view record, int line) {
    if (trimControls(record).empty()) {
        return;
    }
    m_line = line;
    ++m_counts.records;
    const int columns = CountColumns(record);
    const int fields = m_target.fieldCount();
    m_counts.shortRecords += columns < fields ? 1 : 0;
    m_counts.longRecords += columns > fields ? 1 : 0;

    const size_t end = record.size();
    // The first character at or after from that is no blank or control character (end when
    // there is none); from never moves back between two calls.
    size_t visible = 0;
    auto firstVisible = [&](size_t from) {
        visible = std::max(visible, from);
        while (visible < end && isControl(record[visible])) {
            ++visible;
        }
        return visible;
    };
    // The end of the text before the record's last W characters less its blanks and controls
    // at the end (each row's last field ends there).
    std::optional<size_t> lastVisibleEnd;

    const int k = m_fieldCount;
    size_t pos = 0;
    bool first = true;
    uint64_t lastFieldBytes = 0;
    while (firstVisible(pos) < end) {
        m_target.append();
        if (first) {
            const size_t tab = record.find(kTab, pos);
            if (tab == kNone) {
                m_carried.clear();
            } else {
                m_carried.assign(record.substr(pos, tab - pos));
                pos = tab + 1;
            }
            first = false;
        }
        storeText(0, m_carried);
        for (int c = 1; c <= k - 2; ++c) {
            const size_t start = pos;
            size_t stop = takeColumn(record, pos);
            std::string_view piece = record.substr(start, stop - start);
            const size_t leading = piece.find_first_not_of(kQuote);
            // A plain column is stored from the record as it is; the others are rewritten.
            std::string rewritten;
            std::string_view value = piece;
            if ((leading == kNone ? piece.size() : leading) % 2 == 1) {
                // A quoted value runs on over TABs until its quotes pair up (or data ends).
                int quotes = CountQuotes(piece);
                while (quotes % 2 == 1 && pos < end) {
                    const size_t from = pos;
                    stop = takeColumn(record, pos);
                    quotes += CountQuotes(record.substr(from, stop - from));
                }
                piece = record.substr(start, stop - start);
                // A value left open by the end of the record keeps its last character.
                rewritten = quotes % 2 == 0 ? unquote(piece) : UndoubleQuotes(piece.substr(1));
                value = rewritten;
            } else if (m_repairDate && c == 5 &&
                       !store::Date::parse(store::text::trimBlanks(piece)).has_value()) {
                const QDate today = m_host.today();
                rewritten = store::Date{today.year(), today.month(), today.day()}.toIso();
                value = rewritten;
            } else if (!piece.empty() && piece.front() == kQuote) {
                rewritten = unquote(piece);
                value = rewritten;
            }
            storeText(c, value);
        }
        // The last field takes the rest less its last W characters, which are carried into the
        // first field of a further row; or, when the rest holds no TAB after its first column,
        // that column.
        const size_t tailStart = pos;
        if (const size_t tab = record.find(kTab, pos); tab != kNone) {
            pos = tab + 1;
        }
        const size_t width = std::min(end - tailStart, m_carryWidth);
        m_carried.assign(trimControls(record.substr(end - width)));
        std::string_view tail;
        if (record.find(kTab, pos) == kNone) {
            tail = trimControls(record.substr(pos));
            pos = end;
        } else if (width == m_carryWidth) {
            if (!lastVisibleEnd) {
                size_t last = end - width;
                while (last > 0 && isControl(record[last - 1])) {
                    --last;
                }
                lastVisibleEnd = last;
            }
            const size_t from = firstVisible(tailStart);
            tail = from < *lastVisibleEnd ? record.substr(from, *lastVisibleEnd - from)
                                          : std::string_view();
        }
        // Each further row's last field holds the rest of the record again: a record of
        // thousands of surplus columns would store far more than any file holds.
        lastFieldBytes += tail.size();
        if (lastFieldBytes > m_longest) {
            fail("起的记录多出的列太多，文件已损坏。");
        }
        if (k >= 1) {
            storeText(k - 1, tail);
        }
        try {
            m_target.post();
        } catch (const store::ValueError&) {
            fail("有表中字段存不下的值（文字过长，或数字、日期的写法不对）。");
        }
        m_pacer.did(kWorkPerRow);
    }
}

// What is counted of the quoted value being joined: whether its double quotes are odd, and
// its last character.
struct QuotedValue {
    bool odd = true;  // it begins with the TAB and the quote that open it
    char last = kQuote;

    void add(std::string_view text) {
        odd = odd != (CountQuotes(text) % 2 == 1);
        if (!text.empty()) {
            last = text.back();
        }
    }
};

}  // namespace

uint64_t LongestRecordBytes(const std::vector<store::FieldDef>& fields) {
    uint64_t bytes = fields.empty() ? 0 : fields.size() - 1;  // the TABs
    for (const store::FieldDef& field : fields) {
        const uint64_t length = static_cast<uint64_t>(std::max(field.length, 0));
        const uint64_t widest = field.type == store::FieldType::Memo ? store::kMaxMemoBytes
                                : field.type == store::FieldType::Character
                                    ? length
                                    : std::max(length, kWidestTextForm);
        bytes += 2 * widest + 2;
    }
    return bytes;
}

ExchangeReadCounts ReadExchangeFile(const std::string& path, store::Table& target,
                                    ExchangeHost& host, ExchangeVariant variant) {
    const std::string fileName = std::filesystem::path(path).filename().string();
    std::vector<store::FieldDef> fields;
    fields.reserve(target.fieldCount());
    for (int i = 0; i < target.fieldCount(); ++i) {
        fields.push_back(target.fieldDef(i));
    }
    const uint64_t longest = LongestRecordBytes(fields);
    Pacer pacer(host);
    LineReader lines(path, fileName, longest, pacer);
    RecordParser parser(target, host, variant, fileName, longest, pacer);

    // A quoted value opens only at a TAB followed by a quote, and may hold line breaks: the
    // physical lines are joined (by CR LF) until every quoted value of the record is closed.
    // work is where the unscanned rest of the last physical line begins in the record; each
    // byte is scanned a few times at most, and each quote counted once.
    std::string record;
    std::string next;
    while (lines.next(record)) {
        const int firstLine = lines.number();
        size_t work = 0;
        bool done = false;
        while (!done) {
            const size_t open = record.find(kTabQuote, work);
            if (open == kNone) {
                parser.parse(record, firstLine);
                break;
            }
            work = open + kTabQuote.size();
            QuotedValue quoted;
            if (record.find(kQuoteTab, work) == kNone) {
                quoted.add(std::string_view(record).substr(work));
            }
            while (true) {
                if (const size_t close = record.find(kQuoteTab, work); close != kNone) {
                    quoted.add(std::string_view(record).substr(work, close + 2 - work));
                    work = close + 1;
                    if (quoted.odd) {
                        continue;
                    }
                    break;  // look for the next quoted value of the record
                }
                if (!quoted.odd && quoted.last == kQuote) {
                    parser.parse(record, firstLine);
                    done = true;
                    break;
                }
                if (!lines.next(next)) {
                    parser.parse(record, firstLine);  // a value never closed ends here
                    done = true;
                    break;
                }
                record += "\r\n";
                work = record.size();
                record += next;
                if (record.size() > longest) {
                    throw ExchangeFormatError(tooLongText(fileName, firstLine, longest, true));
                }
                if (record.find(kQuoteTab, work) == kNone) {
                    quoted.add(std::string_view(record).substr(work));
                }
            }
        }
    }
    return parser.counts();
}

}  // namespace exchange
