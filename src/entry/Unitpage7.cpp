/*
 * Shows the record's evaluation committee from dm's Tbljdwyhmd under section "07", numbered by
 * ITEM_190. Members are added and edited through the TFinto7 dialog that rowDialog returns.
 * Closing runs the base list's close and only then calls LockUntilComplete.
 */
#include "Unitpage7.h"

#include "Finto7Unit.h"
#include "UnitDM.h"
#include "ui_Unitpage7.h"

TFpage7* Fpage7 = nullptr;

TFpage7::TFpage7(TDM& dm, widgets::MainWindowOperations& mainWindow, const HelpWindows& help,
                 TFinto7& dialog, QWidget* parent)
    : ListPage(dm, mainWindow, QStringLiteral("评价委员会名单"), QStringLiteral("07"),
               dm.Tbljdwyhmd, "ITEM_190", parent),
      m_dialog(dialog),
      ui(std::make_unique<Ui::TFpage7>()) {
    ui->setupUi(this);
    setUpFrame(ui->DBGrid3,
               {widgets::listColumn(QStringLiteral("ITEM_190"), QStringLiteral("序号"), 40),
                widgets::listColumn(QStringLiteral("ITEM_191"), QStringLiteral("鉴定会职务"), 90),
                widgets::listColumn(QStringLiteral("ITEM_192"), QStringLiteral("姓名"), 80),
                widgets::listColumn(QStringLiteral("V_193"), QStringLiteral("性别"), 40),
                widgets::listColumn(QStringLiteral("ITEM_195"), QStringLiteral("工作单位"), 200),
                widgets::listColumn(QStringLiteral("ITEM_196"), QStringLiteral("所学专业"), 110),
                widgets::listColumn(QStringLiteral("ITEM_197"), QStringLiteral("从事专业"), 110),
                widgets::listColumn(QStringLiteral("V_198"), QStringLiteral("职称"), 70)},
               {ui->Button2, ui->btnSave01, ui->Button1, ui->quit01});
    setUpHelp(ui->Button3, help);
}

TFpage7::~TFpage7() = default;

// The base gets the dialog passed to the constructor, which must outlive the page.
RowDialog& TFpage7::rowDialog() const {
    return m_dialog;
}

void TFpage7::FormClose() {
    // The base close runs first, so LockUntilComplete sees the list as ListPage leaves it.
    ListPage::FormClose();
    mainWindow().LockUntilComplete();
}
