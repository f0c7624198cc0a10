/*
 * Adds or edits one discipline leader, a row of Tblexpert, through the shared RowDialog frame. The
 * birth month is stored as one text, "year.month", but edited in two boxes: load splits it and
 * value joins it again. Each edit box warns as soon as it is left, without clearing or blocking
 * the input. checkRow refuses an empty name or sex, or a bad year or month, when the row is saved.
 */
#include "Finto11Unit.h"

#include <QComboBox>
#include <QLineEdit>
#include <optional>

#include "CodeLists.h"
#include "Dataset.h"
#include "Dialogs.h"
#include "GbkLimit.h"
#include "Product.h"
#include "SilentAbort.h"
#include "UnitDM.h"
#include "Unitpage4a.h"
#include "ValueText.h"
#include "Warnings.h"
#include "ui_Finto11Unit.h"

using widgets::valueText;

TFinto11* Finto11 = nullptr;

namespace {

// Removes trailing whitespace only, so that a stored value padded with spaces still compares equal
// to the text typed in the boxes.
QString rightTrimmed(QString text) {
    while (!text.isEmpty() && text.back().isSpace()) {
        text.chop(1);
    }
    return text;
}

// A year is exactly four digits.
std::optional<int> yearOf(const QLineEdit* edit) {
    const QString typed = edit->text().trimmed();
    // After trimming, exactly four characters are required, all of them digits: "1985" passes,
    // while "985" and "19a5" give nullopt.
    bool ok = typed.size() == 4;
    for (const QChar c : typed) {
        ok = ok && c.isDigit();
    }
    return ok ? std::optional<int>(typed.toInt()) : std::nullopt;
}

std::optional<int> monthOf(const QLineEdit* edit) {
    bool ok = false;
    // Any integer text passes here, so " 7 " gives 7 and an empty box gives nullopt. The range is
    // checked by validMonth.
    const int month = edit->text().trimmed().toInt(&ok);
    return ok ? std::optional<int>(month) : std::nullopt;
}

bool validYear(std::optional<int> year) {
    // Both bounds are inclusive, so 1900 and 2050 are accepted.
    return year && *year >= 1900 && *year <= 2050;
}

bool validMonth(std::optional<int> month) {
    return month && *month > 0 && *month <= 12;
}

}  // namespace

TFinto11::TFinto11(TDM& dm, QWidget* parent)
    : RowDialog(dm, QStringLiteral("学科带头人名单"), dm.Tblexpert, "item_187", parent),
      ui(std::make_unique<Ui::TFinto11>()) {
    ui->setupUi(this);
    setUpFrame(ui->Button1, ui->Button2);
    // The year box takes digits only, up to 4, and the month box up to 2.
    widgets::digitsOnly(ui->Edt_both_1, 4);
    widgets::digitsOnly(ui->edt_both_2, 2);
    connect(ui->Edt_both_1, &QLineEdit::editingFinished, this, &TFinto11::Edt_both_1Exit);
    connect(ui->edt_both_2, &QLineEdit::editingFinished, this, &TFinto11::edt_both_2Exit);

    // A new leader's name is stored trimmed, an edited one as typed.
    RowField name = textField(ui->edtry_180, "item_180");
    name.value = [this] {
        const QString typed = ui->edtry_180->text();
        // The value is passed through fitted for the item_180 column before it is stored.
        return fitted(isAdding() ? typed.trimmed() : typed, "item_180");
    };

    RowField birth("item_182");
    birth.load = [this](const store::Value& stored) {
        const QString month = valueText(stored);
        // A stored "1985.07" loads as year "1985" and month "07": the month is the two characters
        // after the separator at index 4.
        ui->Edt_both_1->setText(month.left(4));
        ui->edt_both_2->setText(month.mid(5, 2));
    };
    auto birthText = [this] {
        return ui->Edt_both_1->text().trimmed() + QLatin1Char('.') +
               ui->edt_both_2->text().trimmed();
    };
    birth.value = [this, birthText] { return fitted(birthText(), "item_182"); };
    birth.unchanged = [birthText](const store::Value& stored) {
        // Counts as unchanged when the joined text equals the stored text without its trailing
        // spaces.
        return birthText() == rightTrimmed(valueText(stored));
    };

    setFields({
        textField(ui->edtry_186, "item_186"),
        name,
        codeField(ui->cbry_181, "item_181"),
        birth,
        codeField(ui->cbry_124_1, "item_124_1"),
    });
    setMainEdits({ui->edtry_180, ui->edtry_186});
}

TFinto11::~TFinto11() = default;

void TFinto11::fillLists() {
    widgets::FillCodeList(dm().Tblzdxx, QStringLiteral("item_181"), ui->cbry_181, true);
    widgets::FillCodeList(dm().Tblzdxx, QStringLiteral("item_124_1"), ui->cbry_124_1, true);
}

void TFinto11::clearForAdd() {
    clearForNext();
    // Index 0 selects the first sex in the list, and -1 leaves the research field empty.
    ui->cbry_181->setCurrentIndex(0);
    ui->cbry_124_1->setCurrentIndex(-1);
}

void TFinto11::clearForNext() {
    // Each leader's birth month is typed for that leader, never taken over from another.
    RowDialog::clearForNext();
    ui->Edt_both_1->clear();
    ui->edt_both_2->clear();
}

void TFinto11::checkRow() {
    // The checks run in this order: name, sex, year, month.
    if (ui->edtry_180->text().trimmed().isEmpty()) {
        widgets::ShowWarningAndAbort(QStringLiteral("姓名不能为空！"));
    }
    if (ui->cbry_181->currentText().trimmed().isEmpty()) {
        widgets::ShowWarningAndAbort(QStringLiteral("性别不能为空！"));
    }
    // A year or month that is not a number is refused like one out of range.
    if (!validYear(yearOf(ui->Edt_both_1))) {
        widgets::ShowWarningAndAbort(QStringLiteral("年份不合法！"));
    }
    if (!validMonth(monthOf(ui->edt_both_2))) {
        widgets::ShowWarningAndAbort(QStringLiteral("月份不合法"));
    }
}

void TFinto11::setNewRowKeys(store::Dataset& row) {
    // Every new leader gets the registering unit's code, from registeringunit::kUnitCode.
    row.field("unitcode").set(store::Value(registeringunit::kUnitCode));
}

void TFinto11::Edt_both_1Exit() {
    // An empty year is not pointed out here; checkRow still refuses it on save.
    if (!ui->Edt_both_1->text().trimmed().isEmpty() && !validYear(yearOf(ui->Edt_both_1))) {
        widgets::Dialogs::instance().message(this, widgets::Icon::None, product::applicationTitle(),
                                             QStringLiteral("非法年份"), widgets::Ok, widgets::Ok);
    }
}

void TFinto11::edt_both_2Exit() {
    const auto month = monthOf(ui->edt_both_2);
    // Text that is not a number is left as it is, with no warning and no padding.
    if (!month) {
        return;
    }
    const QString typed = ui->edt_both_2->text().trimmed();
    // Pads one digit with a zero: "7" becomes "07". "0" also becomes "00", and is then warned
    // about as out of range.
    if (typed.size() < 2 && *month < 10) {
        ui->edt_both_2->setText(QLatin1Char('0') + typed);
    }
    if (!validMonth(month)) {
        widgets::Dialogs::instance().message(this, widgets::Icon::None, product::applicationTitle(),
                                             QStringLiteral("不是合法时间!"), widgets::Ok,
                                             widgets::Ok);
    }
}
