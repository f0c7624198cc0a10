/*
 * A list page over the discipline leaders in dm.Tblexpert, numbered by item_187. It hands its
 * grid, five columns and four buttons to the ListPage frame, and gives the base the leader dialog
 * for editing a row.
 */
#include "Unitpage11.h"

#include "Finto11Unit.h"
#include "UnitDM.h"
#include "ui_Unitpage11.h"

TFpage11* Fpage11 = nullptr;

TFpage11::TFpage11(TDM& dm, widgets::MainWindowOperations& mainWindow, TFinto11& dialog,
                   QWidget* parent)
    : ListPage(dm, mainWindow, QStringLiteral("学科带头人情况"), QString(), dm.Tblexpert,
               "item_187", parent),
      m_dialog(dialog),
      ui(std::make_unique<Ui::TFpage11>()) {
    ui->setupUi(this);
    setUpFrame(ui->DBGrid4,
               {widgets::listColumn(QStringLiteral("item_180"), QStringLiteral("姓名"), 90),
                widgets::listColumn(QStringLiteral("item_182"), QStringLiteral("出生年月"), 80),
                widgets::listColumn(QStringLiteral("V_181"), QStringLiteral("性别"), 50),
                widgets::listColumn(QStringLiteral("V_124_1"), QStringLiteral("研究领域"), 150),
                widgets::listColumn(QStringLiteral("item_186"), QStringLiteral("简要说明"), 380)},
               {ui->Button2, ui->Button3, ui->Button1, ui->quit01});
}

TFpage11::~TFpage11() = default;

RowDialog& TFpage11::rowDialog() const {
    return m_dialog;
}

void TFpage11::FormShow() {
    // Showing only lists the rows as they stand.
    showRows();
}
