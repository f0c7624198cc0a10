/*
 * Implements the base of the record pages: a subclass builds a PageField table with the value-form
 * factories, hands it to setFields, and the base drives loading, checking, saving and the change
 * check from it in table order. loadRecord first sizes the edits to their columns, then fills the
 * controls. The save runs the checks, the prepare steps and the value coding, then writes
 * everything in one RowsUnit. The exit button, Esc and the close box all go through quit01Click,
 * and every close ends in FormClose. One eventFilter routes key, focus-out and click events to
 * per-control maps filled by the control conventions.
 */
#include "RecordPage.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "ChoiceBoxes.h"
#include "Clock.h"
#include "CodeLists.h"
#include "Database.h"
#include "Dataset.h"
#include "Dialogs.h"
#include "EntryText.h"
#include "Errors.h"
#include "GbkLimit.h"
#include "ListPage.h"
#include "RecordRows.h"
#include "RowsUnit.h"
#include "SilentAbort.h"
#include "UnitDM.h"
#include "ValueText.h"
#include "Warnings.h"

using widgets::textValue;
using widgets::valueText;

namespace {

// Only trailing whitespace goes; leading blanks stay, so "  ab  " becomes "  ab".
QString rightTrimmed(QString text) {
    while (!text.isEmpty() && text.back().isSpace()) {
        text.chop(1);
    }
    return text;
}

// A null value, or one whose text is all whitespace, counts as blank.
bool isBlank(const store::Value& value) {
    return value.isNull() || valueText(value).trimmed().isEmpty();
}

// Equal as the table reads the coded value back: trailing blanks dropped, an empty text null,
// numbers by value.
bool sameAsStored(const store::Value& coded, const store::Value& stored) {
    using Kind = store::Value::Kind;
    // If either side is a number they are compared numerically. When one side is null they are
    // equal only if both are blank, and where asNumber throws the values count as different.
    if (coded.kind() == Kind::Number || stored.kind() == Kind::Number) {
        if (coded.isNull() || stored.isNull()) {
            return isBlank(coded) && isBlank(stored);
        }
        try {
            return coded.asNumber() == stored.asNumber();
        } catch (const std::exception&) {
            return false;
        }
    }
    // Otherwise the texts are compared after right trimming, so "ab " and "ab" are the same.
    return rightTrimmed(valueText(coded)) == rightTrimmed(valueText(stored));
}

// Fields are copied directly; a store date with out-of-range parts gives an invalid QDate.
QDate toQDate(const store::Date& date) {
    return QDate(date.year, date.month, date.day);
}

store::Date toStoreDate(const QDate& date) {
    return store::Date{date.year(), date.month(), date.day()};
}

// The text form in which textDateField stores a chosen date.
const QString kDateText = QStringLiteral("yyyy.MM.dd");

// The edit's text once its selection is typed over with typed.
QString textAfterTyping(const QLineEdit* edit, const QString& typed) {
    // With no selection the typed text goes in at the cursor. With "12.5" and the "5" selected,
    // typing "7" gives "12.7".
    QString text = edit->text();
    int at = edit->cursorPosition();
    if (edit->hasSelectedText()) {
        at = edit->selectionStart();
        text.remove(at, edit->selectedText().size());
    }
    return text.insert(at, typed);
}

// Whether number is held exactly with decimals decimals.
bool fitsDecimals(double number, int decimals) {
    // Formats with that many decimals and reads the result back. For example 1.25 with one decimal
    // is rounded to one place, which no longer equals 1.25, so the answer is false; 1.5 with one
    // decimal is true.
    return QString::number(number, 'f', decimals).toDouble() == number;
}

}  // namespace

// Holds dm and mainWindow by reference, so both must outlive the page.
RecordPage::RecordPage(TDM& dm, widgets::MainWindowOperations& mainWindow, QString section,
                       QWidget* parent)
    : QDialog(parent), m_dm(dm), m_mainWindow(mainWindow), m_section(std::move(section)) {}

void RecordPage::setUpFrame(QAbstractButton* save, QAbstractButton* quit) {
    // No system menu and no close box: the page is left through its exit button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinMaxButtonsHint);
    // FormShow sets the size again on every show.
    setFixedSize(800, 600);
    widgets::keepEditsOnOneLine(this);
    connect(save, &QAbstractButton::clicked, this, &RecordPage::btnSave01Click);
    connect(quit, &QAbstractButton::clicked, this, &RecordPage::quit01Click);
}

void RecordPage::setUpHelp(QAbstractButton* button, const HelpWindows& help) {
    m_help = help;
    connect(button, &QAbstractButton::clicked, this, &RecordPage::Button3Click);
}

bool RecordPage::appliedBySelector() const {
    // Selector type 1 counts as applied; any other type serves the Others fields.
    return m_mainWindow.currentType() == 1;
}

bool RecordPage::appliedByRecord() const {
    store::Query& row = m_dm.Qryhvel;
    // With no current row the record counts as not applied, so the change check uses the Others
    // fields.
    return row.recordCount() > 0 && row.field("item_cglb").asText() == "1";
}

// Decides whether a field takes part under the given type: All always, Applied only when applied,
// Others only when not.
bool RecordPage::serves(const PageField& field, bool applied) {
    switch (field.types) {
        case FieldTypes::All:
            return true;
        case FieldTypes::Applied:
            return applied;
        case FieldTypes::Others:
            return !applied;
    }
    // Reached only by a value outside the three enumerators, which then serves every type.
    return true;
}

QString RecordPage::requiredMessage(const QString& label) const {
    return QStringLiteral("\"") + label + QStringLiteral("\"不能为空！");
}

// ---- loading and showing ------------------------------------------------------------------

void RecordPage::limitToColumns(store::Dataset& row) {
    // Decimals are taken only while still -1 and only from a Numeric column, so they are read
    // once. A column of another type leaves -1, which disables the decimal limit.
    for (auto& [edit, column] : m_numberColumns) {
        const int index = row.fieldIndex(column.field);
        if (column.decimals < 0 && index >= 0 &&
            row.fieldDef(index).type == store::FieldType::Numeric) {
            column.decimals = row.fieldDef(index).decimals;
        }
    }
    // Edits with their own text rule are skipped; only Character columns get a GBK byte limit of
    // the column's length.
    for (const auto& [edit, field] : m_textEdits) {
        if (widgets::hasOwnTextRule(edit)) {
            continue;
        }
        const int index = row.fieldIndex(field);
        if (index >= 0 && row.fieldDef(index).type == store::FieldType::Character) {
            widgets::limitGbkBytes(edit, row.fieldDef(index).length);
        }
    }
}

void RecordPage::loadRecord(store::Dataset& row) {
    // The limits come before the loads because setText fires textChanged, and keepColumnDecimals
    // then checks and records each loaded number against the column's decimals.
    limitToColumns(row);
    const bool applied = appliedBySelector();
    for (const PageField& field : m_fields) {
        // Fields without a load or not serving the selector's type keep whatever their controls
        // held.
        if (field.load && serves(field, applied)) {
            field.load(row.field(field.field).value());
        }
    }
}

void RecordPage::FormShow() {
    setFixedSize(800, 600);
}

int RecordPage::showPage() {
    FormShow();
    // Returns the result code from the dialogs seam's exec.
    return widgets::Dialogs::instance().exec(*this);
}

// ---- check, save and exit -----------------------------------------------------------------

void RecordPage::checkPage() {
    // The selector's type decides which fields are checked.
    const bool applied = appliedBySelector();
    for (const PageField& field : m_fields) {
        if (!serves(field, applied)) {
            continue;
        }
        // A field's own rule runs before its required test, so the rule's warning comes first. The
        // first failure warns and throws SilentAbort, and later fields go unchecked.
        if (field.check) {
            field.check();
        }
        if (field.required && isBlank(field.value())) {
            widgets::ShowWarning(field.message.isEmpty() ? requiredMessage(field.label)
                                                         : field.message);
            throw SilentAbort();
        }
    }
}

store::Dataset& RecordPage::record() const {
    return m_dm.Qryhvel;
}

void RecordPage::editRecord(store::Dataset& row) {
    // The thrown EngineError leaves the save's unit, and btnSave01Click shows its text in a
    // message box.
    if (row.recordCount() == 0) {
        throw store::EngineError("没有当前记录，无法存储");
    }
    row.edit();
}

bool RecordPage::isUnchanged() {
    store::Dataset& row = record();
    // Goes by the record's stored type, not the selector, so the fields compared are those the
    // stored row was written with.
    const bool applied = appliedByRecord();
    for (const PageField& field : m_fields) {
        // Fields marked not compared, or with no value to code, are skipped; the first difference
        // answers false.
        if (!field.compared || !field.value || !serves(field, applied)) {
            continue;
        }
        const store::Value stored = row.field(field.field).value();
        const bool same =
            field.unchanged ? field.unchanged(stored) : sameAsStored(field.value(), stored);
        if (!same) {
            return false;
        }
    }
    return true;
}

bool RecordPage::btnSave01Click() {
    std::vector<std::pair<std::string, store::Value>> values;
    try {
        // All values are coded before confirmSave and before any write. A check or value that
        // throws SilentAbort ends the save with nothing written and false returned.
        if (checksOnSave()) {
            checkPage();
        }
        const bool applied = appliedBySelector();
        for (const PageField& field : m_fields) {
            // Prepare steps run first so that, for example, a memo's tabs are replaced before its
            // text is coded.
            if (field.prepare && serves(field, applied)) {
                field.prepare();
            }
        }
        for (const PageField& field : m_fields) {
            if (!field.value) {
                continue;
            }
            if (serves(field, applied)) {
                values.emplace_back(field.field, field.value());
            } else if (field.emptiedForOtherTypes) {
                values.emplace_back(field.field, store::Value());
            }
        }
    } catch (const SilentAbort&) {
        return false;
    }
    if (!confirmSave()) {
        return false;
    }

    // Every field goes into the row in one post, with what goes along with it, or none does.
    store::Dataset& row = record();
    try {
        // rereadAlongside is registered as the rollback step. A std::exception that leaves the
        // unit is shown with its what() text read as UTF-8, false is returned and the section
        // stays unmarked.
        RowsUnit(m_dm.database()).touching(row).onRollback([this] { rereadAlongside(); }).run([&] {
            editRecord(row);
            for (const auto& [name, value] : values) {
                row.field(name).set(value);
            }
            row.post();
            writeAlongside();
        });
    } catch (const std::exception& e) {
        widgets::Dialogs::instance().message(this, widgets::Icon::None, QStringLiteral("提示"),
                                             QString::fromUtf8(e.what()), widgets::Ok, widgets::Ok);
        return false;
    }
    widgets::ShowWarning(QStringLiteral("存储成功！"));
    // A page built with an empty section marks nothing.
    if (!m_section.isEmpty()) {
        m_mainWindow.markSectionComplete(m_section);
    }
    return true;
}

void RecordPage::quit01Click() {
    try {
        // A check failure throws SilentAbort, which keeps the page open.
        if (checksOnExit()) {
            checkPage();
        }
        // The question comes only when something differs. "No" drops the changes and closes;
        // btnSave01Click catches its own SilentAbort and reports it as false.
        if (asksOnExit() && !isUnchanged()) {
            const int answer = widgets::Dialogs::instance().message(
                this, widgets::Icon::Question, QStringLiteral("请注意！"),
                QStringLiteral("记录已经更改,是否保存？"), widgets::Yes | widgets::No,
                widgets::Yes);
            // A save that fails keeps the page open with what was typed.
            if (answer == widgets::Yes && !btnSave01Click()) {
                return;
            }
        }
    } catch (const SilentAbort&) {
        return;
    }
    // The page always closes as Accepted, whether or not a change was saved.
    beforeExitClose();
    done(QDialog::Accepted);
}

void RecordPage::Button3Click() {
    // setUpHelp must have run first; m_help is empty until it does.
    m_help.value().show(appliedBySelector());
}

void RecordPage::closeEvent(QCloseEvent* event) {
    // Ignored so the window stays up unless quit01Click reaches done.
    event->ignore();
    quit01Click();
}

void RecordPage::reject() {
    // Esc reaches reject, so it also goes through the exit procedure instead of closing at once.
    quit01Click();
}

void RecordPage::done(int result) {
    // Every close passes through here, so FormClose runs each time the page closes.
    QDialog::done(result);
    FormClose();
}

void RecordPage::FormClose() {
    m_mainWindow.LockUntilComplete();
}

// ---- value forms --------------------------------------------------------------------------

PageField RecordPage::required(PageField field) {
    // Takes the field by value and returns the copy marked required.
    field.required = true;
    return field;
}

void RecordPage::selectCodeOrKeep(QComboBox* combo, const QString& code) {
    // Passing an empty code adds nothing and leaves whatever SelectCodeItem selected.
    widgets::SelectCodeItem(code, combo);
    // A code the list does not offer (a retired option, an imported record's) stays: shown as
    // itself and written back as it was unless another is chosen.
    if (!code.isEmpty() && combo->currentIndex() < 0) {
        // The code becomes both the item's text and its data, and comboCode returns the data as it
        // is.
        combo->addItem(code, code);
        combo->setCurrentIndex(combo->count() - 1);
    }
}

PageField RecordPage::codeField(QComboBox* combo, std::string field, QString label,
                                const QString& list, int codeLength, bool withBlank, bool trimmed) {
    PageField f(std::move(field), std::move(label));
    // The options table is captured by reference, and the list is filled again on every load
    // before the stored code is selected.
    f.load = [&options = m_dm.Tblzdxx, combo, list, withBlank](const store::Value& stored) {
        widgets::FillCodeList(options, list, combo, !withBlank);
        selectCodeOrKeep(combo, valueText(stored));
    };
    f.value = [combo, codeLength, trimmed]() {
        return textValue(comboCode(combo, codeLength, trimmed));
    };
    return f;
}

// Returns empty with no current item and returns an item's data as it is when it has data.
// Otherwise it cuts the text: "01 xyz" with codeLength 3 gives "01 ", trimmed to "01", or kept as
// "01 " when trimmed is false.
QString RecordPage::comboCode(const QComboBox* combo, int codeLength, bool trimmed) {
    const int index = combo->currentIndex();
    if (index < 0) {
        return {};
    }
    const QVariant kept = combo->itemData(index);
    if (kept.isValid()) {
        return kept.toString();
    }
    const QString code = combo->currentText().left(codeLength);
    return trimmed ? code.trimmed() : code;
}

PageField RecordPage::pairField(QComboBox* combo, std::string field, QString label,
                                store::Dataset& table, const QString& codeColumn,
                                const QString& nameColumn, bool withBlank) {
    // Reuses codeField for the value (three-character codes) and replaces only load; the table is
    // held by reference and must outlive the page.
    PageField f = codeField(combo, std::move(field), std::move(label), QString(), 3, withBlank);
    f.load = [combo, &table, codeColumn, nameColumn, withBlank](const store::Value& stored) {
        widgets::FillPairList(table, combo, codeColumn, nameColumn, !withBlank);
        selectCodeOrKeep(combo, valueText(stored));
    };
    return f;
}

PageField RecordPage::choiceField(QWidget* panel, std::string field, const QString& label,
                                  int codeLength) {
    PageField f(std::move(field), label);
    // Stored codes the panel has no box for (retired by a code-table update, or an imported
    // record's): kept, as a combo keeps a code it does not list.
    auto kept = std::make_shared<QStringList>();
    f.load = [this, panel, codeLength, kept](const store::Value& stored) {
        const QString value = valueText(stored);
        widgets::CheckCodeBoxes(this, panel, value, codeLength);
        *kept = unofferedCodes(panel, value, codeLength);
    };
    f.value = [this, panel, codeLength, label, kept]() {
        return textValue(withKeptCodes(
            panel, widgets::CollectCheckedCodes(this, panel, codeLength, label), *kept));
    };
    return f;
}

// Splits on ";" and ignores empty parts. A code counts as offered when a direct child button's
// name ends in it: "01;07;" with boxes ending "01" and "02" gives ["07"].
QStringList RecordPage::unofferedCodes(QWidget* panel, const QString& value, int codeLength) {
    const auto boxes = panel->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    QStringList codes;
    for (const QString& part : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString code = part.trimmed();
        const bool offered = std::any_of(boxes.begin(), boxes.end(), [&](QAbstractButton* box) {
            return box->objectName().right(codeLength) == code;
        });
        if (!code.isEmpty() && !offered) {
            codes << code;
        }
    }
    return codes;
}

QString RecordPage::withKeptCodes(QWidget* panel, const QString& checked,
                                  const QStringList& kept) const {
    // With no kept codes the checked value passes through unchanged.
    if (kept.isEmpty()) {
        return checked;
    }
    // Radio buttons store their one code without ";".
    if (panel->findChild<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) {
        // A radio panel keeps the checked code if there is one, otherwise the first kept code.
        return checked.isEmpty() ? kept.front() : checked;
    }
    // In a single-choice panel a checked box is the choice; in the others kept codes fill the
    // places the checked boxes leave, two in all.
    QStringList codes = checked.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (m_singleSelectPanels.contains(panel) && !codes.isEmpty()) {
        return checked;
    }
    // Kept codes fill up to two places. Checked "03;" with kept ["07", "12"] gives [03, 07] and
    // drops "12".
    for (const QString& code : kept) {
        if (codes.size() < 2 && !codes.contains(code)) {
            codes << code;
        }
    }
    // Numeric codes sort by value, so "9" comes before "10"; a pair where either code is not
    // numeric sorts as text.
    std::sort(codes.begin(), codes.end(), [](const QString& a, const QString& b) {
        bool aNumber = false;
        bool bNumber = false;
        const int x = a.toInt(&aNumber);
        const int y = b.toInt(&bNumber);
        return aNumber && bNumber ? x < y : a < b;
    });
    // The result always ends with ";", as in "03;07;".
    return codes.join(QLatin1Char(';')) + QLatin1Char(';');
}

PageField RecordPage::textField(QLineEdit* edit, std::string field, QString label) {
    // Recorded so that limitToColumns can cap the edit at its column's GBK width.
    m_textEdits.emplace_back(edit, field);
    PageField f(std::move(field), std::move(label));
    f.load = [edit](const store::Value& stored) { edit->setText(valueText(stored)); };
    f.value = [edit]() { return textValue(edit->text()); };
    return f;
}

PageField RecordPage::numberField(QLineEdit* edit, std::string field, QString label) {
    // Creates the edit's entry with decimals unknown (-1) until limitToColumns reads them on load.
    m_numberColumns[edit].field = field;
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { keepColumnDecimals(edit); });
    PageField f(std::move(field), std::move(label));
    f.load = [edit](const store::Value& stored) { edit->setText(valueText(stored)); };
    // Blank text codes as null, a parsable number as a number, and anything else as its text, so
    // "1,5" is stored as the text "1,5".
    f.value = [edit]() {
        const QString number = edit->text().trimmed();
        bool ok = false;
        const double value = number.toDouble(&ok);
        if (number.isEmpty()) {
            return store::Value();
        }
        return ok ? store::Value(value) : store::Value(number.toStdString());
    };
    return f;
}

PageField RecordPage::memoField(QPlainTextEdit* memo, std::string field, QString label) {
    PageField f(std::move(field), std::move(label));
    f.load = [memo](const store::Value& stored) {
        // Stored "\r\n" line ends are shown as "\n".
        memo->clear();
        memo->setPlainText(valueText(stored).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    };
    f.prepare = [memo]() {
        const QString plain = memo->toPlainText();
        if (plain.contains(QLatin1Char('\t'))) {
            // Writes the tab-free text back into the memo, so what is shown matches what is saved.
            memo->setPlainText(widgets::TabsToSpaces(plain));
        }
    };
    f.value = [memo]() {
        return textValue(memo->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    };
    // Both sides are trimmed, so differences in leading or trailing blanks alone are not a change.
    f.unchanged = [memo](const store::Value& stored) {
        const QString coded =
            memo->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        return coded.trimmed() == valueText(stored).trimmed();
    };
    return f;
}

PageField RecordPage::dateField(QDateEdit* picker, std::string field, QString label,
                                const QString& before, const QString& after) {
    PageField f(std::move(field), std::move(label));
    // The date the picker was given for a record without one: keeping it is no change.
    auto shownForEmpty = std::make_shared<QDate>();
    // Each load resets the remembered date. A readable date fills the picker, a blank value shows
    // today and remembers it, and unreadable text only warns while the picker keeps its previous
    // date.
    f.load = [picker, shownForEmpty, before, after](const store::Value& stored) {
        *shownForEmpty = QDate();
        if (const auto date = stored.asDate()) {
            picker->setDate(toQDate(*date));
        } else if (valueText(stored).trimmed().isEmpty()) {
            *shownForEmpty = widgets::Clock::instance().today();
            picker->setDate(*shownForEmpty);
        } else {
            widgets::ShowWarning(before + valueText(stored).trimmed() + after);
        }
    };
    // Always codes a date, never null.
    f.value = [picker]() { return store::Value(toStoreDate(picker->date())); };
    f.unchanged = [picker, shownForEmpty](const store::Value& stored) {
        const auto date = stored.asDate();
        // A stored value that is not a date is compared with the remembered date: a blank record
        // whose picker still shows the day it was loaded counts as unchanged, while after
        // unreadable text any date counts as a change.
        const QDate storedDate = date ? toQDate(*date) : *shownForEmpty;
        return picker->date() == storedDate;
    };
    return f;
}

PageField RecordPage::textDateField(TextDateControls controls, std::string field, QString label,
                                    const QString& before, const QString& after) {
    // Toggling the clear box swaps the picker and the read-only placeholder; clicking the
    // placeholder unchecks the box and so brings the picker back.
    auto showPicker = [controls](bool cleared) {
        controls.picker->setVisible(!cleared);
        controls.placeholder->setVisible(cleared);
    };
    connect(controls.clear, &QCheckBox::toggled, this, showPicker);
    controls.placeholder->setReadOnly(true);
    onClick(controls.placeholder, [controls] { controls.clear->setChecked(false); });
    showPicker(controls.clear->isChecked());

    PageField f(std::move(field), std::move(label));
    f.load = [controls, before, after](const store::Value& stored) {
        const QString date = valueText(stored).trimmed();
        // Setting the box fires toggled, which updates visibility; an empty value returns early
        // with the picker's date untouched.
        controls.clear->setChecked(date.isEmpty());
        if (date.isEmpty()) {
            return;
        }
        const QDate parsed =
            QDate::fromString(widgets::IsoDateText(date), QStringLiteral("yyyy-MM-dd"));
        if (parsed.isValid()) {
            controls.picker->setDate(parsed);
        } else {
            // The warning quotes the stored text as it is, untrimmed.
            widgets::ShowWarning(before + valueText(stored) + after);
        }
    };
    f.value = [controls]() {
        // A checked box codes null; otherwise the picker's date is stored as text in kDateText
        // form.
        return controls.clear->isChecked()
                   ? store::Value()
                   : store::Value(controls.picker->date().toString(kDateText).toStdString());
    };
    return f;
}

// ---- control conventions ------------------------------------------------------------------

void RecordPage::digitKeysOnly(QLineEdit* edit, bool decimals) {
    // The flag records whether "." is allowed. Input methods are turned off because composed text
    // would not pass through the key filter.
    m_keyFilters[edit] = decimals;
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->installEventFilter(this);
}

void RecordPage::numericEdit(QLineEdit* edit, bool decimals, const QString& prefix) {
    digitKeysOnly(edit, decimals);
    // Creates the number entry if numberField did not, and sets only its prefix.
    m_numberColumns[edit].prefix = prefix;
    // Text can still arrive by pasting and by loading; it is checked whenever it changes.
    connect(edit, &QLineEdit::textChanged, this, [this, edit, prefix](const QString& current) {
        const QString trimmed = current.trimmed();
        bool ok = false;
        const double number = trimmed.toDouble(&ok);
        // Empty text or a finite number passes; text that parses to infinity or NaN counts as not
        // a number. Setting "0" fires this handler again, and "0" passes.
        if (trimmed.isEmpty() || (ok && std::isfinite(number))) {
            return;
        }
        widgets::ShowWarning(prefix + current +
                             QStringLiteral(" 不是正确的数据格式！现在已经置零"));
        edit->setText(QStringLiteral("0"));
    });
}

bool RecordPage::exceedsDecimals(const QObject* edit, const QString& text) const {
    const auto column = m_numberColumns.find(edit);
    // An edit without an entry, or whose decimals are still unknown, is never limited.
    if (column == m_numberColumns.end() || column->second.decimals < 0) {
        return false;
    }
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    // Unparsable text is not refused here and is left to numericEdit. With two decimals, "3.145"
    // exceeds them.
    return ok && std::isfinite(number) && !fitsDecimals(number, column->second.decimals);
}

void RecordPage::keepColumnDecimals(QLineEdit* edit) {
    NumberColumn& column = m_numberColumns[edit];
    const QString text = edit->text();
    if (!exceedsDecimals(edit, text)) {
        // The last text that fit is remembered so a refused change can go back to it.
        column.accepted = text;
        return;
    }
    // The table would round it: the edit keeps what it held.
    edit->setText(column.accepted);
    widgets::ShowWarning(column.decimals == 0
                             ? column.prefix + text +
                                   QStringLiteral(" 不是整数，本项只保存整数，未能填入！")
                             : column.prefix + text +
                                   QStringLiteral(" 的小数多于%1位，本项只保存%1位小数，未能填入！")
                                       .arg(column.decimals));
}

// Registering also makes withKeptCodes treat the panel as single choice.
void RecordPage::singleSelectPanel(QWidget* panel) {
    m_singleSelectPanels.insert(panel);
    for (QCheckBox* box : panel->findChildren<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        // clicked fires only on user clicks, so boxes checked by code during a load are not
        // unchecked here.
        connect(box, &QCheckBox::clicked, this, [this, panel, box](bool checked) {
            if (checked) {
                UncheckOthers(panel, box);
            }
        });
    }
}

void RecordPage::UncheckOthers(QWidget* panel, QAbstractButton* clicked, QAbstractButton* kept) {
    // Searches all the page's check boxes and matches panel and clicked box by object name, not by
    // pointer, so same-named panels or boxes count as one. A box named "ImageList1" is never
    // unchecked.
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        if (box->objectName() == QStringLiteral("ImageList1") || !box->isChecked() ||
            box->parentWidget() == nullptr || box == kept) {
            continue;
        }
        if (box->parentWidget()->objectName() == panel->objectName() &&
            box->objectName() != clicked->objectName()) {
            box->setChecked(false);
        }
    }
}

void RecordPage::clearBlankOnClick(QPlainTextEdit* memo) {
    // Watches the viewport, which receives the mouse presses.
    onClick(memo->viewport(), [memo] {
        if (memo->toPlainText().trimmed().isEmpty()) {
            memo->clear();
        }
    });
}

void RecordPage::onClick(QWidget* control, std::function<void()> handler) {
    control->installEventFilter(this);
    // Each control has one handler, and a later call replaces it; onExit keeps its handlers the
    // same way.
    m_clickHandlers[control] = std::move(handler);
}

void RecordPage::onExit(QWidget* edit, std::function<void()> handler) {
    edit->installEventFilter(this);
    m_exitHandlers[edit] = std::move(handler);
}

bool RecordPage::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            const auto filter = m_keyFilters.find(watched);
            if (filter == m_keyFilters.end()) {
                break;
            }
            const QString typed = static_cast<QKeyEvent*>(event)->text();
            const auto* edit = qobject_cast<const QLineEdit*>(watched);
            // Only a single printable character is judged. Backspace, arrows and other keys
            // without printable text pass.
            if (typed.size() == 1 && typed[0].isPrint() && edit != nullptr) {
                const QChar c = typed[0];
                const QString after = textAfterTyping(edit, typed);
                // A digit or a single "." (when allowed) is accepted only if the result still fits
                // the column's decimals. With two decimals, typing "3" at the end of "1.25" is
                // swallowed, and so is a second "." or a "-".
                const bool accepted = ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                                       (filter->second && c == QLatin1Char('.') &&
                                        after.count(QLatin1Char('.')) == 1)) &&
                                      !exceedsDecimals(edit, after);
                if (!accepted) {
                    // Returning true swallows the key.
                    return true;
                }
            }
            break;
        }
        case QEvent::FocusOut: {
            // Another control of the page takes the focus; a message box or another window
            // taking it is no exit.
            const auto handler = m_exitHandlers.find(watched);
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // The isVisible test keeps handlers from running while the page is hidden.
            if (handler != m_exitHandlers.end() && isVisible() &&
                reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                handler->second();
            }
            break;
        }
        case QEvent::MouseButtonPress: {
            const auto handler = m_clickHandlers.find(watched);
            if (handler != m_clickHandlers.end()) {
                handler->second();
            }
            break;
        }
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}
