/*
 * Runs the dialog that creates a main record in hvel or changes the current one's type, year,
 * number, name and unit. showNew and showModify prefill the edits, and showModal runs FormShow
 * before the dialog; the window title then tells Button1Click whether to call create or modify.
 * Both check for a duplicate name through tempquery, write T_temp_out inside a RowsUnit and read
 * the main list again from ListSql. The main window sets OldKey and OldName before showModify.
 * Every edit clears NewFormClean, which Button2Click reads to decide whether closing must ask
 * first.
 */
#include "UnitNew.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QSignalBlocker>
#include <exception>
#include <span>

#include "Database.h"
#include "Dataset.h"
#include "Dialogs.h"
#include "EntryText.h"
#include "Errors.h"
#include "GbkLimit.h"
#include "RecordRows.h"
#include "RowsUnit.h"
#include "SilentAbort.h"
#include "SqlText.h"
#include "Unit1.h"
#include "UnitDM.h"
#include "ValueText.h"
#include "Warnings.h"
#include "ui_UnitNew.h"

using widgets::fieldText;

// True right after FormShow and after a save. Typing in the three edits, changing the year or
// changing the type sets it false.
bool NewFormClean = true;
// Set by the main window before showModify. modify leaves this key out of the duplicate-name check
// and finds the record to change by it.
QString OldKey;
QString OldName;
// Holds the text of the last duplicate-name query.
QString SameNameSql;
TFormNew* FormNew = nullptr;

// The captions also act as the mode: FormShow and Button1Click compare the window title with them.
const QString TFormNew::NewCaption = QStringLiteral("请填写新项目！");
const QString TFormNew::ModifyCaption = QStringLiteral("修改主要项目！");

namespace {

const QString kNotDigits = QStringLiteral("不能输入非数字的字符！");
const QString kYearOutOfRange = QStringLiteral("不能输入1900到2050外的年份！");

// An empty text counts as digits, so clearing the year edit raises no warning.
bool isDigits(const QString& text) {
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

// Trims, then parses: " 2020 " is in range, while "1899", "2051" and an empty text are not.
bool isYearInRange(const QString& text) {
    bool ok = false;
    const int year = text.trimmed().toInt(&ok);
    return ok && year >= 1900 && year <= 2050;
}

// Fields that only applied technology has, and those only the other types have; a change of
// type empties the ones the new type lacks. ITEM_21 keeps the codes both lists share.
constexpr const char* kAppliedOnly[] = {"ITEM_123", "ITEM_124_1", "ITEM_16",   "ITEM_33",
                                        "ITEM_32",  "ITEM_32_1",  "ITEM_125_1"};
constexpr const char* kOthersOnly[] = {"ITEM_210", "ITEM_200"};

// For applied technology, ITEM_21 keeps "1", "2", "3", "5" or "9", so "4" is emptied. For the
// other types, "9" is kept and "1" is emptied.
void emptyFieldsOfOtherTypes(store::Dataset& row, bool applied) {
    for (const char* name : applied ? std::span<const char* const>(kOthersOnly)
                                    : std::span<const char* const>(kAppliedOnly)) {
        row.field(name).clear();
    }
    const QString method = fieldText(row, "ITEM_21");
    const QStringList kept =
        applied ? QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                              QStringLiteral("5"), QStringLiteral("9")}
                : QStringList{QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("6"),
                              QStringLiteral("9")};
    if (!kept.contains(method)) {
        row.field("ITEM_21").clear();
    }
}

}  // namespace

// The three edits are limited by their GBK byte length rather than by character count. The event
// filter on the year edit runs the range check when the focus leaves it.
TFormNew::TFormNew(TDM& dm, TMainForm& mainWindow, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_mainWindow(mainWindow), ui(std::make_unique<Ui::TFormNew>()) {
    ui->setupUi(this);
    widgets::limitGbkBytes(ui->edt_120, 20);
    widgets::limitGbkBytes(ui->edt_3, 140);
    widgets::limitGbkBytes(ui->edt_9, 140);
    ui->cbYear->installEventFilter(this);

    connect(ui->Button1, &QPushButton::clicked, this, &TFormNew::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TFormNew::Button2Click);
    for (QLineEdit* edit : {ui->edt_120, ui->edt_3, ui->edt_9}) {
        connect(edit, &QLineEdit::textChanged, this, [] { NewFormClean = false; });
    }
    connect(ui->cbYear, &QLineEdit::textChanged, this, &TFormNew::cbYearChange);
    connect(ui->ComboBox1, &QComboBox::currentIndexChanged, this, &TFormNew::ComboBox1Change);
    // The spin box writes the year text, which runs cbYearChange. That sets the spin box back
    // under a signal blocker, so the two never loop.
    connect(ui->UpDown1, &QSpinBox::valueChanged, this,
            [this](int year) { ui->cbYear->setText(QString::number(year)); });
}

TFormNew::~TFormNew() = default;

// FormShow runs on every opening, after any prefill, so the type and year shown are those of the
// main window's selectors.
int TFormNew::showModal() {
    FormShow();
    return widgets::Dialogs::instance().exec(*this);
}

// The unit is then filled from the profile by FormShow.
int TFormNew::showNew() {
    setWindowTitle(NewCaption);
    ui->edt_120->clear();
    ui->edt_3->clear();
    ui->edt_9->clear();
    return showModal();
}

// Blocking ComboBox1 keeps the prefill from relisting the main window. Setting the year text still
// runs cbYearChange, but FormShow marks the dialog clean afterwards.
int TFormNew::showModify(int typeIndex, const QString& year, const QString& number,
                         const QString& name, const QString& unit) {
    {
        const QSignalBlocker blocker(ui->ComboBox1);
        ui->ComboBox1->setCurrentIndex(typeIndex);
    }
    setWindowTitle(ModifyCaption);
    ui->cbYear->setText(year);
    ui->edt_120->setText(number);
    ui->edt_3->setText(name);
    ui->edt_9->setText(unit);
    return showModal();
}

// In new mode the unit comes from the first profile row, and only when that query is open and its
// item_9 is not null. currentType is counted from 1, the combo from 0. NewFormClean is set last
// because the text changes above clear it.
void TFormNew::FormShow() {
    if (windowTitle() == NewCaption) {
        store::Query& profile = m_dm.Qrydwqk;
        if (profile.active()) {
            profile.refresh();
            profile.first();
            if (profile.recordCount() > 0 && !profile.field("item_9").isNull()) {
                ui->edt_9->setText(fieldText(profile, "item_9"));
            }
        }
    }
    {
        const QSignalBlocker blocker(ui->ComboBox1);
        ui->ComboBox1->setCurrentIndex(m_mainWindow.currentType() - 1);
    }
    ui->cbYear->setText(m_mainWindow.yearText());
    NewFormClean = true;
}

// Clearing a non-digit text runs this handler again with an empty text, which passes the digit
// check. The spin box follows only years in range.
void TFormNew::cbYearChange() {
    NewFormClean = false;
    const QString text = ui->cbYear->text();
    if (!isDigits(text)) {
        widgets::ShowWarning(kNotDigits);
        ui->cbYear->clear();
        return;
    }
    m_mainWindow.showListedYear(text);
    if (isYearInRange(text)) {
        const QSignalBlocker blocker(ui->UpDown1);
        ui->UpDown1->setValue(text.toInt());
    }
}

// An empty or out-of-range year is cleared and gets the focus back, so the user cannot leave it
// wrong.
void TFormNew::cbYearExit() {
    if (isYearInRange(ui->cbYear->text())) {
        return;
    }
    widgets::ShowWarning(kYearOutOfRange);
    ui->cbYear->clear();
    ui->cbYear->setFocus();
}

bool TFormNew::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the year edit for another control of the dialog checks it; a message box or
    // another window taking the focus does not.
    if (watched == ui->cbYear && event->type() == QEvent::FocusOut && isVisible()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            cbYearExit();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Each type change relists the main window for the new type index.
void TFormNew::ComboBox1Change() {
    NewFormClean = false;
    m_mainWindow.listType(ui->ComboBox1->currentIndex());
}

void TFormNew::closeEvent(QCloseEvent* event) {
    // The window's close box leaves through "退出", which closes when nothing would be lost.
    event->ignore();
    Button2Click();
}

// Esc goes the same way as the close box, through Button2Click.
void TFormNew::reject() {
    Button2Click();
}

// The dialog closes only when FormCloseQuery agrees.
void TFormNew::closeIfClean() {
    if (FormCloseQuery()) {
        QDialog::done(QDialog::Rejected);
    }
}

void TFormNew::showError(const QString& text) {
    widgets::Dialogs::instance().message(this, widgets::Icon::None, QStringLiteral("提示"), text,
                                         widgets::Ok, widgets::Ok);
}

// With all three edits empty there is nothing to save, so this only tries to close. Any check that
// ends in SilentAbort returns false and leaves the dialog open with its input.
bool TFormNew::Button1Click() {
    const QString name = ui->edt_3->text().trimmed();
    const QString unit = ui->edt_9->text().trimmed();
    if (name.isEmpty() && unit.isEmpty() && ui->edt_120->text().trimmed().isEmpty()) {
        closeIfClean();
        return false;
    }
    QString year;
    try {
        year = widgets::RequireText(ui->cbYear->text(), QStringLiteral("年份不能为空！"));
        if (!isYearInRange(year)) {
            widgets::ShowWarning(kYearOutOfRange);
            return false;
        }
        widgets::RequireText(name, QStringLiteral("成果名称不能为空！"));
        widgets::RequireText(unit, QStringLiteral("成果第一完成单位不能为空！"));
    } catch (const SilentAbort&) {
        return false;
    }
    // Only the year's first four characters are used.
    year = year.left(4);
    if (windowTitle() == ModifyCaption) {
        return modify(year, name, unit);
    }
    if (windowTitle() == NewCaption) {
        return create(year, name, unit);
    }
    // A title that is neither caption does nothing.
    return false;
}

// Any other record with the same name counts as taken. With an empty exceptKey, as create passes,
// only rows whose item_4 is empty are ignored.
bool TFormNew::nameTaken(const QString& name, const QString& exceptKey) {
    SameNameSql = QStringLiteral("select * from hvel where item_3='") + QuoteSqlText(name) +
                  QStringLiteral("'");
    store::Query& query = m_dm.tempquery;
    RunQuerySql(query, SameNameSql);
    for (query.first(); !query.eof(); query.next()) {
        if (fieldText(query, "item_4") != exceptKey) {
            return true;
        }
    }
    return false;
}

bool TFormNew::create(const QString& year, const QString& name, const QString& unit) {
    store::Query& list = m_dm.Qryhvel;
    ListSql = QString::fromStdString(list.sql()) + QLatin1Char('\n');
    // The new row's number follows the listed rows: with 12 rows listed, it gets "13".
    const int position = list.recordCount() + 1;
    if (nameTaken(name, QString())) {
        widgets::Dialogs::instance().message(
            this, widgets::Icon::Information, QStringLiteral("提示信息"),
            QStringLiteral("已有同名项目!"), widgets::Ok, widgets::Ok);
        return false;
    }
    const QString key = recordrows::nextRecordKey(m_dm, year);
    const int typeIndex = ui->ComboBox1->currentIndex();

    store::Table& rows = m_dm.T_temp_out;
    try {
        // Only the main table is touched. A failure leaves the dialog open and shows the error's
        // text.
        RowsUnit(m_dm.database()).touching(rows).run([&] {
            rows.append();
            rows.field("no").set(store::Value(std::to_string(position)));
            rows.field("item_cglb").set(store::Value(std::to_string(typeIndex + 1)));
            rows.field("item_4").set(store::Value(key.toStdString()));
            m_mainWindow.addYear(key.left(4));
            // A new record starts with "." as its region code.
            rows.field("item_dqdm").set(store::Value("."));
            rows.field("item_120").set(store::Value(ui->edt_120->text().toStdString()));
            rows.field("item_3").set(store::Value(name.toStdString()));
            rows.field("item_9").set(store::Value(unit.toStdString()));
            rows.post();
        });
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
        return false;
    }

    // After the write, the selectors follow the dialog's type and year, the list is read again,
    // and the new record becomes current so the marks and lock describe it.
    m_mainWindow.SyncTypeYearFromNew(typeIndex, year);
    RunQuerySql(list, ListSql);
    list.locate("item_4", store::Value(key.toStdString()));
    m_mainWindow.MarkIncompletePages();
    m_mainWindow.LockUntilComplete();

    m_mainWindow.holdOnNewRecord();
    NewFormClean = true;
    QDialog::done(QDialog::Accepted);
    return true;
}

bool TFormNew::modify(const QString& year, const QString& name, const QString& unit) {
    store::Query& list = m_dm.Qryhvel;
    ListSql = QString::fromStdString(list.sql()) + QLatin1Char('\n');
    const int typeIndex = ui->ComboBox1->currentIndex();
    // However the modification ends, the selectors follow the dialog and the list is read again.
    auto restoreList = [&] {
        m_mainWindow.SyncTypeYearFromNew(typeIndex, year);
        RunQuerySql(list, ListSql);
    };

    QString key;
    try {
        if (nameTaken(name, OldKey)) {
            widgets::Dialogs::instance().message(
                this, widgets::Icon::Information, QStringLiteral("提示信息"),
                QStringLiteral("已有同名项目!"), widgets::Ok, widgets::Ok);
            restoreList();
            return false;
        }
        // The key is kept while the year is unchanged. A changed year takes a new key for that
        // year, so a record keyed from 2019 moved to 2020 gets a new 2020 key.
        key = year == OldKey.left(4) ? OldKey : recordrows::nextRecordKey(m_dm, year);
        try {
            // The re-keyed record with its child rows and the list's new numbers are one unit.
            RowsUnit(m_dm.database())
                .touching(m_dm.T_temp_out)
                .onRollback([this] { recordrows::reopenChildTables(m_dm); })
                .run([&] {
                    storeModification(key, name, unit);
                    restoreList();
                    m_mainWindow.RenumberList();
                });
        } catch (const std::exception& e) {
            showError(QString::fromUtf8(e.what()));
            restoreList();
            return false;
        }
    } catch (...) {
        restoreList();
        throw;
    }
    list.locate("item_4", store::Value(key.toStdString()));
    m_mainWindow.MarkIncompletePages();
    m_mainWindow.LockUntilComplete();
    NewFormClean = true;
    QDialog::done(QDialog::Accepted);
    return true;
}

// A new key is carried to every child row first; their region code becomes "." as the main row's
// does. The main row is found by the old key after a refresh. If it is missing, the EngineError
// ends the unit with a rollback. Type index 0 is applied technology.
void TFormNew::storeModification(const QString& key, const QString& name, const QString& unit) {
    store::Table& rows = m_dm.T_temp_out;
    const std::string newKey = key.toStdString();
    if (key != OldKey) {
        for (store::Table* children : recordrows::childTables(m_dm)) {
            children->close();
            children->setFilter("item_4='" + QuoteFilterText(OldKey).toStdString() + "'");
            children->open();
            // Each row leaves the filter when it is posted under the new key.
            while (children->recordCount() > 0) {
                children->first();
                children->edit();
                children->field("item_4").set(store::Value(newKey));
                children->field("item_dqdm").set(store::Value("."));
                children->post();
            }
        }
    }
    rows.refresh();
    if (!rows.locate("item_4", store::Value(OldKey.toStdString()))) {
        throw store::EngineError("hvel.dbf 中找不到要修改的记录 " + OldKey.toStdString());
    }
    rows.edit();
    const bool applied = ui->ComboBox1->currentIndex() == 0;
    rows.field("item_cglb").set(store::Value(std::to_string(ui->ComboBox1->currentIndex() + 1)));
    emptyFieldsOfOtherTypes(rows, applied);
    rows.field("item_4").set(store::Value(newKey));
    if (key != OldKey) {
        rows.field("item_dqdm").set(store::Value("."));
    }
    m_mainWindow.addYear(key.left(4));
    rows.field("item_120").set(store::Value(ui->edt_120->text().trimmed().toStdString()));
    rows.field("item_3").set(store::Value(name.toStdString()));
    rows.field("item_9").set(store::Value(unit.toStdString()));
    rows.post();
}

// ListSql is saved again so that a save started from here reads the current list. A dialog that
// has only one of name and unit calls Button1Click, which reports the missing field and stays
// open. Cancel on the question throws the input away and closes.
void TFormNew::Button2Click() {
    ListSql = QString::fromStdString(m_dm.Qryhvel.sql()) + QLatin1Char('\n');
    if (NewFormClean) {
        closeIfClean();
        return;
    }
    const bool noName = ui->edt_3->text().trimmed().isEmpty();
    const bool noUnit = ui->edt_9->text().trimmed().isEmpty();
    if (noName && noUnit) {
        NewFormClean = true;
        closeIfClean();
        return;
    }
    if (noName || noUnit) {
        Button1Click();  // reports what is missing
        return;
    }
    const int answer = widgets::Dialogs::instance().message(
        this, widgets::Icon::Information, QStringLiteral("提示信息"),
        QStringLiteral("退出并储存？"), widgets::Ok | widgets::Cancel, widgets::Ok);
    if (answer == widgets::Ok) {
        // A save that succeeds closes the dialog; one that fails keeps it open with the input.
        Button1Click();
        return;
    }
    NewFormClean = true;
    closeIfClean();
}
