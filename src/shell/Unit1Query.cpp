// The query builder of the main window: a condition composed item by item and run within the
// selected type and year.
#include <QPlainTextEdit>
#include <QTextCursor>

#include "CodeLists.h"
#include "Dialogs.h"
#include "DropDownButton.h"
#include "Errors.h"
#include "SilentAbort.h"
#include "SqlText.h"
#include "Unit1.h"
#include "UnitDM.h"
#include "Unittree.h"
#include "Warnings.h"
#include "ui_Unit1.h"

std::array<unsigned char, 2> TreeTargetQuery{};

namespace {

// Matched by containment in the chosen item's text, and only while the data module reports the
// matching classification table.
const QString kLibraryItem = QStringLiteral("图分类号");
const QString kDisciplineItem = QStringLiteral("科分类号");

}  // namespace

// Each connective button inserts its own text, captured by value in the lambda, at the condition
// editor's cursor.
void TMainForm::connectQueryHandlers() {
    // Every choice of an item counts, also of the one already shown.
    connect(ui->ComboBox2, &QComboBox::activated, this, &TMainForm::ComboBox2Change);
    connect(ui->SpeedButton24, &QToolButton::clicked, this, &TMainForm::SpeedButton24Click);
    connect(ui->SpeedButton16, &QToolButton::clicked, this, &TMainForm::SpeedButton16Click);
    const std::pair<QToolButton*, QString> connectives[] = {
        {ui->SpeedButton15, QStringLiteral("and ")},
        {ui->SpeedButton17, QStringLiteral("not ")},
        {ui->SpeedButton18, QStringLiteral("or ")},
        {ui->SpeedButton20, QStringLiteral("(")},
        {ui->SpeedButton21, QStringLiteral(")")}};
    for (const auto& connective : connectives) {
        connect(connective.first, &QToolButton::clicked, this,
                [this, text = connective.second] { insertConnective(text); });
    }
    connect(ui->ComboBox5, &DropDownButton::dropDown, this, &TMainForm::ComboBox5DropDown);
    connect(ui->ComboBox6, &DropDownButton::dropDown, this, &TMainForm::ComboBox6DropDown);
}

// Puts tblzdxx1 on the row whose position equals the item combo's index, so the combo's entries
// must list the items in the table's row order; index 2 means the first row moved two forward.
void TMainForm::selectQueryItem() {
    m_dm.tblzdxx1.first();
    m_dm.tblzdxx1.moveBy(ui->ComboBox2->currentIndex());
}

// True only when the item's text names a classification and the data module has that
// classification's table, so without the table such an item is entered as free text.
bool TMainForm::isPickerItem(const QString& item) const {
    return (m_dm.HasClcTable && item.contains(kLibraryItem)) ||
           (m_dm.HasDisciplineTable && item.contains(kDisciplineItem));
}

// List shows the code combo and hides the text edit, which is also made read-only; every other
// mode uses the editable text edit. The two picker modes also show the drop-down button of their
// classification.
void TMainForm::setValueMode(ValueMode mode) {
    const bool list = mode == ValueMode::List;
    ui->Combobox3->setVisible(list);
    ui->Edit2->setVisible(!list);
    ui->Edit2->setReadOnly(list);
    ui->ComboBox5->setVisible(mode == ValueMode::LibraryPicker);
    ui->ComboBox6->setVisible(mode == ValueMode::DisciplinePicker);
}

// The code combo is filled first, from the ministry table for that one item, or else from the code
// list of the column named in field 1 of the selected tblzdxx1 row. The picker check comes last,
// so a classification item gets its picker even when it has a code list.
void TMainForm::ComboBox2Change() {
    ui->Edit2->clear();
    selectQueryItem();
    const QString item = ui->ComboBox2->currentText();
    if (item.contains(QStringLiteral("隶属部委"))) {
        widgets::FillPairList(m_dm.tblLsbw, ui->Combobox3, QStringLiteral("Bwdm"),
                              QStringLiteral("Bwmc"), false);
    } else {
        const QString column = QString::fromStdString(m_dm.tblzdxx1.field(1).asText());
        widgets::FillCodeListAll(m_dm.Tblzdxx, column, ui->Combobox3, false);
    }
    // A combo with at most one entry counts as no list, unless the item is the province, whose
    // list comes from the province table instead.
    if (ui->Combobox3->count() > 1) {
        setValueMode(ValueMode::List);
    } else if (item.contains(QStringLiteral("单位所在省市"))) {
        setValueMode(ValueMode::List);
        widgets::FillPairList(m_dm.tblProvince, ui->Combobox3, QStringLiteral("Province_i"),
                              QStringLiteral("Province_n"), true);
    } else {
        setValueMode(ValueMode::FreeText);
    }
    if (m_dm.HasClcTable && item.contains(kLibraryItem)) {
        setValueMode(ValueMode::LibraryPicker);
    } else if (m_dm.HasDisciplineTable && item.contains(kDisciplineItem)) {
        setValueMode(ValueMode::DisciplinePicker);
    }
}

// Appends the item's display name to the readable condition and its column, operator and value to
// the SQL condition. The value comes from the text edit while it is visible; otherwise it is the
// first three characters of the chosen list entry, trimmed, so an entry beginning "12 " gives
// "12".
void TMainForm::SpeedButton24Click() {
    selectQueryItem();
    const QString name = QString::fromStdString(m_dm.tblzdxx1.field(0).asText());
    const QString column = QString::fromStdString(m_dm.tblzdxx1.field(1).asText());
    ui->MMUserV->setPlainText(ui->MMUserV->toPlainText() + QLatin1Char(' ') + name);
    QString condition = ui->MMSysV->toPlainText() + QLatin1Char(' ') + column;

    QString value;
    if (!ui->Edit2->isHidden()) {
        value = ui->Edit2->text();
        if (isPickerItem(ui->ComboBox2->currentText())) {
            // A picked classification node reads "code  name": only the code is searched.
            const int blanks = value.indexOf(QStringLiteral("  "));
            // Without a double blank nothing is searched; "A1  name" gives "A1".
            value = blanks < 0 ? QString() : value.left(blanks).trimmed();
        }
    } else {
        value = ui->Combobox3->currentText().left(3).trimmed();
    }
    // The value as an SQL literal: a quote in a name is searched for, not read as the end.
    value = QuoteSqlText(value);
    const QString op = ui->ComboBox4->currentText();
    // The "contains" operator becomes a like pattern around the value. Any other operator stands
    // literally between column and quoted value, so "=" with value v gives "column ='v'".
    if (op == QStringLiteral("包含")) {
        condition += QStringLiteral(" like '%") + value + QStringLiteral("%'");
    } else {
        condition += QLatin1Char(' ') + op + QLatin1Char('\'') + value + QLatin1Char('\'');
    }
    ui->MMSysV->setPlainText(condition);
    ui->MMSysV->moveCursor(QTextCursor::End);
}

// Inserting at the cursor lets a connective or parenthesis go anywhere in the condition; the
// cursor then moves to the end for the next item.
void TMainForm::insertConnective(const QString& text) {
    ui->MMSysV->textCursor().insertText(text);
    ui->MMSysV->moveCursor(QTextCursor::End);
}

// Returns the list to the SQL saved in ListSql when the query started, with write access again.
void TMainForm::restoreList() {
    store::Query& list = m_dm.Qryhvel;
    list.close();
    list.setAccess(store::Database::Access::ReadWrite);
    list.setSql(ListSql.toStdString());
    list.open();
}

// ListSql is saved before any check so that every path that gives up can restore the list. In the
// parenthesis loop, "a)(" fails because the first ')' comes before the first '('. "(a)(b" passes:
// after "(a)" the rest "(b" has no ')'.
void TMainForm::SpeedButton16Click() {
    store::Query& list = m_dm.Qryhvel;
    ListSql = QString::fromStdString(list.sql());

    // Only the order of the parentheses is checked, not their count.
    QString rest = ui->MMSysV->toPlainText();
    while (rest.contains(QLatin1Char('(')) && rest.contains(QLatin1Char(')'))) {
        const qsizetype close = rest.indexOf(QLatin1Char(')'));
        if (close < rest.indexOf(QLatin1Char('('))) {
            widgets::ShowWarning(QStringLiteral("您的查询语句含有不正确的的“（”“）”,请修改！"));
            // The list has not been touched yet, so it is left as it is, and the abort goes to the
            // caller outside the try.
            throw SilentAbort();
        }
        rest = rest.mid(close + 1);
    }

    auto& dialogs = widgets::Dialogs::instance();
    try {
        if (ui->MMSysV->toPlainText().isEmpty()) {
            dialogs.message(this, widgets::Icon::Information, QStringLiteral("信息"),
                            QStringLiteral("没有条件无法查询!"), widgets::Ok, widgets::Ok);
            restoreList();
            return;
        }
        // The type is the type combo's index plus one, so the first entry searches item_cglb '1'.
        // The year's first four characters must begin item_4.
        const QString type = QString::number(ui->ComboBox1->currentIndex() + 1);
        const QString year = QuoteSqlText(ui->cbYear->currentText().left(4));
        // The user's condition sits in its own parentheses, so an "or" in it cannot escape the
        // type and year restriction.
        const QStringList lines = {
            QStringLiteral("select * from hvel"), QStringLiteral(" where  ("),
            ui->MMSysV->toPlainText().trimmed(),
            QStringLiteral(" ) and (item_cglb='%1' and item_4 like '%2%')").arg(type, year)};
        list.close();
        // The condition is the user's own SQL: it may select rows, never change them.
        list.setAccess(store::Database::Access::ReadOnly);
        list.setSql(lines.join(QLatin1Char('\n')).toStdString());
        // Write access comes back before a failed open is passed on, and the handler below then
        // reports it and restores the list.
        try {
            list.open();
        } catch (...) {
            list.setAccess(store::Database::Access::ReadWrite);
            throw;
        }
        list.setAccess(store::Database::Access::ReadWrite);
        RenumberList();
        if (list.recordCount() == 0) {
            dialogs.message(this, widgets::Icon::Information, QStringLiteral("信息"),
                            QStringLiteral("没找到符合条件的条目,请再输入合适语句!"), widgets::Ok,
                            widgets::Ok);
            restoreList();
        }
    } catch (const SilentAbort&) {
        throw;
    } catch (const std::exception& e) {
        // An engine error means the condition itself was rejected. Any other error asks the user
        // to choose the condition again, and both restore the previous list.
        const bool engine = dynamic_cast<const store::EngineError*>(&e) != nullptr;
        dialogs.message(this, widgets::Icon::Question, QStringLiteral("请注意！"),
                        engine ? QStringLiteral("条件输入有误，请检查")
                               : QStringLiteral("请检查查询输入框,重新选择条件"),
                        widgets::Ok, widgets::Ok);
        restoreList();
    }
}

// Both picker targets write into the value edit: byte 0 for the "ztflh" tree and byte 1 for the
// "xkfl" tree.
void TMainForm::registerQueryTargets() {
    m_windows.picker.registerTarget(TreeTargetQuery, 0, ui->Edit2, QStringLiteral("ztflh"));
    m_windows.picker.registerTarget(TreeTargetQuery, 1, ui->Edit2, QStringLiteral("xkfl"));
}

// Clears both target bytes, then sets the one given, so the picker serves exactly one target. byte
// must be 0 or 1.
void TMainForm::showQueryPicker(int byte) {
    TreeTargetQuery.fill(0);
    TreeTargetQuery[static_cast<size_t>(byte)] = 1;
    m_windows.picker.showFor(TreeTargetQuery);
}

void TMainForm::ComboBox5DropDown() {
    showQueryPicker(0);
}

void TMainForm::ComboBox6DropDown() {
    showQueryPicker(1);
}
