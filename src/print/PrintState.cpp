/*
 * Prepares report pages for printing from the data module's current record (the current row of
 * Qryhvel). form() builds each ReportForm from its layout on first use, ties it by name to one of
 * the three in-memory tables and keeps it. prepare() then clears the list of omitted rows, runs
 * the form's own preparation member, binds the layout's record fields and sets the page labels for
 * the chosen numbering. The preparations fill captions from record fields, mark coded check labels
 * with "√", look up code names, and copy child tables into padded in-memory tables. Child rows
 * that have no slot are recorded in m_omitted, so omittedRows() must be read after prepare() and
 * before the next call to it.
 */
#include "PrintState.h"

#include <algorithm>

#include "CodeLookups.h"
#include "Dataset.h"
#include "ResearchPeriod.h"
#include "UnitDM.h"

namespace print {

namespace {

// MarkCheckLabel writes this into the caption of every check label whose code matches;
// ClearItemCheckLabels empties those captions again.
const QString kCheckMark = QStringLiteral("√");

// Leading and trailing blanks and control characters removed.
QString trimBlanks(const QString& text) {
    // Every code unit at or below U+0020 counts as blank, so tabs, newlines and NULs are removed
    // as well as spaces: "  a b\t" gives "a b", and an all-blank text gives an empty string.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= u' ') {
        ++begin;
    }
    while (end > begin && text[end - 1].unicode() <= u' ') {
        --end;
    }
    return text.mid(begin, end - begin);
}

// Reads the field of the dataset's current row, converting the name to std::string and the text
// back again; recordText uses this on Qryhvel, and copyPadded and the patent slots use it on child
// tables.
QString fieldText(store::Dataset& dataset, const QString& field) {
    return QString::fromStdString(dataset.field(field.toStdString()).asText());
}

// Detaches a dataset from its grids while rows are copied.
class ControlsDetached {
public:
    // Controls are disabled on construction and enabled again in the destructor, so they come back
    // even when copying throws part way through.
    explicit ControlsDetached(store::Dataset& dataset) : m_dataset(dataset) {
        m_dataset.disableControls();
    }
    ~ControlsDetached() { m_dataset.enableControls(); }
    ControlsDetached(const ControlsDetached&) = delete;
    ControlsDetached& operator=(const ControlsDetached&) = delete;

private:
    store::Dataset& m_dataset;
};

// Pads to a width of two with zeros: 7 gives "07" and 12 stays "12"; a longer number is not cut.
QString twoDigits(int number) {
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

// Copies the rows of source into the padded table: rows times append; the source's current
// row gives the values of each (field of the table, text of the source) pair while the
// source has rows, the rest stay empty.
void copyPadded(store::Dataset& source, MemoryTable& table, int rows,
                const std::vector<std::pair<QString, QString>>& fields) {
    // The caller must place the source cursor first (both callers call first()). With 3 source
    // rows and rows = 5, rows 1 to 3 get trimmed source text and rows 4 and 5 stay empty. When
    // rows is smaller than the source, the remaining source rows are not copied, and the caller
    // decides whether to report them.
    for (int i = 0; i < rows; ++i) {
        table.append();
        const bool atEnd = source.eof();
        for (const auto& [target, from] : fields) {
            table.setField(target, atEnd ? QString() : trimBlanks(fieldText(source, from)));
        }
        table.post();
        source.next();
    }
    // Leaves the table on its first row so that a report reading it starts at the top.
    table.first();
}

}  // namespace

// The arguments fill the sentence by position: the list's name, then the total, then the number
// printed.
QString OmittedRows::text() const {
    return QStringLiteral("%1共 %2 项，表中只能印出前 %3 项。").arg(list).arg(total).arg(printed);
}

// The table names are what form() matches against a layout's dataset name. ClientDataSet1 is
// filled with committee rows, ClientDataSet2 with persons and ClientDataSet3 with co-operating
// units.
PrintState::PrintState(TDM& dm)
    : ClientDataSet1(
          QStringLiteral("ClientDataSet1"),
          {QStringLiteral("ITEM_4"), QStringLiteral("ITEM_DQDM"), QStringLiteral("ITEM_190"),
           QStringLiteral("ITEM_191"), QStringLiteral("ITEM_192"), QStringLiteral("ITEM_193"),
           QStringLiteral("ITEM_194"), QStringLiteral("ITEM_195"), QStringLiteral("ITEM_196"),
           QStringLiteral("ITEM_197"), QStringLiteral("ITEM_198"), QStringLiteral("ITEM_199")}),
      ClientDataSet2(
          QStringLiteral("ClientDataSet2"),
          {QStringLiteral("ITEM_4"), QStringLiteral("ITEM_DQDM"), QStringLiteral("ITEM_187"),
           QStringLiteral("ITEM_180"), QStringLiteral("ITEM_181"), QStringLiteral("ITEM_182"),
           QStringLiteral("ITEM_183"), QStringLiteral("ITEM_184"), QStringLiteral("ITEM_185"),
           QStringLiteral("ITEM_186"), QStringLiteral("ITEM_188")}),
      ClientDataSet3(
          QStringLiteral("ClientDataSet3"),
          {QStringLiteral("ITEM_4"), QStringLiteral("ITEM_DQDM"), QStringLiteral("ITEM_176"),
           QStringLiteral("ITEM_170"), QStringLiteral("ITEM_171"), QStringLiteral("ITEM_172"),
           QStringLiteral("ITEM_173"), QStringLiteral("ITEM_174"), QStringLiteral("ITEM_175")}),
      m_dm(dm) {}

PrintState::~PrintState() = default;

// True only after form() has succeeded for the name; a form() that throws stores nothing.
bool PrintState::isCreated(const QString& formName) const {
    return m_forms.count(formName) > 0;
}

ReportForm& PrintState::form(const QString& formName) {
    // A cached form is returned as it is, keeping its captions, its enabled states and its dataset
    // from earlier preparations.
    auto it = m_forms.find(formName);
    if (it != m_forms.end()) {
        return *it->second;
    }
    // An unknown name throws before anything is loaded.
    const ReportFormInfo* info = findReportForm(formName);
    if (info == nullptr) {
        throw PrintError(QStringLiteral("没有名为 %1 的报表").arg(formName));
    }
    auto created = std::make_unique<ReportForm>(*info, ReportLayout::load(info->unit));
    // A layout file that names a different form is rejected, so a misplaced XML file cannot print
    // under the wrong report.
    if (created->hasLayout() && created->layout()->form != info->name) {
        throw PrintError(QStringLiteral("版面文件 %1.xml 属于报表 %2，不属于 %3")
                             .arg(info->unit, created->layout()->form, info->name));
    }
    // Empty when the form has no layout or the layout names no table; otherwise the loop picks the
    // memory table with that exact name.
    const QString dataset = created->hasLayout() ? created->layout()->dataset : QString();
    for (const MemoryTable* table : {&ClientDataSet1, &ClientDataSet2, &ClientDataSet3}) {
        if (table->name() == dataset) {
            created->setDataset(table);
        }
    }
    // A named table that none of the three matches throws, rather than leaving a form with no
    // data.
    if (!dataset.isEmpty() && created->dataset() == nullptr) {
        throw PrintError(
            QStringLiteral("版面文件 %1.xml 的内存表 %2 不存在").arg(info->unit, dataset));
    }
    // Stored only after every check has passed, so a form that failed is built again on the next
    // call. The unique_ptr keeps the ReportForm at a fixed address, and the preview relies on that
    // when it holds a reference.
    return *m_forms.emplace(formName, std::move(created)).first->second;
}

ReportForm& PrintState::prepare(const QString& formName, Numbering numbering) {
    // Cleared before anything else, so omittedRows() reports only this page; if form() throws, the
    // list is left empty.
    m_omitted.clear();
    ReportForm& page = form(formName);
    // The preparation is a pointer to a member of PrintState, taken from the form table. Forms
    // without one get only the bound fields and page labels.
    if (page.info().prepare != nullptr) {
        (this->*page.info().prepare)(page);
    }
    bindRecord(page);
    setPageLabels(page, numbering);
    return page;
}

QString PrintState::recordText(const QString& field) const {
    // Always the current row of Qryhvel, so the caller must position the record before preparing.
    return fieldText(m_dm.Qryhvel, field);
}

QString PrintState::provinceName() {
    // Looks up the record's ITEM_64 code in tblProvince, matching Province_i and returning
    // Province_n.
    return QString::fromStdString(documents::LookupByKey(
        m_dm.tblProvince, "Province_i", "Province_n", m_dm.Qryhvel.field("ITEM_64").asText()));
}

QString PrintState::ministryName() {
    // Looks up the record's ITEM_63 code in tblLsbw, matching Bwdm and returning Bwmc.
    return QString::fromStdString(documents::LookupByKey(m_dm.tblLsbw, "Bwdm", "Bwmc",
                                                         m_dm.Qryhvel.field("ITEM_63").asText()));
}

void PrintState::bindRecord(ReportForm& form) {
    // A form without a layout has no record fields, so nothing is bound.
    if (!form.hasLayout()) {
        return;
    }
    for (const QString& field : form.layout()->recordFields()) {
        form.setRecordValue(field, recordText(field));
    }
}

void PrintState::setPageLabels(ReportForm& form, Numbering numbering) {
    const ReportFormInfo& info = form.info();
    // Numbering::Form selects the form's own page number, and any other numbering selects the
    // main-text page number. An empty number leaves every page label as it was.
    const QString& page = numbering == Numbering::Form ? info.formPage : info.mainTextPage;
    if (page.isEmpty()) {
        return;
    }
    // List pages get both labels: with page "6", QRSysData1 gets "6--" and QRpage gets "6".
    // fillListTable then enables exactly one of them. Other pages use "QRPage", with a capital P.
    if (info.list) {
        form.setCaption(QStringLiteral("QRSysData1"), page + QStringLiteral("--"));
        form.setCaption(QStringLiteral("QRpage"), page);
    } else {
        form.setCaption(QStringLiteral("QRPage"), page);
    }
}

// ---- shared steps ----------------------------------------------------------------------

void PrintState::ClearItemCheckLabels(ReportForm& form) {
    for (const QString& name : form.labelNames()) {
        // The search starts at the fourth character and is case-sensitive. "QR_ITEM_34" is
        // cleared, but "QR_item_64" and "QRLabel44" are not. Captions that code sets under
        // upper-case ITEM names must therefore be written after this call.
        if (name.indexOf(QStringLiteral("ITEM"), 3) >= 0) {
            form.setCaption(name, QString());
        }
    }
}

void PrintState::MarkCheckLabel(ReportForm& form, const QString& field, const QString& code) {
    // Without this return, an empty code would match every label that ends one character after the
    // field.
    if (code.isEmpty()) {
        return;
    }
    for (const QString& name : form.labelNames()) {
        // The first three characters can be anything, and the character after the field is not
        // compared. With field "ITEM_163" and code "2", "QR_ITEM_163_2" is marked but
        // "QR_ITEM_163_21" is not.
        if (name.mid(3, field.size()) == field && name.mid(field.size() + 4) == code) {
            form.setCaption(name, kCheckMark);
        }
    }
}

void PrintState::MarkCheckLabelsForField(ReportForm& form, const QString& field) {
    // The text is split at the first two semicolons. "1" marks code 1, untrimmed. "1;3;" marks
    // codes 1 and 3. "1;3" marks only 1, because without a second semicolon the second code is
    // empty. "1;3;5" marks 1 and 3.
    const QString text = recordText(field);
    if (text.isEmpty()) {
        return;
    }
    const qsizetype first = text.indexOf(u';');
    if (first < 0) {
        MarkCheckLabel(form, field, text);
        return;
    }
    const qsizetype second = text.indexOf(u';', first + 1);
    MarkCheckLabel(form, field, trimBlanks(text.left(first)));
    MarkCheckLabel(form, field,
                   second < 0 ? QString() : trimBlanks(text.mid(first + 1, second - first - 1)));
}

void PrintState::SetLabelToCodeName(store::Table& codeTable, const QString& fieldCode,
                                    const QString& code, ReportForm& form, const QString& label) {
    const std::string list = fieldCode.toStdString();
    const std::string wanted = code.toStdString();
    // Filters the code table on both the list name (zddm) and the code (xxdm), and reads only the
    // name column xxmc. No matching row gives an empty caption.
    const auto rows =
        documents::CodeTableRows(codeTable, {{"zddm", list}, {"xxdm", wanted}}, {"xxmc"});
    // The last row of the code wins.
    form.setCaption(label, rows.empty() ? QString() : QString::fromStdString(rows.back()[0]));
}

// ---- page preparations -----------------------------------------------------------------

void PrintState::PrepareCover(ReportForm& form) {
    // The start and end years and months come from splitting ITEM_8 and are copied as the text the
    // split gives.
    const researchperiod::Period period =
        researchperiod::SplitResearchPeriod(m_dm.Qryhvel.field("ITEM_8").asText());
    form.setCaption(QStringLiteral("item_8_1"), QString::fromStdString(period.start.year));
    form.setCaption(QStringLiteral("item_8_2"), QString::fromStdString(period.start.month));
    form.setCaption(QStringLiteral("item_8_3"), QString::fromStdString(period.end.year));
    form.setCaption(QStringLiteral("item_8_4"), QString::fromStdString(period.end.month));

    // Emptied first, so a record without an approval date shows none of an earlier record's.
    for (const char* label : {"item_121_1", "item_121_2", "item_121_3"}) {
        form.setCaption(QLatin1String(label), QString());
    }
    // The approval date from the date itself, whatever the text form of dates.
    const store::Value approval = m_dm.Qryhvel.field("ITEM_121").value();
    // The numbers are not padded, so month 3 prints as "3". PrepareApprovalPage pads the same date
    // to "03".
    if (const auto date = approval.asDate()) {
        form.setCaption(QStringLiteral("item_121_1"), QString::number(date->year));
        form.setCaption(QStringLiteral("item_121_2"), QString::number(date->month));
        form.setCaption(QStringLiteral("item_121_3"), QString::number(date->day));
    } else {
        // A value that is no date is printed whole rather than lost.
        form.setCaption(QStringLiteral("item_121_3"),
                        trimBlanks(QString::fromStdString(approval.asText())));
    }
}

void PrintState::prepareKeywords(ReportForm& form) {
    // ITEM_14 is split into at most three keywords at the first two semicolons. The first and
    // second parts are trimmed, and the second only when another semicolon follows it. The third
    // part keeps everything after it, so "a; b; c;d" gives "a", "b" and " c;d". All three captions
    // are always written.
    const QString text = trimBlanks(recordText(QStringLiteral("ITEM_14")));
    QString keywords[3];
    const qsizetype first = text.indexOf(u';');
    if (first < 0) {
        keywords[0] = text;
    } else {
        keywords[0] = trimBlanks(text.left(first));
        const QString rest = text.mid(first + 1);
        const qsizetype second = rest.indexOf(u';');
        if (second < 0) {
            keywords[1] = rest;
        } else {
            keywords[1] = trimBlanks(rest.left(second));
            keywords[2] = rest.mid(second + 1);
        }
    }
    form.setCaption(QStringLiteral("item_14_1"), keywords[0]);
    form.setCaption(QStringLiteral("item_14_2"), keywords[1]);
    form.setCaption(QStringLiteral("item_14_3"), keywords[2]);
}

void PrintState::PrepareTyyPrint03(ReportForm& form) {
    // Keywords go first; the check labels are then cleared and marked from the form's checkFields.
    prepareKeywords(form);
    ClearItemCheckLabels(form);
    for (const QString& field : form.info().checkFields) {
        MarkCheckLabelsForField(form, field);
    }
}

void PrintState::PrepareTrjPrint03(ReportForm& form) {
    prepareKeywords(form);
    for (const char* field :
         {"ITEM_15", "ITEM_15_1", "ITEM_12", "ITEM_12_1", "ITEM_127", "ITEM_127_1"}) {
        // "ITEM_15_1" becomes "QR_item_15_1". Because the name is lower-case, the
        // ClearItemCheckLabels call that follows does not empty these captions.
        form.setCaption(QStringLiteral("QR_") + QString::fromLatin1(field).toLower(),
                        trimBlanks(recordText(QLatin1String(field))));
    }
    ClearItemCheckLabels(form);
    for (const QString& field : form.info().checkFields) {
        MarkCheckLabelsForField(form, field);
    }
}

void PrintState::PrepareTyyPrint05(ReportForm& form) {
    // Clearing must come first, because it also empties "QR_ITEM_34", which is set further down.
    ClearItemCheckLabels(form);
    SetLabelToCodeName(m_dm.Tblzdxx, QStringLiteral("item_46"),
                       recordText(QStringLiteral("ITEM_46")), form, QStringLiteral("QRLabel44"));
    SetLabelToCodeName(m_dm.Tblzdxx, QStringLiteral("item_47"),
                       recordText(QStringLiteral("ITEM_47")), form, QStringLiteral("QRLabel45"));

    // The official page has four patent rows. tblzlqk is walked from its first row; slots past its
    // last row are emptied, and the cursor is left after the last row copied.
    constexpr int kPatentSlots = 4;
    store::Table& patents = m_dm.tblzlqk;
    patents.first();
    for (int slot = 1; slot <= kPatentSlots; ++slot) {
        const QString number = QStringLiteral("QL_zlqk_zlh_%1").arg(slot);
        const QString name = QStringLiteral("QL_zlqk_zlm_%1").arg(slot);
        if (patents.eof()) {
            form.setCaption(number, QString());
            form.setCaption(name, QString());
        } else {
            form.setCaption(number, fieldText(patents, QStringLiteral("PaTent_No")));
            form.setCaption(name, fieldText(patents, QStringLiteral("PaTent_Nam")));
            patents.next();
        }
    }
    // For example, 6 patents print 4 and record {专利, 4, 6} for the notice.
    if (patents.recordCount() > kPatentSlots) {
        m_omitted.push_back({QStringLiteral("专利"), kPatentSlots, patents.recordCount()});
    }

    form.setCaption(QStringLiteral("QR_ITEM_34"), recordText(QStringLiteral("ITEM_34")));
    for (const QString& field : form.info().checkFields) {
        MarkCheckLabelsForField(form, field);
    }
}

void PrintState::fillUnitsTable(int rows) {
    store::Table& units = m_dm.TblCgwcdw;
    // The table is emptied so that rows of an earlier record do not remain, and it is then padded
    // to exactly rows.
    ClientDataSet3.emptyTable();
    {
        ControlsDetached detached(units);
        units.first();
        // The grids of TblCgwcdw stay detached only for the copy; the count below is read after
        // they are reattached.
        copyPadded(units, ClientDataSet3, rows,
                   {{QStringLiteral("ITEM_176"), QStringLiteral("ITEM_176")},
                    {QStringLiteral("ITEM_170"), QStringLiteral("ITEM_170")},
                    {QStringLiteral("ITEM_171"), QStringLiteral("ITEM_171")},
                    {QStringLiteral("ITEM_172"), QStringLiteral("ITEM_172")},
                    {QStringLiteral("ITEM_173"), QStringLiteral("ITEM_173")}});
    }
    // With rows = 23 and 25 units, 23 are printed and {合作完成单位, 23, 25} is recorded; with 5 units,
    // 5 rows are filled and 18 left empty.
    if (units.recordCount() > rows) {
        m_omitted.push_back({QStringLiteral("合作完成单位"), rows, units.recordCount()});
    }
}

// The unit pages store whether an enterprise is a converted research institute as "1" or "0"
// (a check box), while the printed options are coded 1 是 and 2 否: a stored "0" marks 否, so
// that the answer no is not lost on paper.
void PrintState::markNotConverted(ReportForm& form) {
    // Both callers run this after clearing and marking the check labels, so the "2" mark is not
    // emptied again.
    if (trimBlanks(recordText(QStringLiteral("ITEM_163"))) == u"0") {
        MarkCheckLabel(form, QStringLiteral("ITEM_163"), QStringLiteral("2"));
    }
}

void PrintState::PrepareTyyPrint07(ReportForm& form) {
    ClearItemCheckLabels(form);
    for (const QString& field : form.info().checkFields) {
        MarkCheckLabelsForField(form, field);
    }
    markNotConverted(form);
    form.setCaption(QStringLiteral("QRLabel_64"), provinceName());
    form.setCaption(QStringLiteral("QRLabel_63"), ministryName());
    // The Tyy unit page has room for 23 co-operating units.
    fillUnitsTable(23);
}

void PrintState::PrepareTrjPrint05(ReportForm& form) {
    ClearItemCheckLabels(form);
    for (const char* field :
         {"ITEM_22", "ITEM_9", "ITEM_420", "ITEM_37", "ITEM_39", "ITEM_60", "ITEM_38", "ITEM_40"}) {
        // These captions are lower-case QR_item_ names, so clearing before or after them makes no
        // difference; QR_ITEM_34 below is set only after the clear.
        form.setCaption(QStringLiteral("QR_") + QString::fromLatin1(field).toLower(),
                        trimBlanks(recordText(QLatin1String(field))));
    }
    form.setCaption(QStringLiteral("QR_item_64"), provinceName());
    form.setCaption(QStringLiteral("QR_item_63"), ministryName());
    for (const char* field : {"ITEM_41", "ITEM_41_2", "ITEM_61"}) {
        form.setCaption(QStringLiteral("QR_") + QString::fromLatin1(field).toLower(),
                        trimBlanks(recordText(QLatin1String(field))));
    }
    for (const QString& field : form.info().checkFields) {
        MarkCheckLabelsForField(form, field);
    }
    markNotConverted(form);
    form.setCaption(QStringLiteral("QR_ITEM_34"), recordText(QStringLiteral("ITEM_34")));
    // The Trj unit page has room for 13 co-operating units.
    fillUnitsTable(13);
}

void PrintState::PrepareApprovalPage(ReportForm& form) {
    const QString year = QStringLiteral("QRLabel_year");
    const QString month = QStringLiteral("QRLabel_M");
    // The day label's name differs by family: "QRLabel_d" in the Yy layout and "QRLabel_D" in the
    // other.
    const QString day = form.info().family == Family::Yy ? QStringLiteral("QRLabel_d")
                                                         : QStringLiteral("QRLabel_D");
    // All three labels are emptied, so a record whose ITEM_121 is not a date prints blanks.
    for (const QString& label : {year, month, day}) {
        form.setCaption(label, QString());
    }
    if (const auto date = m_dm.Qryhvel.field("ITEM_121").value().asDate()) {
        // The year is padded to four digits and the month and day to two; padding never cuts a
        // longer number.
        form.setCaption(year, QString::number(date->year).rightJustified(4, u'0'));
        form.setCaption(month, twoDigits(date->month));
        form.setCaption(day, twoDigits(date->day));
    }
}

// ---- list pages ------------------------------------------------------------------------

int PrintState::personsOnOnePage(Family) {
    // 17 for both families, which equals 21 − 4 and 22 − 5: the rows left for names when the notes
    // share the only page.
    return 17;
}

int PrintState::committeeOnOnePage(Family family) {
    // 13 for yy (21 − 8) and 15 for rj (22 − 7), the rows left beside the committee notes.
    return family == Family::Yy ? 13 : 15;
}

// The padded row counts fill the last page of a list down to where its filling notes start:
// yy pages hold 21 rows, rj pages 22, and the notes take the place of 4 or 5 rows (persons)
// and 8 or 7 rows (committee).
int PrintState::personsRowCount(Family family, int n) {
    const int perPage = family == Family::Yy ? 21 : 22;
    const int notes = family == Family::Yy ? 4 : 5;
    // Fills whole pages and leaves room for the notes on the last one. For yy with n = 17: (17 +
    // 3) / 21 = 0, so 21 − 4 = 17 rows. With n = 18: 21 / 21 = 1, so 2 × 21 − 4 = 38 rows, because
    // the notes no longer fit beside 18 rows. The max keeps at least n rows and at least one page.
    const int rows = ((n + notes - 1) / perPage + 1) * perPage - notes;
    return std::max({rows, n, personsOnOnePage(family)});
}

int PrintState::committeeRowCount(Family family, int n) {
    const int perPage = family == Family::Yy ? 21 : 22;
    const int notes = family == Family::Yy ? 8 : 7;
    // Up to the one-page count the page is padded to exactly that count.
    if (n <= committeeOnOnePage(family)) {
        return committeeOnOnePage(family);
    }
    // For yy with n = 14: (14 + 7) / 21 = 1, so 42 − 8 = 34 rows. With n = 35: 42 / 21 = 2, so 63
    // − 8 = 55 rows.
    return std::max(((n + notes - 1) / perPage + 1) * perPage - notes, n);
}

void PrintState::fillListTable(ReportForm& form, store::Table& source, MemoryTable& table,
                               int onePage, int (*rowCount)(Family, int),
                               const std::vector<std::pair<QString, QString>>& fields) {
    table.emptyTable();
    // The source's grids stay detached until the function returns, which covers the copy below.
    ControlsDetached detached(source);
    source.first();
    const int n = source.recordCount();
    // Exactly one page label is enabled: the static label for a list that fits one page, the
    // running page number otherwise.
    form.setEnabled(QStringLiteral("QRSysData1"), n > onePage);
    form.setEnabled(QStringLiteral("QRpage"), n <= onePage);
    // Both row-count functions return at least n, so every source row is copied and these lists
    // add nothing to m_omitted.
    copyPadded(source, table, rowCount(form.info().family, n), fields);
}

void PrintState::PreparePersonsList(ReportForm& form) {
    // Each pair is a table column and then the source field it is copied from; several source
    // fields are the V_ columns.
    fillListTable(form, m_dm.TblCgwcr, ClientDataSet2, personsOnOnePage(form.info().family),
                  &PrintState::personsRowCount,
                  {{QStringLiteral("ITEM_187"), QStringLiteral("item_187")},
                   {QStringLiteral("ITEM_180"), QStringLiteral("item_180")},
                   {QStringLiteral("ITEM_181"), QStringLiteral("V_181")},
                   {QStringLiteral("ITEM_182"), QStringLiteral("item_182")},
                   {QStringLiteral("ITEM_183"), QStringLiteral("V_183")},
                   {QStringLiteral("ITEM_184"), QStringLiteral("V_184")},
                   {QStringLiteral("ITEM_188"), QStringLiteral("V_188")},
                   {QStringLiteral("ITEM_185"), QStringLiteral("item_185")},
                   {QStringLiteral("ITEM_186"), QStringLiteral("item_186")}});
}

void PrintState::PrepareCommitteeList(ReportForm& form) {
    // The committee list copies 12 source fields into the same 12 columns of ClientDataSet1, four
    // of them from V_ or other differently named source fields.
    fillListTable(form, m_dm.Tbljdwyhmd, ClientDataSet1, committeeOnOnePage(form.info().family),
                  &PrintState::committeeRowCount,
                  {{QStringLiteral("ITEM_4"), QStringLiteral("ITEM_4")},
                   {QStringLiteral("ITEM_DQDM"), QStringLiteral("ITEM_DQDM")},
                   {QStringLiteral("ITEM_190"), QStringLiteral("ITEM_190")},
                   {QStringLiteral("ITEM_191"), QStringLiteral("ITEM_191")},
                   {QStringLiteral("ITEM_192"), QStringLiteral("ITEM_192")},
                   {QStringLiteral("ITEM_193"), QStringLiteral("V_193")},
                   {QStringLiteral("ITEM_194"), QStringLiteral("ITEM_194")},
                   {QStringLiteral("ITEM_195"), QStringLiteral("ITEM_195")},
                   {QStringLiteral("ITEM_196"), QStringLiteral("ITEM_196")},
                   {QStringLiteral("ITEM_197"), QStringLiteral("ITEM_197")},
                   {QStringLiteral("ITEM_198"), QStringLiteral("V_198")},
                   {QStringLiteral("ITEM_199"), QStringLiteral("ITEM_199")}});
}

}  // namespace print
