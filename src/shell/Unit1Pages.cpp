// The main window's section buttons and the buttons that create, modify and delete records
// or open the other dialogs.
#include <exception>
#include <functional>

#include "Database.h"
#include "Dataset.h"
#include "Dialogs.h"
#include "PrintUnit.h"
#include "RecordRows.h"
#include "RowsUnit.h"
#include "SilentAbort.h"
#include "Unit1.h"
#include "UnitDM.h"
#include "UnitNew.h"
#include "UnitPage1.h"
#include "Unitin.h"
#include "Unitout.h"
#include "Unitpage2.h"
#include "Unitpage3.h"
#include "Unitpage4.h"
#include "Unitpage4a.h"
#include "Unitpage5.h"
#include "Unitpage7.h"
#include "Unitpage8.h"
#include "Unitpage9.h"
#include "ui_Unit1.h"

namespace {

// What a section button opens.
struct SectionPage {
    const char* page;  // "01".."09"
    QDialog& window;
    // Fills the page from the current record, or filters its rows to the record.
    std::function<void()> fill;
    // FormShow, then the page modally.
    std::function<int()> show;
    // Whether an error while the page is filled or open is reported as a loading error.
    bool reportsLoadErrors = false;
};

// A section page edited from the current record.
template <class Page>
SectionPage recordPage(const char* page, Page& window, store::Query& record,
                       const std::function<void()>& afterLoad = {}) {
    return {page, window,
            [&window, &record, afterLoad] {
                window.loadRecord(record);
                if (afterLoad) {
                    afterLoad();
                }
            },
            [&window] { return window.showPage(); }};
}

// page, with an error while it is filled or open reported as a loading error.
SectionPage reportingLoadErrors(SectionPage page) {
    page.reportsLoadErrors = true;
    return page;
}

// A list page over the current record's rows of a child table.
template <class Page>
SectionPage listPage(const char* page, Page& window, std::function<void()> filter) {
    return {page, window, std::move(filter), [&window] { return window.showPage(); }};
}

}  // namespace

QString TMainForm::currentText(const char* field) const {
    store::Query& list = m_dm.Qryhvel;
    return list.recordCount() > 0 ? QString::fromStdString(list.field(field).asText()) : QString();
}

bool TMainForm::haveCurrentRecord() {
    if (m_dm.Qryhvel.recordCount() == 0) {
        Button6Click();
    }
    return m_dm.Qryhvel.recordCount() > 0;
}

void TMainForm::connectPageHandlers() {
    connect(ui->btn_page01, &QPushButton::clicked, this, &TMainForm::btn_page01Click);
    connect(ui->btn_page02, &QPushButton::clicked, this, &TMainForm::btn_page02Click);
    connect(ui->btn_page03, &QPushButton::clicked, this, &TMainForm::btn_page03Click);
    connect(ui->btn_page04, &QPushButton::clicked, this, &TMainForm::btn_page04Click);
    connect(ui->btn_page05, &QPushButton::clicked, this, &TMainForm::btn_page05Click);
    connect(ui->btn_page07, &QPushButton::clicked, this, &TMainForm::btn_page07Click);
    connect(ui->btn_page08, &QPushButton::clicked, this, &TMainForm::btn_page08Click);
    connect(ui->btn_page09, &QPushButton::clicked, this, &TMainForm::btn_page09Click);
    connect(ui->Button1, &QPushButton::clicked, this, &TMainForm::Button6Click);
    connect(ui->Button5, &QPushButton::clicked, this, &TMainForm::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TMainForm::Button4Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TMainForm::Button2Click);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TMainForm::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TMainForm::BitBtn2Click);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &TMainForm::BitBtn4Click);
}

// ---- section pages ------------------------------------------------------------------------

void TMainForm::openSection(const QString& page) {
    if (!haveCurrentRecord()) {
        return;
    }
    store::Query& record = m_dm.Qryhvel;
    auto filtered = [this](store::Table& rows) {
        return [this, &rows] {
            recordrows::filterToRecord(rows, currentText("ITEM_4"), currentText("ITEM_DQDM"));
        };
    };
    TFpage4& page4 = m_windows.page4;
    const SectionPage sections[] = {
        recordPage("01", m_windows.page1, record),
        reportingLoadErrors(recordPage("02", m_windows.page2, record)),
        recordPage("03", m_windows.page3, record),
        recordPage("04", page4, record, [&page4] { page4.useProfileWhenUnset(); }),
        listPage("05", m_windows.page5, filtered(m_dm.TblCgwcdw)),
        listPage("07", m_windows.page7, filtered(m_dm.Tbljdwyhmd)),
        listPage("08", m_windows.page8, filtered(m_dm.TblCgwcr)),
        recordPage("09", m_windows.page9, record),
    };
    for (const SectionPage& section : sections) {
        if (page != QLatin1String(section.page)) {
            continue;
        }
        auto open = [&] {
            section.fill();
            section.window.setWindowTitle(QStringLiteral("成果名称：") + currentText("ITEM_3"));
            section.show();
        };
        if (!section.reportsLoadErrors) {
            open();
            return;
        }
        try {
            open();
        } catch (const SilentAbort&) {
        } catch (const std::exception& error) {
            TFpage2::ShowLoadError(error);
        }
        return;
    }
}

void TMainForm::btn_page01Click() {
    openSection(QStringLiteral("01"));
}

void TMainForm::btn_page02Click() {
    openSection(QStringLiteral("02"));
}

void TMainForm::btn_page03Click() {
    openSection(QStringLiteral("03"));
}

void TMainForm::btn_page04Click() {
    openSection(QStringLiteral("04"));
}

void TMainForm::btn_page05Click() {
    openSection(QStringLiteral("05"));
}

void TMainForm::btn_page07Click() {
    openSection(QStringLiteral("07"));
}

void TMainForm::btn_page08Click() {
    openSection(QStringLiteral("08"));
}

void TMainForm::btn_page09Click() {
    openSection(QStringLiteral("09"));
}

// ---- the record dialog and deletion -------------------------------------------------------

void TMainForm::Button6Click() {
    m_windows.recordDialog.showNew();
}

void TMainForm::Button3Click() {
    OldKey = currentText("ITEM_4");
    OldName = currentText("ITEM_3");
    if (m_dm.Qryhvel.recordCount() == 0) {
        widgets::Dialogs::instance().message(
            this, widgets::Icon::Question, QStringLiteral("请注意！"),
            QStringLiteral("当前没有可以修改的项目"), widgets::Ok, widgets::Ok);
        return;
    }
    const QString type = currentText("ITEM_CGLB");
    m_windows.recordDialog.showModify(type == QLatin1String("2")   ? 1
                                      : type == QLatin1String("3") ? 2
                                                                   : 0,
                                      OldKey.left(4), currentText("ITEM_120"), OldName,
                                      currentText("ITEM_9"));
}

void TMainForm::Button4Click() {
    store::Query& list = m_dm.Qryhvel;
    if (list.recordCount() == 0) {
        return;
    }
    const int answer = widgets::Dialogs::instance().message(
        this, widgets::Icon::Information, QStringLiteral("提示信息"),
        QStringLiteral("是否删除'") + currentText("ITEM_3") + QStringLiteral("'项目?"),
        widgets::Yes | widgets::No, widgets::Yes);
    if (answer != widgets::Yes) {
        return;
    }
    const QString number = currentText("NO");
    const QString key = currentText("ITEM_4");
    const QString region = currentText("ITEM_DQDM");

    // The record, its child rows and the list's new numbers go together or not at all; after
    // a rollback the child tables and the list read the files again.
    RowsUnit(m_dm.database())
        .onRollback([this] {
            recordrows::reopenChildTables(m_dm);
            QueryRecordList();
        })
        .run([&] {
            for (store::Table* children : recordrows::childTables(m_dm)) {
                recordrows::filterToRecord(*children, key, region);
                while (children->recordCount() > 0) {
                    children->first();
                    children->deleteRecord();
                }
            }
            DeleteRecordRows(list, QStringLiteral("item_4"), key);
            RenumberList();
        });
    // The row that took the deleted one's number becomes current; the marks and the lock
    // then describe that row.
    list.locate("NO", store::Value(number.trimmed().toStdString()));
    MarkIncompletePages();
    LockUntilComplete();
}

// ---- the other dialogs --------------------------------------------------------------------

void TMainForm::Button2Click() {
    // The registering unit is the first row of unit.dbf; an empty table gives an empty page.
    store::Table& unit = m_dm.Tblunit;
    if (!unit.active()) {
        unit.open();
    }
    unit.first();
    m_windows.unitPage.loadRecord(unit);
    m_windows.unitPage.showPage();
}

void TMainForm::BitBtn1Click() {
    // The dialog refreshes this window itself when it closes.
    m_windows.importDialog.showDialog();
}

void TMainForm::BitBtn2Click() {
    m_windows.exportDialog.showDialog();
}

void TMainForm::BitBtn4Click() {
    MarkIncompletePages();
    if (!LockUntilComplete() || m_dm.Qryhvel.recordCount() == 0) {
        return;
    }
    m_dm.FilterChildTables(currentText("ITEM_4").toStdString(),
                           currentText("ITEM_DQDM").toStdString());
    m_windows.printDialog.showDialog();
}
