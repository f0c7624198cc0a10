/*
 * Fills combo boxes from datasets and finds their items again by code. Option lists filter the
 * option table on zddm and list xxdm and xxmc as "code  text". Pair lists read two named fields as
 * "code  (name)". Every filler clears the combo first and ends with nothing selected.
 * SelectCodeItem finds the code part by the same two-blank separator that the fillers write, so
 * the separator and the item formats must change together. ShowClassCode looks its row up through
 * CodeTableRows instead of setting a filter here.
 */
#include "CodeLists.h"

#include <QComboBox>
#include <QLineEdit>

#include "CodeLookups.h"
#include "Dataset.h"
#include "SqlText.h"
#include "ValueText.h"

namespace widgets {

namespace {

// A single blank rather than an empty text, so that SelectCodeItem can tell this item apart and
// skip it.
const QString kBlankItem = QStringLiteral(" ");
// Only the first occurrence counts when splitting, so a code that itself held two blanks would be
// cut at them.
const QString kCodeSeparator = QStringLiteral("  ");

// A list filled in code has no item selected until one is chosen (Qt selects the first item
// added by itself).
void finishList(QComboBox* combo, bool keepWithoutBlank) {
    if (!keepWithoutBlank) {
        combo->addItem(kBlankItem);
    }
    // Index -1 undoes Qt's automatic selection of the first item: after "01  甲", "02  乙", " " the
    // combo shows empty until the user chooses.
    combo->setCurrentIndex(-1);
}

void fillCodes(store::Dataset& table, const QString& fieldCode, QComboBox* combo,
               bool keepWithoutBlank, bool legacyKept) {
    // The filter stays set on the dataset after return; FillPairList clears it again.
    table.setFilter((QStringLiteral("zddm ='") + QuoteFilterText(fieldCode) + QStringLiteral("'"))
                        .toStdString());
    table.open();
    combo->clear();
    for (table.first(); !table.eof(); table.next()) {
        const QString code = fieldText(table, "xxdm");
        const QString name = fieldText(table, "xxmc");
        // Rows with an empty code or name are always dropped. Names starting "**" are dropped only
        // when legacyKept is false.
        if (code.isEmpty() || name.isEmpty() ||
            (!legacyKept && name.startsWith(QStringLiteral("**")))) {
            continue;
        }
        combo->addItem(code + kCodeSeparator + name);
    }
    finishList(combo, keepWithoutBlank);
}

}  // namespace

void FillCodeList(store::Dataset& table, const QString& fieldCode, QComboBox* combo,
                  bool keepWithoutBlank) {
    fillCodes(table, fieldCode, combo, keepWithoutBlank, false);
}

void FillCodeListAll(store::Dataset& table, const QString& fieldCode, QComboBox* combo,
                     bool keepWithoutBlank) {
    fillCodes(table, fieldCode, combo, keepWithoutBlank, true);
}

void FillPairList(store::Dataset& table, QComboBox* combo, const QString& codeField,
                  const QString& nameField, bool keepWithoutBlank) {
    combo->clear();
    // Clears any filter an earlier call left, such as FillCodeList's zddm filter on the same
    // dataset.
    table.setFilter({});
    table.open();
    const std::string code = codeField.toStdString();
    const std::string name = nameField.toStdString();
    for (table.first(); !table.eof(); table.next()) {
        const store::Field codeValue = table.field(code);
        const store::Field nameValue = table.field(name);
        if (codeValue.isNull() || nameValue.isNull()) {
            continue;
        }
        // The items begin "code  (", so SelectCodeItem finds their code part as well.
        combo->addItem(QString::fromStdString(codeValue.asText()) + QStringLiteral("  (") +
                       QString::fromStdString(nameValue.asText()) + QStringLiteral(")"));
    }
    finishList(combo, keepWithoutBlank);
}

void FillFieldValues(store::Dataset& table, QComboBox* combo, const QString& fieldName) {
    combo->clear();
    // Sets no filter: whatever filter the table already has decides the rows. No blank item is
    // added.
    table.open();
    const std::string name = fieldName.toStdString();
    for (table.first(); !table.eof(); table.next()) {
        const store::Field field = table.field(name);
        if (!field.isNull()) {
            combo->addItem(QString::fromStdString(field.asText()));
        }
    }
    combo->setCurrentIndex(-1);
}

void SelectCodeItem(const QString& code, QComboBox* combo) {
    for (int i = 0; i < combo->count(); ++i) {
        const QString item = combo->itemText(i);
        // Skipping matters: the blank item has no separator, so its code part would be an empty
        // text and would match an empty code.
        if (item == kBlankItem) {
            continue;
        }
        // "07  文学" gives separator 2 and code "07". There is no break, so the last matching item
        // wins.
        const qsizetype separator = item.indexOf(kCodeSeparator);
        const QString itemCode = separator < 0 ? QString() : item.left(separator).trimmed();
        if (itemCode == code) {
            combo->setCurrentIndex(i);
        }
    }
}

void ShowClassCode(store::Table& table, const QString& code, QLineEdit* edit) {
    const std::string wanted = code.toStdString();
    const auto rows = documents::CodeTableRows(table, {{"xxdm", wanted}}, {});
    // Fields 1 and 2 are read, so a row needs at least three fields; anything shorter empties the
    // edit.
    if (!rows.empty() && rows.front().size() >= 3) {
        edit->setText(QString::fromStdString(rows.front()[1]) + kCodeSeparator +
                      QString::fromStdString(rows.front()[2]));
        edit->setCursorPosition(0);  // the code first, however long the name
    } else {
        edit->clear();
    }
}

}  // namespace widgets
