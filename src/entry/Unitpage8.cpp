/*
 * Lists the persons who completed the record from dm's TblCgwcr under section "08", numbered by
 * ITEM_187. Rows go through the TFinto8 dialog, and "快速添加" opens the TFormWcr list of known
 * persons. Each shown row gets its ITEM_188 flag normalized. The page refuses to be left while the
 * list is empty. Closing calls LockUntilComplete after the base close.
 */
#include "Unitpage8.h"

#include "CgwcrManage.h"
#include "Dataset.h"
#include "Finto8Unit.h"
#include "UnitDM.h"
#include "Warnings.h"
#include "ui_Unitpage8.h"

TFpage8* Fpage8 = nullptr;

TFpage8::TFpage8(TDM& dm, widgets::MainWindowOperations& mainWindow, const HelpWindows& help,
                 TFinto8& dialog, TFormWcr& knownPersons, QWidget* parent)
    : ListPage(dm, mainWindow, QStringLiteral("成果完成人员名单"), QStringLiteral("08"),
               dm.TblCgwcr, "ITEM_187", parent),
      m_dialog(dialog),
      m_knownPersons(knownPersons),
      ui(std::make_unique<Ui::TFpage8>()) {
    ui->setupUi(this);
    // This form's save button is Button3, so help goes on Button4.
    setUpFrame(
        ui->DBGrid4,
        {widgets::listColumn(QStringLiteral("ITEM_187"), QStringLiteral("序号"), 36),
         widgets::listColumn(QStringLiteral("ITEM_180"), QStringLiteral("姓名"), 64),
         widgets::listColumn(QStringLiteral("V_181"), QStringLiteral("性别"), 36),
         widgets::listColumn(QStringLiteral("ITEM_182"), QStringLiteral("出生年月"), 64),
         widgets::listColumn(QStringLiteral("V_183"), QStringLiteral("技术职称"), 64),
         widgets::listColumn(QStringLiteral("V_184"), QStringLiteral("文化程度"), 72),
         widgets::listColumn(QStringLiteral("V_188"), QStringLiteral("是否留学归国"), 80),
         widgets::listColumn(QStringLiteral("ITEM_185"), QStringLiteral("工作单位"), 160),
         widgets::listColumn(QStringLiteral("ITEM_186"), QStringLiteral("对成果创造性贡献"), 200)},
        {ui->Button2, ui->Button3, ui->Button1, ui->quit01});
    setUpHelp(ui->Button4, help);
    // Button5 is connected here because the frame takes only the four list buttons.
    connect(ui->Button5, &QAbstractButton::clicked, this, &TFpage8::Button5Click);
}

TFpage8::~TFpage8() = default;

RowDialog& TFpage8::rowDialog() const {
    return m_dialog;
}

void TFpage8::Button5Click() {
    m_knownPersons.showDialog();
}

void TFpage8::prepareShownRow(store::Dataset& row) {
    // Any value other than the text "1" is written back as "0", whether empty, "2" or already "0".
    // This leaves the flag with only two values.
    if (row.field("ITEM_188").asText() != "1") {
        row.field("ITEM_188").set(store::Value("0"));
    }
}

bool TFpage8::mayLeave() {
    // Only the row count decides: one person is enough to leave the page.
    if (rows().recordCount() > 0) {
        return true;
    }
    // The warning is shown and false returned, so the page stays open.
    widgets::ShowWarning(QStringLiteral("成果完成人员名单不能为空！"));
    return false;
}

void TFpage8::FormClose() {
    ListPage::FormClose();
    mainWindow().LockUntilComplete();
}
