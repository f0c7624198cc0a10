/*
 * Implements the main window: a grid over the Qryhvel query that lists records of the type chosen
 * in ComboBox1 and the year typed or picked in cbYear, with section buttons that are marked
 * complete or incomplete. On the first show, FormShow builds the grid, fills the selectors with
 * their signals blocked, then lists and numbers the records. After a selector changes or a row is
 * clicked, the marks are recomputed from the checkup rules and the person rows of the current
 * record. The list controls are then locked until the required sections are complete. Each list
 * run stores its statement in ListSql, and closing the window asks about the first incomplete
 * required section.
 */
#include "Unit1.h"

#include <QCloseEvent>
#include <QSignalBlocker>

#include "Clock.h"
#include "CodeLists.h"
#include "CodeManage.h"
#include "Database.h"
#include "DatasetModel.h"
#include "Dialogs.h"
#include "GbkLimit.h"
#include "GlyphButton.h"
#include "Product.h"
#include "RecordRows.h"
#include "SqlText.h"
#include "UnitDM.h"
#include "ui_Unit1.h"

// Stays null until ProgramWindows publishes the main window, and is null again after it is
// unpublished.
TMainForm* MainForm = nullptr;
// Holds Qryhvel's statement plus a trailing newline, rewritten by every QueryRecordList.
QString ListSql;

namespace {

// page is the two-character suffix of a section button's object name ("btn_page" + page); caption
// is its UTF-8 label.
struct Section {
    const char* page;
    const char* caption;
};

// The section buttons and the captions they carry whatever their mark.
constexpr Section kSections[] = {{"01", "成果概况"},           {"02", "知识产权，成果应用情况"},
                                 {"03", "课题立项，评价情况"}, {"04", "第一完成单位情况"},
                                 {"05", "合作完成单位情况"},   {"07", "评价委员会名单"},
                                 {"08", "成果完成人员名单"},   {"09", "鉴定证书内容"}};

// A linear search of kSections; a page not listed there, such as "06", gets an empty caption.
QString sectionCaption(const QString& page) {
    for (const Section& section : kSections) {
        if (page == QLatin1String(section.page)) {
            return QString::fromUtf8(section.caption);
        }
    }
    return {};
}

// Reads the field's text as UTF-8 into a QString.
QString text(const store::Field& field) {
    return QString::fromStdString(field.asText());
}

}  // namespace

// setupUi must run first, because keepEditsOnOneLine, FormCreate and connectHandlers all reach the
// widgets through ui; the windows in m_windows are only stored here, not used.
TMainForm::TMainForm(TDM& dm, Windows windows, QWidget* parent)
    : QMainWindow(parent), m_dm(dm), m_windows(windows), ui(std::make_unique<Ui::TMainForm>()) {
    ui->setupUi(this);
    widgets::keepEditsOnOneLine(this);
    FormCreate();
    connectHandlers();
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate() {
    setWindowTitle(product::mainCaption());
    // The main window has a fixed size: resizing snaps back to it.
    setFixedSize(800, 570);
}

void TMainForm::connectHandlers() {
    // Only the user's changes of the selectors run the list again; the code sets them with
    // signals blocked.
    connect(ui->ComboBox1, &QComboBox::currentIndexChanged, this, &TMainForm::ComboBox1Change);
    // editTextChanged fires at every keystroke, so typing "2023" runs the list four times, for
    // "2", "20", "202" and "2023".
    connect(ui->cbYear, &QComboBox::editTextChanged, this, &TMainForm::ComboBox1Change);
    // A keystroke lists what has been typed so far: no completion to a year of the list
    // (which would list that year in between, and again at every further keystroke).
    ui->cbYear->setCompleter(nullptr);
    connect(ui->SpeedButton26, &QToolButton::clicked, this, &TMainForm::SpeedButton26Click);
    connect(ui->SpeedButton23, &QToolButton::clicked, this, &TMainForm::SpeedButton23Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TMainForm::BitBtn3Click);
    connect(ui->BitBtn7, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->DBGrid1, &QAbstractItemView::clicked, this, &TMainForm::DBGrid1CellClick);
    connectPageHandlers();
    connectQueryHandlers();
}

// FormShow runs only on the first show; hiding and showing again does not refill the selectors or
// rebuild the grid.
void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// The close goes ahead only when FormCloseQuery agrees; otherwise the event is ignored and the
// window stays open.
void TMainForm::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery()) {
        event->accept();
    } else {
        event->ignore();
    }
}

// ---- the record list -------------------------------------------------------------------

void TMainForm::QueryRecordList(store::Query& query, QComboBox* typeSelector,
                                QComboBox* yearSelector, QWidget* pageButton02) {
    // Takes the first four characters, trimmed: "2023年" gives "2023", and a partly typed "20"
    // matches every item_4 starting with "20" through the like pattern.
    const QString year = yearSelector->currentText().left(4).trimmed();
    const int index = typeSelector->currentIndex();
    // With no type selected (index -1), the query keeps its previous statement, but ListSql is
    // still rewritten below.
    if (index >= 0 && index <= 2) {
        // Index 0, 1 and 2 become item_cglb '1', '2' and '3'.
        const QString type = QString::number(index + 1);
        query.close();
        query.setSql(QStringLiteral("select * from hvel where item_cglb='%1' and item_4 like '%2%'")
                         .arg(type, QuoteSqlText(year))
                         .toStdString());
        query.open();
        // The page 02 section is offered only for type '1'.
        pageButton02->setVisible(type == QLatin1String("1"));
    }
    // ListSql is read from Qryhvel, whichever query was passed in.
    ListSql = QString::fromStdString(m_dm.Qryhvel.sql()) + QLatin1Char('\n');
}

void TMainForm::QueryRecordList() {
    QueryRecordList(m_dm.Qryhvel, ui->ComboBox1, ui->cbYear, ui->btn_page02);
}

// Returns the 1-based type; with no selection (index -1) it gives 0.
int TMainForm::currentType() const {
    return ui->ComboBox1->currentIndex() + 1;
}

void TMainForm::FillYearList(store::Dataset& query) {
    FillYearList(query, ui->cbYear);
}

// Duplicate years are dropped only when they are adjacent, so the query must be ordered by item_4;
// only four-digit numeric prefixes are kept, so "2021-05" adds "2021" and "abcd" adds nothing.
// Signals are blocked so that clearing and filling the box do not run the list.
void TMainForm::FillYearList(store::Dataset& query, QComboBox* yearSelector) {
    const QSignalBlocker blocker(yearSelector);
    yearSelector->clear();
    QString last;
    bool added = false;
    for (query.first(); !query.eof(); query.next()) {
        const QString prefix = text(query.field("item_4")).left(4).trimmed();
        if (prefix == last) {
            continue;
        }
        last = prefix;
        bool isNumber = false;
        prefix.toInt(&isNumber);
        if (isNumber && prefix.size() == 4) {
            yearSelector->addItem(prefix);
            added = true;
        }
    }
    // With years found, the newest (first) one is selected. Otherwise the current year is offered
    // but left unselected with an empty edit, so the year filter is empty and matches any year.
    if (added) {
        yearSelector->setCurrentIndex(0);
    } else {
        yearSelector->addItem(QString::number(widgets::Clock::instance().today().year()));
        yearSelector->setCurrentIndex(-1);
        yearSelector->setEditText(QString());
    }
}

// After numbering, the list is back on its first row, which becomes the current record that the
// marks read.
void TMainForm::RenumberList() {
    // All rows take their numbers, or none does; typing a year runs the numbering once per
    // keystroke, mostly over rows that keep their numbers, which are not written again.
    renumberRows(m_dm.Qryhvel, "no");
    m_dm.Qryhvel.first();
}

// listType may already run the list when the type changes; a matching year runs it once more here,
// with cbYear's signal blocked so the list does not also run through ComboBox1Change.
void TMainForm::SyncTypeYearFromNew(int typeIndex, const QString& yearText) {
    listType(typeIndex);
    const QString year = yearText.trimmed();
    for (int i = 0; i < ui->cbYear->count(); ++i) {
        if (ui->cbYear->itemText(i) == year) {
            const QSignalBlocker blocker(ui->cbYear);
            ui->cbYear->setCurrentIndex(i);
            QueryRecordList();
        }
    }
}

QString TMainForm::yearText() const {
    return ui->cbYear->currentText();
}

// Does nothing when the type is already selected. The blocker covers only setCurrentIndex, so
// ComboBox1Change (marks, numbering, lock) is skipped and only the list is run.
void TMainForm::listType(int typeIndex) {
    if (typeIndex != ui->ComboBox1->currentIndex()) {
        {
            const QSignalBlocker blocker(ui->ComboBox1);
            ui->ComboBox1->setCurrentIndex(typeIndex);
        }
        QueryRecordList();
    }
}

// Selects the year silently and does not re-run the list.
void TMainForm::showListedYear(const QString& year) {
    for (int i = 0; i < ui->cbYear->count(); ++i) {
        if (ui->cbYear->itemText(i) == year) {
            const QSignalBlocker blocker(ui->cbYear);
            ui->cbYear->setCurrentIndex(i);
        }
    }
}

// An exact-text check; a new year is appended at the end, not in sorted order.
void TMainForm::addYear(const QString& year) {
    if (ui->cbYear->findText(year, Qt::MatchExactly) < 0) {
        const QSignalBlocker blocker(ui->cbYear);
        ui->cbYear->addItem(year);
    }
}

// column is inserted into the statement as given, and only value is quoted; afterwards the list is
// re-run on Qryhvel, not on query.
void TMainForm::DeleteRecordRows(store::Query& query, const QString& column, const QString& value) {
    query.close();
    query.setSql(QStringLiteral("DELETE FROM hvel WHERE %1='%2'")
                     .arg(column, QuoteSqlText(value))
                     .toStdString());
    query.execSql();
    QueryRecordList();
}

// Four visible columns of widths 94, 111, 255 and 264 px (724 px in all), with the name and unit
// shown in maroon; every other field of the dataset stays hidden.
void TMainForm::setUpRecordGrid() {
    using widgets::GridColumn;
    const QColor maroon(128, 0, 0);
    const auto centred = Qt::AlignHCenter | Qt::AlignVCenter;
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    m_listModel = std::make_unique<widgets::DatasetModel>();
    m_listModel->setColumns(
        {GridColumn{QStringLiteral("NO"), QStringLiteral("序号"), 94, left, left, {}, true},
         GridColumn{QStringLiteral("ITEM_120"),
                    QStringLiteral("成果管理编号"),
                    111,
                    left,
                    centred,
                    {},
                    true},
         GridColumn{QStringLiteral("ITEM_3"), QStringLiteral("成果名称"), 255, left, centred,
                    maroon, true},
         GridColumn{QStringLiteral("ITEM_9"), QStringLiteral("成果完成单位"), 264, left, centred,
                    maroon, true}},
        widgets::DatasetModel::OtherFields::Hidden);
    m_listModel->setDataset(&m_dm.Qryhvel);
    widgets::showDataset(*ui->DBGrid1, *m_listModel);
}

// The grid is bound before any list runs. All three selectors are set with their signals blocked,
// so none of their handlers runs, and the list is then run once explicitly. Marks and the lock are
// not evaluated here.
void TMainForm::FormShow() {
    setUpRecordGrid();
    registerQueryTargets();
    ui->Edit2->hide();
    ui->ComboBox5->hide();
    ui->ComboBox6->hide();
    {
        const QSignalBlocker blocker(ui->ComboBox2);
        widgets::FillFieldValues(m_dm.tblzdxx1, ui->ComboBox2, QStringLiteral("Name"));
    }
    RunQuerySql(m_dm.tempquery, QStringLiteral("select item_4 from hvel order by item_4 desc"));
    FillYearList(m_dm.tempquery);
    {
        const QSignalBlocker type(ui->ComboBox1);
        const QSignalBlocker year(ui->cbYear);
        const QSignalBlocker item(ui->ComboBox2);
        ui->ComboBox1->setCurrentIndex(0);
        // The newest year, or on a fresh installation the current year the list offers.
        ui->cbYear->setCurrentIndex(0);
        ui->ComboBox2->setCurrentIndex(0);
    }
    // Skipped when the item list is empty or tblzdxx1 is not open.
    if (ui->ComboBox2->count() > 0 && m_dm.tblzdxx1.active()) {
        m_dm.tblzdxx1.first();
        // Relies on ComboBox2's items following tblzdxx1's row order, as filled above. Field 1 of
        // that row names the code column that fills Combobox3.
        m_dm.tblzdxx1.moveBy(ui->ComboBox2->currentIndex());
        const QString column = text(m_dm.tblzdxx1.field(1));
        widgets::FillCodeList(m_dm.Tblzdxx, column, ui->Combobox3, false);
        ui->Combobox3->setCurrentIndex(0);
    }
    ui->ComboBox4->setCurrentIndex(0);

    setRecordFunctionsEnabled(m_dm.Tblunit.active() && m_dm.Tblunit.recordCount() > 0);

    QueryRecordList();
    RenumberList();
}

// Adds every section button of kSections to the fixed controls. Button4 and BitBtn1 are then
// re-enabled even when enabled is false.
void TMainForm::setRecordFunctionsEnabled(bool enabled) {
    QList<QWidget*> recordControls = {ui->Button1, ui->Button5, ui->BitBtn2,   ui->BitBtn3,
                                      ui->BitBtn4, ui->cbYear,  ui->ComboBox1, ui->DBGrid1};
    for (const Section& section : kSections) {
        recordControls << sectionButton(QString::fromLatin1(section.page));
    }
    for (QWidget* control : recordControls) {
        control->setEnabled(enabled);
    }
    // Deleting and importing stay possible without a registering unit.
    ui->Button4->setEnabled(true);
    ui->BitBtn1->setEnabled(true);
}

// Refreshes the unit table so that a unit just stored counts. The marks and lock are re-evaluated
// only when a unit exists, otherwise everything stays disabled.
void TMainForm::RefreshRecordFunctions() {
    store::Table& unit = m_dm.Tblunit;
    if (unit.active()) {
        unit.refresh();
    }
    const bool haveUnit = unit.active() && unit.recordCount() > 0;
    setRecordFunctionsEnabled(haveUnit);
    if (haveUnit) {
        MarkIncompletePages();
        LockUntilComplete();
    }
}

// The marks are read from the current row left by the new list. Renumbering returns to the first
// row before the lock reads the marks.
void TMainForm::ComboBox1Change() {
    QueryRecordList();
    MarkIncompletePages();
    RenumberList();
    LockUntilComplete();
}

void TMainForm::SpeedButton26Click() {
    QueryRecordList();
    RenumberList();
    ui->MMSysV->clear();
}

// cut() does nothing on a read-only edit, so read-only is lifted just for the cut and then
// restored.
void TMainForm::SpeedButton23Click() {
    ui->MMSysV->setReadOnly(false);
    ui->MMSysV->cut();
    ui->MMSysV->setReadOnly(true);
}

void TMainForm::BitBtn3Click() {
    widgets::Dialogs::instance().exec(m_windows.codeTables);
}

// ---- completeness marks and the lock ---------------------------------------------------

GlyphButton* TMainForm::sectionButton(const QString& page) const {
    return ui->Panel8->findChild<GlyphButton*>(QStringLiteral("btn_page") + page,
                                               Qt::FindDirectChildrenOnly);
}

// Restores the button's caption from the last two characters of its object name, whatever the
// kind.
void TMainForm::setSectionKind(GlyphButton* button, bool complete) {
    button->setKind(complete ? GlyphButton::Kind::Yes : GlyphButton::Kind::Help);
    button->setText(sectionCaption(button->objectName().right(2)));
}

void TMainForm::markSectionComplete(const QString& page) {
    setSectionKind(sectionButton(page), true);
}

// Every button starts as complete, so an empty list leaves them all complete. Rules with lb 'a'
// apply to every type; type index 0 adds lb '1' and every other index adds lb '2'. Example: rule
// id "item_9" with button "03", and the current row's item_9 null, marks btn_page03 incomplete.
// Only pages 01–04 can be marked this way.
void TMainForm::MarkIncompletePages() {
    for (GlyphButton* button :
         ui->Panel8->findChildren<GlyphButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        button->setKind(GlyphButton::Kind::Yes);
    }
    store::Query& list = m_dm.Qryhvel;
    if (list.recordCount() == 0) {
        return;
    }
    const QString condition = ui->ComboBox1->currentIndex() == 0
                                  ? QStringLiteral("lb='a' or lb='1'")
                                  : QStringLiteral("lb='a' or lb='2'");
    RunQuerySql(m_dm.QryCheckUp, QStringLiteral("select * from checkup where \n") + condition);
    store::Query& rules = m_dm.QryCheckUp;
    for (rules.first(); !rules.eof(); rules.next()) {
        const std::string column = rules.field("id").asText();
        if (list.field(column).isNull()) {
            const QString page = text(rules.field("button"));
            if (page == QLatin1String("01") || page == QLatin1String("02") ||
                page == QLatin1String("03") || page == QLatin1String("04")) {
                setSectionKind(sectionButton(page), false);
            }
        }
    }
    store::Table& persons = m_dm.TblCgwcr;
    // With no person rows for the record's ITEM_4 and ITEM_DQDM, section 08 is marked incomplete.
    recordrows::filterToRecord(persons, text(list.field("ITEM_4")), text(list.field("ITEM_DQDM")));
    if (persons.recordCount() == 0) {
        setSectionKind(ui->btn_page08, false);
    }
}

// Complete requires sections 01, 03, 04 and 08 marked complete, plus 02 when the current record's
// item_cglb is "1". On an empty list the type is empty and, after MarkIncompletePages, every
// button is complete, so the controls are enabled.
bool TMainForm::LockUntilComplete() {
    store::Query& list = m_dm.Qryhvel;
    const QString type = list.recordCount() > 0 ? text(list.field("item_cglb")) : QString();
    auto done = [](GlyphButton* button) { return button->kind() == GlyphButton::Kind::Yes; };
    bool complete = done(ui->btn_page01) && done(ui->btn_page03) && done(ui->btn_page04) &&
                    done(ui->btn_page08);
    if (type == QLatin1String("1")) {
        complete = complete && done(ui->btn_page02);
    }
    for (QWidget* control :
         {static_cast<QWidget*>(ui->DBGrid1), static_cast<QWidget*>(ui->ComboBox1),
          static_cast<QWidget*>(ui->cbYear), static_cast<QWidget*>(ui->SpeedButton16),
          static_cast<QWidget*>(ui->SpeedButton26), static_cast<QWidget*>(ui->Button1),
          static_cast<QWidget*>(ui->Button5), static_cast<QWidget*>(ui->BitBtn1),
          static_cast<QWidget*>(ui->BitBtn2), static_cast<QWidget*>(ui->BitBtn4)}) {
        control->setEnabled(complete);
    }
    return complete;
}

// Sets only the kind, not the captions, and leaves BitBtn4 as it is, unlike LockUntilComplete.
void TMainForm::holdOnNewRecord() {
    for (GlyphButton* button :
         ui->Panel8->findChildren<GlyphButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        button->setKind(GlyphButton::Kind::Help);
    }
    for (QWidget* control :
         {static_cast<QWidget*>(ui->DBGrid1), static_cast<QWidget*>(ui->ComboBox1),
          static_cast<QWidget*>(ui->cbYear), static_cast<QWidget*>(ui->SpeedButton16),
          static_cast<QWidget*>(ui->SpeedButton26), static_cast<QWidget*>(ui->Button1),
          static_cast<QWidget*>(ui->Button5), static_cast<QWidget*>(ui->BitBtn1),
          static_cast<QWidget*>(ui->BitBtn2)}) {
        control->setEnabled(false);
    }
}

// A click re-evaluates the marks and the lock for the clicked row; if the lock disabled the grid,
// the user is told to finish the sections.
void TMainForm::DBGrid1CellClick() {
    if (m_dm.Qryhvel.recordCount() == 0) {
        return;
    }
    MarkIncompletePages();
    LockUntilComplete();
    if (!ui->DBGrid1->isEnabled()) {
        widgets::Dialogs::instance().message(
            this, widgets::Icon::Information, QStringLiteral("提示信息"),
            QStringLiteral("当前项目有未完成栏目，请您填写完毕!"), widgets::Ok, widgets::Ok);
    }
}

// Asks only about the first incomplete section, in the order 01, 02 (for type "1" only), 03, 04,
// 08; sections 05, 07 and 09 are never asked about. Ok allows the close.
bool TMainForm::FormCloseQuery() {
    auto incomplete = [](GlyphButton* button) { return button->kind() == GlyphButton::Kind::Help; };
    store::Query& list = m_dm.Qryhvel;
    const bool applied =
        list.active() && list.recordCount() > 0 && list.field("item_cglb").asText() == "1";
    QString question;
    if (incomplete(ui->btn_page01)) {
        question = QStringLiteral("成果概况没有填完,是否以后再填写该项目？");
    } else if (incomplete(ui->btn_page02) && applied) {
        question = QStringLiteral("知识产权，成果应用情况没有填完,是否以后再填写该项目？");
    } else if (incomplete(ui->btn_page03)) {
        question = QStringLiteral("课题立项，评价没有填完,是否以后再填写该项目？");
    } else if (incomplete(ui->btn_page04)) {
        question = QStringLiteral("第一完成单位情况没有填完,是否以后再填写该项目？");
    } else if (incomplete(ui->btn_page08)) {
        question = QStringLiteral("成果完成人员名单没有填完,是否以后再填写该项目？？");
    }
    if (question.isEmpty()) {
        return true;
    }
    return widgets::Dialogs::instance().message(
               this, widgets::Icon::Information, QStringLiteral("提示信息"), question,
               widgets::Ok | widgets::Cancel, widgets::Ok) == widgets::Ok;
}
