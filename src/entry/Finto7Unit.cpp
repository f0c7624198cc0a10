/*
 * Connects the committee member dialog's seven controls to the member table's columns. The
 * position list is the fixed three-entry list below, not a code list, and its load, value and
 * comparison are written out here. The other code lists come from the code table on each showing.
 * Storing, checking and the exit follow RowDialog unchanged.
 */
#include "Finto7Unit.h"

#include <QStringList>

#include "CodeLists.h"
#include "UnitDM.h"
#include "ui_Finto7Unit.h"

TFinto7* Finto7 = nullptr;

namespace {

// The order matters: clearForAdd selects index 1, the second entry.
const QStringList kPositions = {QStringLiteral("主任委员"), QStringLiteral("副主任委员"),
                                QStringLiteral("委员")};

}  // namespace

TFinto7::TFinto7(TDM& dm, QWidget* parent)
    : RowDialog(dm, QStringLiteral("评价委员会名单"), dm.Tbljdwyhmd, "ITEM_190", parent),
      ui(std::make_unique<Ui::TFinto7>()) {
    ui->setupUi(this);
    setUpFrame(ui->Button1, ui->Button2);

    // The position is stored as its full text; a text the list lacks is kept as it is.
    RowField position("ITEM_191");
    QComboBox* positions = ui->cbwy_191;
    // An empty stored text finds no entry and gives index -1, so nothing is selected. A non-empty
    // unknown text, such as a title typed in another program, is appended so that saving again
    // writes it back unchanged.
    position.load = [positions](const store::Value& stored) {
        const QString text = QString::fromStdString(stored.asText());
        int index = positions->findText(text);
        if (index < 0 && !text.isEmpty()) {
            positions->addItem(text);
            index = positions->count() - 1;
        }
        positions->setCurrentIndex(index);
    };
    // The whole current text is stored, cut to the column's byte width, not a code prefix as
    // codeField would store.
    position.value = [this, positions] { return fitted(positions->currentText(), "ITEM_191"); };
    // Compares the exact text, so an appended unknown position counts as unchanged as long as it
    // stays selected.
    position.unchanged = [positions](const store::Value& stored) {
        return positions->currentText() == QString::fromStdString(stored.asText());
    };

    setFields({
        position,
        textField(ui->Edtwy_192, "ITEM_192"),
        codeField(ui->cbwy_193, "ITEM_193"),
        textField(ui->edtwy_195, "ITEM_195"),
        textField(ui->edtwy_196, "ITEM_196"),
        textField(ui->edtwy_197, "ITEM_197"),
        codeField(ui->cbwy_198, "ITEM_198"),
    });
    setMainEdits({ui->Edtwy_192, ui->edtwy_195, ui->edtwy_196, ui->edtwy_197});
}

TFinto7::~TFinto7() = default;

void TFinto7::fillLists() {
    // Cleared first so that positions appended by an earlier load do not build up across showings.
    ui->cbwy_191->clear();
    ui->cbwy_191->addItems(kPositions);
    widgets::FillCodeList(dm().Tblzdxx, QStringLiteral("item_181"), ui->cbwy_193, true);
    widgets::FillCodeList(dm().Tblzdxx, QStringLiteral("item_198"), ui->cbwy_198, false);
}

void TFinto7::clearForAdd() {
    RowDialog::clearForAdd();
    ui->cbwy_191->setCurrentIndex(1);
    ui->cbwy_193->setCurrentIndex(0);
    // Index 1 is the second option of the item_198 list, not its first.
    ui->cbwy_198->setCurrentIndex(1);
}
