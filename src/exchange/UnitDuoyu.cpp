/*
 * Runs the duplicate-records dialog over dm.Query2. The grid lists the query's rows, and 删除
 * removes the current record together with its child rows inside one RowsUnit. Every way of
 * leaving (删除, 退出, the close box, Esc) goes through FormCloseQuery, which keeps the window open
 * while two or more rows remain.
 */
#include "UnitDuoyu.h"

#include <QCloseEvent>

#include "Database.h"
#include "Dataset.h"
#include "Dialogs.h"
#include "ImportMerge.h"
#include "RecordGrid.h"
#include "RowsUnit.h"
#include "UnitDM.h"
#include "ui_UnitDuoyu.h"

TFormDuoyu* FormDuoyu = nullptr;

TFormDuoyu::TFormDuoyu(TDM& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm), ui(std::make_unique<Ui::TFormDuoyu>()) {
    ui->setupUi(this);
    showRecordNames(*ui->DBGrid1, m_model, 280, 200);
    m_model.setDataset(&m_dm.Query2);
    connect(ui->Button1, &QPushButton::clicked, this, &TFormDuoyu::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TFormDuoyu::Button2Click);
}

TFormDuoyu::~TFormDuoyu() {
    m_model.setDataset(nullptr);
}

int TFormDuoyu::showDialog() {
    return widgets::Dialogs::instance().exec(*this);
}

bool TFormDuoyu::FormCloseQuery() {
    store::Query& rows = m_dm.Query2;
    // An inactive query counts as nothing left, so the window may close.
    if (rows.active() && rows.recordCount() >= 2) {
        widgets::Dialogs::instance().message(
            this, widgets::Icon::Information, QStringLiteral("提示信息"),
            QStringLiteral("还有重复信息，请删除。"), widgets::Ok, widgets::Ok);
        return false;
    }
    return true;
}

void TFormDuoyu::Button1Click() {
    store::Query& rows = m_dm.Query2;
    // Deletion is only allowed while more than one row remains, so the last copy of a name cannot
    // be removed here.
    if (rows.active() && rows.recordCount() > 1) {
        // The record goes with its child rows, or not at all.
        RowsUnit(rows.database()).touching(rows).run([&rows] {
            exchange::DeleteRecordChildren(
                rows.database(), QString::fromStdString(rows.field("ITEM_4").asText()).trimmed(),
                QString::fromStdString(rows.field("ITEM_DQDM").asText()).trimmed());
            rows.deleteRecord();
        });
    }
    if (FormCloseQuery()) {
        done(QDialog::Accepted);
    }
}

void TFormDuoyu::Button2Click() {
    if (FormCloseQuery()) {
        done(QDialog::Accepted);
    }
}

// The close box never closes the window directly. Button2Click does, through done(Accepted), so a
// window closed with no duplicates left reports Accepted just like 退出.
void TFormDuoyu::closeEvent(QCloseEvent* event) {
    event->ignore();
    Button2Click();
}

void TFormDuoyu::reject() {
    Button2Click();
}
