/*
 * Builds the co-completing units list over dm's TblCgwcdw. The ListPage base gets the title, the
 * section code "05" and ITEM_176, the column shown as 序号. The constructor only lays out the grid,
 * its four list buttons and the help button. Rows are added and changed through the TFinto5 dialog
 * that rowDialog hands to the base.
 */
#include "Unitpage5.h"

#include "Finto5Unit.h"
#include "UnitDM.h"
#include "ui_Unitpage5.h"

TFpage5* Fpage5 = nullptr;

TFpage5::TFpage5(TDM& dm, widgets::MainWindowOperations& mainWindow, const HelpWindows& help,
                 TFinto5& dialog, QWidget* parent)
    : ListPage(dm, mainWindow, QStringLiteral("合作完成单位情况"), QStringLiteral("05"),
               dm.TblCgwcdw, "ITEM_176", parent),
      m_dialog(dialog),
      ui(std::make_unique<Ui::TFpage5>()) {
    ui->setupUi(this);
    setUpFrame(
        ui->DBGrid2,
        {widgets::listColumn(QStringLiteral("ITEM_176"), QStringLiteral("序号"), 40),
         widgets::listColumn(QStringLiteral("ITEM_170"), QStringLiteral("单位名称"), 220),
         widgets::listColumn(QStringLiteral("ITEM_171"), QStringLiteral("详细通讯地址"), 260),
         widgets::listColumn(QStringLiteral("ITEM_172"), QStringLiteral("邮政编码"), 70),
         widgets::listColumn(QStringLiteral("ITEM_173"), QStringLiteral("联系人"), 90)},
        {ui->Button2, ui->btnSave01, ui->Button1, ui->quit01});
    setUpHelp(ui->Button3, help);
}

TFpage5::~TFpage5() = default;

// The base gets the dialog reference passed to the constructor, so that dialog must outlive the
// page.
RowDialog& TFpage5::rowDialog() const {
    return m_dialog;
}
