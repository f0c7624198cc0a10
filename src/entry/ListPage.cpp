/*
 * Holds the shared machinery for editing child lists. ListPage shows a record's child rows in a
 * read-only grid and opens its RowDialog in add or edit mode by setting the dialog's caption.
 * RowDialog loads, checks and stores a row through its RowField table. Stores and deletes run in a
 * RowsUnit over the table, with writeAlongside last and rereadAlongside on rollback. The sequence
 * column is numbered 1..n again on showing, after adds and deletes, and on closing. The grid is
 * detached while the rows are renumbered and after the page is done.
 */
#include "ListPage.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <exception>

#include "Database.h"
#include "Dataset.h"
#include "Dialogs.h"
#include "GbkLimit.h"
#include "RecordPage.h"
#include "RecordRows.h"
#include "RowsUnit.h"
#include "SilentAbort.h"
#include "UnitDM.h"
#include "ValueText.h"
#include "Warnings.h"

using widgets::textValue;
using widgets::valueText;

namespace {

// An empty list counts as all empty. trimmed decides whether text made only of spaces counts as
// empty.
bool allEmpty(const std::vector<QLineEdit*>& edits, bool trimmed) {
    for (const QLineEdit* edit : edits) {
        if (!(trimmed ? edit->text().trimmed() : edit->text()).isEmpty()) {
            return false;
        }
    }
    return true;
}

// The current row's value of field; null on an empty or closed table.
store::Value storedValue(store::Dataset& rows, const std::string& field) {
    // The exit's comparisons then see a null value, so any compared control with text reads as
    // changed.
    if (!rows.active() || rows.recordCount() == 0) {
        return {};
    }
    return rows.field(field).value();
}

}  // namespace

// ---- the row dialog -----------------------------------------------------------------------

RowDialog::RowDialog(TDM& dm, QString title, store::Table& rows, std::string sequence,
                     QWidget* parent)
    : QDialog(parent),
      m_dm(dm),
      m_title(std::move(title)),
      m_rows(rows),
      m_sequence(std::move(sequence)) {}

void RowDialog::setUpFrame(QAbstractButton* store, QAbstractButton* quit) {
    // A tool window without border icons: it is left through its buttons.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    widgets::keepEditsOnOneLine(this);
    connect(store, &QAbstractButton::clicked, this, &RowDialog::Button1Click);
    connect(quit, &QAbstractButton::clicked, this, &RowDialog::Button2Click);
}

QString RowDialog::addCaption() const {
    return QStringLiteral("新增－－【") + m_title + QStringLiteral("】");
}

QString RowDialog::editCaption() const {
    return QStringLiteral("修改－－【") + m_title + QStringLiteral("】");
}

bool RowDialog::isAdding() const {
    // The mode lives only in the caption. A caption that matches neither mode makes Button1Click
    // return true without storing.
    return windowTitle() == addCaption();
}

bool RowDialog::isEditing() const {
    return windowTitle() == editCaption();
}

void RowDialog::setMainEdits(std::vector<QLineEdit*> edits, std::vector<QLineEdit*> exitEdits) {
    // edits is copied into m_exitEdits before it is moved. Swapping the two lines would copy a
    // moved-from vector.
    m_exitEdits = exitEdits.empty() ? edits : std::move(exitEdits);
    m_mainEdits = std::move(edits);
}

RowField RowDialog::textField(QLineEdit* edit, std::string field) {
    // Remembered so that limitToFieldWidths can cap this edit at the column's byte width.
    m_textEdits.emplace_back(edit, field);
    RowField f(std::move(field));
    f.load = [edit](const store::Value& stored) { edit->setText(valueText(stored)); };
    f.value = [edit] { return textValue(edit->text()); };
    f.unchanged = [edit](const store::Value& stored) { return edit->text() == valueText(stored); };
    return f;
}

RowField RowDialog::codeField(QComboBox* combo, const std::string& field, int codeLength,
                              bool trimmed) {
    RowField f(field);
    f.load = [combo](const store::Value& stored) {
        RecordPage::selectCodeOrKeep(combo, valueText(stored));
    };
    // codeLength and trimmed apply only to the saved value. The comparison below always takes
    // three trimmed characters.
    f.value = [this, combo, codeLength, trimmed, field] {
        return fitted(RecordPage::comboCode(combo, codeLength, trimmed), field);
    };
    f.unchanged = [combo](const store::Value& stored) {
        return RecordPage::comboCode(combo, 3, true) == valueText(stored);
    };
    return f;
}

store::Value RowDialog::fitted(const QString& text, const std::string& field) const {
    QString cut = text;
    const int index = m_rows.active() ? m_rows.fieldIndex(field) : -1;
    if (index >= 0 && m_rows.fieldDef(index).type == store::FieldType::Character) {
        const int width = m_rows.fieldDef(index).length;
        // Cuts whole characters until the GBK byte length fits. For example, with width 4, "专利A"
        // (2+2+1 = 5 bytes) loses "A" and becomes "专利". A double-byte character is never split.
        // Non-character columns and a closed table leave the text whole.
        while (widgets::gbkByteLength(cut) > width) {
            cut.chop(1);
        }
    }
    return textValue(cut);
}

void RowDialog::limitToFieldWidths() {
    // Runs once per dialog. If the table is still closed on a showing, the next showing tries
    // again.
    if (m_limited || !m_rows.active()) {
        return;
    }
    m_limited = true;
    for (const auto& [edit, field] : m_textEdits) {
        const int index = m_rows.fieldIndex(field);
        // Edits with a text rule of their own are skipped, so this byte limit does not replace
        // that rule.
        if (!widgets::hasOwnTextRule(edit) && index >= 0 &&
            m_rows.fieldDef(index).type == store::FieldType::Character) {
            widgets::limitGbkBytes(edit, m_rows.fieldDef(index).length);
        }
    }
}

int RowDialog::showDialog() {
    FormShow();
    return widgets::Dialogs::instance().exec(*this);
}

void RowDialog::FormShow() {
    limitToFieldWidths();
    // The lists are filled before clearForAdd or the loads, which select options by index or code
    // within them.
    fillLists();
    if (isAdding()) {
        clearForAdd();
        return;
    }
    // Editing an empty or closed table loads nothing, and the controls keep what they last showed.
    if (!m_rows.active() || m_rows.recordCount() == 0) {
        return;
    }
    for (const RowField& field : m_fields) {
        if (field.load) {
            field.load(m_rows.field(field.field).value());
        }
    }
}

void RowDialog::clearForAdd() {
    for (QLineEdit* edit : m_mainEdits) {
        edit->clear();
    }
}

void RowDialog::clearForNext() {
    // The explicit qualification calls the base version, so a subclass's clearForAdd defaults are
    // not applied again. After an add, only the main edits are emptied.
    RowDialog::clearForAdd();
}

void RowDialog::setNewRowKeys(store::Dataset& row) {
    store::Query& record = m_dm.Qryhvel;
    // Copies from the record query's current row. The new row belongs to the record the main
    // window shows.
    row.field("ITEM_4").set(record.field("ITEM_4").value());
    row.field("ITEM_DQDM").set(record.field("ITEM_DQDM").value());
}

void RowDialog::writeFields() {
    for (const RowField& field : m_fields) {
        // Columns with no value function, such as ones that are only compared, are left as they
        // are.
        if (field.value) {
            m_rows.field(field.field).set(field.value());
        }
    }
}

RowsUnit RowDialog::storing() {
    RowsUnit unit(m_rows.database());
    // Every stored row, added or edited, rolls back together with writeAlongside's writes, and
    // rereadAlongside then restores their view.
    unit.touching(m_rows).onRollback([this] { rereadAlongside(); });
    return unit;
}

void RowDialog::addRow() {
    if (!m_rows.active()) {
        m_rows.open();
    }
    storing().run([this] {
        // Counted before the append. With 3 rows, the new row gets 4, and the renumbering then
        // puts it in sequence.
        const int before = m_rows.recordCount();
        m_rows.append();
        setNewRowKeys(m_rows);
        m_rows.field(m_sequence).set(store::Value(static_cast<double>(before + 1)));
        writeFields();
        m_rows.post();
        // Called after post, so the hook sees the stored row.
        afterAppend(m_rows);
        if (renumbersAfterAdd()) {
            renumberRows(m_rows, m_sequence);
        }
        writeAlongside();
    });
}

void RowDialog::editRow() {
    if (!m_rows.active()) {
        m_rows.open();
    }
    // With no row to edit, no unit of writes is started.
    if (m_rows.recordCount() == 0) {
        return;
    }
    storing().run([this] {
        m_rows.edit();
        writeFields();
        m_rows.post();
        writeAlongside();
    });
}

bool RowDialog::Button1Click() {
    // Checked before checkRow, so a form with every main edit empty closes even where the checks
    // would refuse it.
    if (closesWhenEmpty() && allEmpty(m_mainEdits, true)) {
        done(QDialog::Accepted);
        return true;
    }
    try {
        checkRow();
    } catch (const SilentAbort&) {
        return false;
    }
    const bool adding = isAdding();
    if (!adding && !isEditing()) {
        return true;
    }
    try {
        // Only std::exception is caught here. SilentAbort from checkRow was handled above.
        adding ? addRow() : editRow();
    } catch (const std::exception& e) {
        // Nothing of the row has been kept; the dialog stays open with what was typed.
        widgets::showException(QString::fromUtf8(e.what()));
        return false;
    }
    widgets::ShowWarning(QStringLiteral("存储成功！"));
    if (adding) {
        // Add mode stays open for the next row. Edit mode closes.
        clearForNext();
    } else {
        done(QDialog::Accepted);
    }
    return true;
}

bool RowDialog::isRowUnchanged() {
    for (const RowField& field : m_fields) {
        // Stops at the first compared column that differs. Columns with no unchanged function are
        // skipped.
        if (field.unchanged && !field.unchanged(storedValue(m_rows, field.field))) {
            return false;
        }
    }
    return true;
}

void RowDialog::Button2Click() {
    // If every exit edit is empty, the dialog closes without asking, even if a list was changed.
    // "Yes" stores through Button1Click and stays open if that fails. "No" drops the input.
    if (!allEmpty(m_exitEdits, false) && !isRowUnchanged()) {
        const int answer = widgets::Dialogs::instance().message(
            this, widgets::Icon::Question, QStringLiteral("请注意！"), m_changedQuestion,
            widgets::Yes | widgets::No, widgets::Yes);
        if (answer == widgets::Yes && !Button1Click()) {
            return;
        }
    }
    done(QDialog::Accepted);
}

void RowDialog::closeEvent(QCloseEvent* event) {
    // Ignored so that the window closes only through Button2Click's done, after the change
    // question.
    event->ignore();
    Button2Click();
}

void RowDialog::reject() {
    Button2Click();
}

// ---- the list page ------------------------------------------------------------------------

ListPage::ListPage(TDM& dm, widgets::MainWindowOperations& mainWindow, QString title,
                   QString section, store::Table& rows, std::string sequence, QWidget* parent)
    : QDialog(parent),
      m_dm(dm),
      m_mainWindow(mainWindow),
      m_title(std::move(title)),
      m_section(std::move(section)),
      m_rows(rows),
      m_sequence(std::move(sequence)) {}

ListPage::~ListPage() {
    // Detached before the model is destroyed.
    m_model.setDataset(nullptr);
}

void ListPage::setUpFrame(QTableView* grid, std::vector<widgets::GridColumn> columns,
                          Buttons buttons) {
    // No system menu and no close box: the page is left through its exit button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinMaxButtonsHint);
    setFixedSize(800, 600);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The grid shows the rows while the page is shown (FormShow to done): the hidden page
    // holds nothing for the whole child table it was created over.
    m_model.setColumns(std::move(columns), widgets::DatasetModel::OtherFields::Hidden);
    widgets::showDataset(*grid, m_model);
    connect(buttons.add, &QAbstractButton::clicked, this, &ListPage::addClick);
    connect(buttons.modify, &QAbstractButton::clicked, this, &ListPage::modifyClick);
    connect(buttons.remove, &QAbstractButton::clicked, this, &ListPage::deleteClick);
    connect(buttons.quit, &QAbstractButton::clicked, this, &ListPage::quitClick);
}

void ListPage::setUpHelp(QAbstractButton* button, const HelpWindows& help) {
    m_help = help;
    connect(button, &QAbstractButton::clicked, this, &ListPage::helpClick);
}

int ListPage::showPage() {
    FormShow();
    return widgets::Dialogs::instance().exec(*this);
}

void ListPage::renumber(const std::function<void(store::Dataset&)>& perRow) {
    renumberRows(m_rows, m_sequence, perRow);
}

void ListPage::FormShow() {
    // Detached so the grid does not follow every renumbered row. On failure, the grid is attached
    // again and the error is passed on, skipping showRows.
    m_model.setDataset(nullptr);
    try {
        renumber([this](store::Dataset& row) { prepareShownRow(row); });
    } catch (...) {
        m_model.setDataset(&m_rows);
        throw;
    }
    showRows();
}

void ListPage::showRows() {
    m_rows.first();
    m_model.setDataset(&m_rows);
    // Set again on each showing, as in setUpFrame.
    setFixedSize(800, 600);
}

void ListPage::showRowDialog(bool adding) {
    RowDialog& dialog = rowDialog();
    dialog.setWindowTitle(adding ? dialog.addCaption() : dialog.editCaption());
    dialog.showDialog();
}

void ListPage::addClick() {
    showRowDialog(true);
}

void ListPage::modifyClick() {
    // On an empty list there is no row to edit, so the dialog opens in add mode.
    showRowDialog(m_rows.recordCount() == 0);
}

void ListPage::deleteClick() {
    if (m_rows.recordCount() == 0) {
        return;
    }
    // Saved before the delete so the cursor can find the row's place afterwards. For example,
    // deleting row 2 of 4 renumbers the rest to 1..3, and locating 2 lands on the former row 3.
    const store::Value number = m_rows.field(m_sequence).value();
    if (!widgets::ConfirmDeletion(this)) {
        return;
    }
    // The row goes and the others take their new numbers together, or nothing changes.
    RowsUnit(m_rows.database())
        .touching(m_rows)
        .onRollback([this] { rereadAlongside(); })
        .run([this] {
            m_rows.deleteRecord();
            renumber();
            writeAlongside();
        });
    // The row that took the deleted one's place; after the last row, the new last row.
    m_rows.locate(m_sequence, number);
}

void ListPage::helpClick() {
    // setUpHelp must have run first. Otherwise value() on the empty optional throws
    // std::bad_optional_access.
    m_help.value().show(m_mainWindow.currentType() == 1);
}

void ListPage::quitClick() {
    if (!mayLeave()) {
        return;
    }
    if (!m_section.isEmpty()) {
        // An empty section means a list with no mark to set.
        m_mainWindow.markSectionComplete(m_section);
    }
    done(QDialog::Accepted);
}

void ListPage::FormClose() {
    renumber();
    m_rows.first();
}

void ListPage::done(int result) {
    // The dialog ends first. The renumbering and the cursor move then run, and the grid is
    // detached last so the hidden page holds no view of the rows.
    QDialog::done(result);
    FormClose();
    m_model.setDataset(nullptr);
}

void ListPage::closeEvent(QCloseEvent* event) {
    event->ignore();
    // Ignored so the page closes only through quitClick, where mayLeave can keep it open.
    quitClick();
}

void ListPage::reject() {
    quitClick();
}
