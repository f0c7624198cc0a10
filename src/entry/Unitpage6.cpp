/*
 * Lists the current record's patents from dm's tblzlqk and keeps the record's two patent counts in
 * step with them. PatentCounts tallies status codes. CountPatents reads the table by row index.
 * StorePatentCounts writes the tallies into ITEM_51_2 and ITEM_51_3 of Qryhvel when a row goes.
 * FormClose renumbers the rows, counts them in the same pass and emits the totals.
 */
#include "Unitpage6.h"

#include "Dataset.h"
#include "Finto6Unit.h"
#include "RecordRows.h"
#include "UnitDM.h"
#include "ui_Unitpage6.h"

TFpage6* Fpage6 = nullptr;

void PatentCounts::add(const store::Value& status) {
    const std::string code = status.asText();
    // The status is compared as text. For example, statuses 1, 2, 2 and 3 give applied 1 and
    // granted 2, and the 3 is dropped.
    if (code == "1") {
        ++applied;
    } else if (code == "2") {
        ++granted;
    }
}

TFpage6::TFpage6(TDM& dm, widgets::MainWindowOperations& mainWindow, const HelpWindows& help,
                 TFinto6& dialog, QWidget* parent)
    : ListPage(dm, mainWindow, QStringLiteral("专利情况"), QString(), dm.tblzlqk, "ITEM_NO",
               parent),
      m_dialog(dialog),
      ui(std::make_unique<Ui::TFpage6>()) {
    ui->setupUi(this);
    // Builds each column itself: the field names are taken as Latin-1 and the titles as UTF-8,
    // matching the literals below.
    auto column = [](const char* field, const char* title, int width) {
        widgets::GridColumn shown;
        shown.field = QString::fromLatin1(field);
        shown.title = QString::fromUtf8(title);
        shown.width = width;
        return shown;
    };
    setUpFrame(ui->DBGrid5,
               {column("ITEM_NO", "序号", 40), column("V_st", "专利状况", 80),
                column("V_ty", "专利类型", 100), column("PATENT_NO", "专利号", 120),
                column("PATENT_NAM", "专利名称", 300),
                // The raw codes, under Chinese titles like every other column.
                column("PATENT_ST", "状况代码", 70), column("PATENT_TY", "类型代码", 70)},
               {ui->Button2, ui->btnSave01, ui->Button1, ui->quit01});
    setUpHelp(ui->Button3, help);
}

TFpage6::~TFpage6() = default;

RowDialog& TFpage6::rowDialog() const {
    return m_dialog;
}

PatentCounts TFpage6::CountPatents(store::Table& patents) {
    PatentCounts counts;
    // Reads through valueAt by index, so the table's cursor stays where it is. The field index is
    // looked up again for each row.
    for (int row = 0; row < patents.recordCount(); ++row) {
        counts.add(patents.valueAt(row, patents.fieldIndex("PATENT_ST")));
    }
    return counts;
}

void TFpage6::StorePatentCounts(TDM& dm) {
    store::Query& record = dm.Qryhvel;
    // With no current record there is nothing to write into, so the counts are not even computed.
    if (record.recordCount() == 0) {
        return;
    }
    const PatentCounts counts = CountPatents(dm.tblzlqk);
    record.edit();
    // The counts are converted to double to become store::Values.
    record.field("ITEM_51_2").set(store::Value(static_cast<double>(counts.applied)));
    record.field("ITEM_51_3").set(store::Value(static_cast<double>(counts.granted)));
    record.post();
}

void TFpage6::rereadAlongside() {
    rereadRows(dm().Qryhvel);
}

void TFpage6::FormClose() {
    PatentCounts counts;
    // renumber visits each row, and the lambda tallies that row's status in the same pass.
    renumber([&counts](store::Dataset& row) { counts.add(row.field("PATENT_ST").value()); });
    // The cursor is put back on the first row before the counts are handed on.
    rows().first();
    emit patentsCounted(counts.applied, counts.granted);
    mainWindow().LockUntilComplete();
}
