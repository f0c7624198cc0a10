/*
 * The quick-add dialog for completing persons. It shows the known persons from TblwcrNew in a
 * read-only grid with name and workplace columns, and copies the selected ones into the current
 * record's persons in TblCgwcr. Copied rows carry the record's ITEM_4 and ITEM_DQDM keys. Both
 * adding a batch and rebuilding the known list run inside a RowsUnit, so each batch is written
 * whole or not at all.
 */
#include "CgwcrManage.h"

#include <QItemSelectionModel>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Database.h"
#include "Dataset.h"
#include "Dialogs.h"
#include "ListPage.h"
#include "RecordRows.h"
#include "RowsUnit.h"
#include "SqlText.h"
#include "UnitDM.h"
#include "Warnings.h"
#include "ui_CgwcrManage.h"

// Stays null until start-up creates the dialog.
TFormWcr* FormWcr = nullptr;

namespace {

// The columns a new known person takes from a record's person.
const char* const kPersonColumns[] = {"ITEM_180", "ITEM_181", "ITEM_182", "ITEM_183",
                                      "ITEM_184", "ITEM_185", "ITEM_186", "ITEM_188"};

}  // namespace

TFormWcr::TFormWcr(TDM& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm), ui(std::make_unique<Ui::TFormWcr>()) {
    ui->setupUi(this);
    m_model.setColumns(
        {widgets::listColumn(QStringLiteral("item_180"), QStringLiteral("名称"), 120),
         widgets::listColumn(QStringLiteral("item_185"), QStringLiteral("工作单位"), 380)},
        widgets::DatasetModel::OtherFields::Hidden);
    // The model shows the known persons table itself, so any change to that table's filter or
    // cursor shows in the grid.
    m_model.setDataset(&m_dm.TblwcrNew);
    ui->DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    widgets::showDataset(*ui->DBGrid1, m_model);
    // Keeps the label's count of chosen rows in step with every change of selection.
    connect(ui->DBGrid1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFormWcr::showSelectedCount);
    connect(ui->BitBtn1, &QAbstractButton::clicked, this, &TFormWcr::BitBtn1Click);
    connect(ui->BitBtn5, &QAbstractButton::clicked, this, &TFormWcr::BitBtn5Click);
    connect(ui->Button1, &QAbstractButton::clicked, this, &TFormWcr::Button1Click);
}

TFormWcr::~TFormWcr() {
    // Detaches the model from the table before the dialog goes away.
    m_model.setDataset(nullptr);
}

QString TFormWcr::selectedCountText() const {
    // With three selected rows, this gives "选择了3记录！".
    return QStringLiteral("选择了") +
           QString::number(ui->DBGrid1->selectionModel()->selectedRows().size()) +
           QStringLiteral("记录！");
}

void TFormWcr::showSelectedCount() {
    ui->Label1->setText(selectedCountText());
}

int TFormWcr::showDialog() {
    // The table is reopened before each showing, so the grid lists the current known persons.
    FormShow();
    return widgets::Dialogs::instance().exec(*this);
}

void TFormWcr::FormShow() {
    store::Table& known = m_dm.TblwcrNew;
    known.close();
    // Closing and reopening with an empty filter clears whatever filter was set before.
    known.setFilter({});
    known.open();
    // The grid's cursor row is not a choice: nothing is chosen until the user picks.
    ui->DBGrid1->clearSelection();
    ui->Label1->setText(QStringLiteral("请选择记录(按住ctrl键进行多条选择)"));
}

void TFormWcr::BitBtn1Click() {
    showSelectedCount();
    std::vector<int> chosen;
    for (const QModelIndex& index : ui->DBGrid1->selectionModel()->selectedRows()) {
        chosen.push_back(index.row());
    }
    // Sorting makes the persons get appended in grid order, whatever order the user clicked them
    // in.
    std::sort(chosen.begin(), chosen.end());
    store::Table& known = m_dm.TblwcrNew;
    // With nothing selected, the user is asked whether to take every row. A "No" returns before
    // anything is written.
    const bool all = chosen.empty();
    if (all) {
        const int answer = widgets::Dialogs::instance().message(
            this, widgets::Icon::Information, QStringLiteral("提示信息"),
            QStringLiteral("请选择您要导出的项目，是否全部选择？"), widgets::Yes | widgets::No,
            widgets::Yes);
        if (answer != widgets::Yes) {
            return;
        }
        ui->DBGrid1->selectAll();
        ui->Label1->setText(QStringLiteral("正在载入，请等待！"));
        for (int row = 0; row < known.recordCount(); ++row) {
            chosen.push_back(row);
        }
    }

    // Every chosen person is added and the list renumbered, or nothing is. A name the record
    // already lists, or one chosen twice, is added once.
    store::Table& persons = m_dm.TblCgwcr;
    store::Query& record = m_dm.Qryhvel;
    // Names already on the record go into the set first, so a chosen name that is already listed
    // fails insert. Example: the record lists A and the user chooses A, B and B; only B is added,
    // and two are counted as skipped.
    std::set<QString> listed;
    for (int row = 0; row < persons.recordCount(); ++row) {
        listed.insert(recordrows::personName(persons, row));
    }
    int skipped = 0;
    RowsUnit(persons.database()).touching(persons).run([&] {
        for (const int row : chosen) {
            if (!listed.insert(recordrows::personName(known, row)).second) {
                ++skipped;
                continue;
            }
            persons.append();
            recordrows::copyRowByName(known, row, persons);
            // Copying the record's two keys ties the new row to the current record, the same keys
            // used to filter a record's rows.
            persons.field("ITEM_4").set(record.field("ITEM_4").value());
            persons.field("ITEM_DQDM").set(record.field("ITEM_DQDM").value());
            persons.post();
            if (all) {
                // Repaints the "please wait" label during a long add of every row.
                ui->Label1->repaint();
            }
        }
        // Renumbering happens once, after all appends, and inside the same unit, so a failure also
        // undoes the numbering.
        renumberRows(persons, "ITEM_187");
    });
    if (all) {
        showSelectedCount();
    }
    if (skipped > 0) {
        widgets::Dialogs::instance().message(
            this, widgets::Icon::Information, QStringLiteral("提示信息"),
            QStringLiteral("有%1人已在本项目的成果完成人员名单中，未重复添加。").arg(skipped),
            widgets::Ok, widgets::Ok);
    }
    // The dialog closes as accepted even when every chosen person was skipped.
    done(QDialog::Accepted);
}

void TFormWcr::BitBtn5Click() {
    done(QDialog::Accepted);
}

void TFormWcr::Button1Click() {
    store::Table& known = m_dm.TblwcrNew;
    if (known.recordCount() == 0) {
        return;
    }
    // The number is read before asking, while the cursor is still on the row being deleted.
    const store::Value number = known.field("ITEM_187").value();
    if (!widgets::ConfirmDeletion(this)) {
        return;
    }
    known.deleteRecord();
    known.locate("ITEM_187", number);
}

void TFormWcr::BuildeWcrTable() {
    store::Table& known = m_dm.TblwcrNew;
    store::Table& persons = m_dm.TableWcrTemp;
    known.close();
    known.setFilter({});
    known.open();
    persons.close();
    persons.setFilter({});
    persons.open();
    // A rollback also closes the source table, which the line after the unit would otherwise
    // close.
    RowsUnit(known.database()).touching(known).onRollback([&persons] { persons.close(); }).run([&] {
        // The known list is emptied by always deleting the first row until none is left.
        while (known.recordCount() > 0) {
            known.first();
            known.deleteRecord();
        }
        std::set<std::string> names;
        for (persons.first(); !persons.eof(); persons.next()) {
            // The first row with a given ITEM_180 text wins. Later rows with exactly the same text
            // are skipped; names that differ only in spaces count as different.
            if (!names.insert(persons.field("ITEM_180").asText()).second) {
                continue;
            }
            known.append();
            for (const char* column : kPersonColumns) {
                // Only the eight kPersonColumns are copied; other columns of the new row get no
                // value here.
                known.field(column).set(persons.field(column).value());
            }
            known.post();
        }
    });
    persons.close();
}
