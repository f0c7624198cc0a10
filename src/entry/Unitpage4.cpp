/*
 * The first completing unit page: its fifteen controls are bound to record fields, while the
 * checks, the unchanged test, the length limits and the enabling of the enterprise fields go
 * through unitfacts helpers over the same control set. Button1Click copies the reporting unit's
 * profile row into the controls without saving, and Button2Click opens the profile form for the
 * record's unit attribute; storing that form runs the copy again through its profileStored signal.
 * useProfileWhenUnset picks between the two for a record that has neither unit attribute nor
 * province.
 */
#include "Unitpage4.h"

#include <QCheckBox>
#include <QComboBox>
#include <exception>

#include "ChoiceBoxes.h"
#include "CodeLists.h"
#include "Dataset.h"
#include "Dialogs.h"
#include "SilentAbort.h"
#include "UnitDM.h"
#include "ValueText.h"
#include "Warnings.h"
#include "dw_Unit.h"
#include "ui_Unitpage4.h"

using widgets::textValue;

TFpage4* Fpage4 = nullptr;

TFpage4::TFpage4(TDM& dm, widgets::MainWindowOperations& mainWindow, const HelpWindows& help,
                 Tdw_Form& profile, QWidget* parent)
    : RecordPage(dm, mainWindow, QStringLiteral("04"), parent),
      m_profile(profile),
      ui(std::make_unique<Ui::TFpage4>()) {
    ui->setupUi(this);
    setUpFrame(ui->btnSave01, ui->quit01);
    setUpHelp(ui->Button3, help);
    // One control set serves limitLengths, check, unchanged and the enterprise enabling, so a
    // control added here is covered by all of them.
    m_controls = {ui->Edt_9,  ui->Edt_420, ui->Edt_37, ui->Edt_38,   ui->Edt_39,
                  ui->Edt_40, ui->Edt_60,  ui->cb_62,  ui->CB_41_3,  ui->cb_163,
                  ui->cb_64,  ui->cb_63,   ui->Edt_41, ui->Edt_41_2, ui->Edt_61};
    unitfacts::limitLengths(m_controls);

    connect(ui->cb_62, &QComboBox::activated, this, &TFpage4::cb_62Change);
    connect(ui->Button1, &QPushButton::clicked, this, &TFpage4::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TFpage4::Button2Click);
    // A profile stored from here is copied into the page, unsaved.
    connect(&m_profile, &Tdw_Form::profileStored, this, &TFpage4::Button1Click);

    // The ownership and the check box are stored only for the enterprise code.
    auto enterprise = [this] { return comboCode(ui->cb_62) == unitfacts::kEnterpriseCode; };
    PageField ownership = codeField(ui->CB_41_3, "ITEM_41_3", QStringLiteral("企业所有制属性"),
                                    QStringLiteral("item_41_3"));
    // A unit that is not an enterprise stores no ownership, even if the combo still shows one.
    ownership.value = [this, enterprise] {
        return enterprise() ? textValue(comboCode(ui->CB_41_3)) : store::Value();
    };
    PageField converted("ITEM_163", QStringLiteral("其中，科研机构转制型企业"));
    converted.value = [this, enterprise] {
        if (!enterprise()) {
            return store::Value();
        }
        // Stored as "1" or "0" for an enterprise, as nothing otherwise.
        return store::Value(ui->cb_163->isChecked() ? "1" : "0");
    };

    setFields({
        textField(ui->Edt_9, "ITEM_9"),
        textField(ui->Edt_420, "ITEM_420"),
        textField(ui->Edt_37, "ITEM_37"),
        textField(ui->Edt_38, "ITEM_38"),
        textField(ui->Edt_39, "ITEM_39"),
        textField(ui->Edt_40, "ITEM_40"),
        textField(ui->Edt_60, "ITEM_60"),
        codeField(ui->cb_62, "ITEM_62", QStringLiteral("单位属性"), QStringLiteral("item_62")),
        ownership,
        converted,
        pairField(ui->cb_64, "ITEM_64", QStringLiteral("单位所在省市"), dm.tblProvince,
                  QStringLiteral("Province_i"), QStringLiteral("Province_n")),
        pairField(ui->cb_63, "ITEM_63", QStringLiteral("隶属关系"), dm.tblLsbw,
                  QStringLiteral("Bwdm"), QStringLiteral("Bwmc"), true),
        textField(ui->Edt_41, "ITEM_41"),
        textField(ui->Edt_41_2, "ITEM_41_2"),
        textField(ui->Edt_61, "ITEM_61"),
    });
}

TFpage4::~TFpage4() = default;

void TFpage4::loadRecord(store::Dataset& row) {
    // Cleared first, so that choices of the previous record don't survive where this row stores
    // nothing.
    widgets::ClearChoiceBoxes(this);
    RecordPage::loadRecord(row);
    // The enterprise controls follow the stored ITEM_62 and ITEM_163, not what the combos showed
    // before.
    unitfacts::setEnterpriseByCode(m_controls, unitfacts::storedText(row, "ITEM_62"),
                                   unitfacts::storedText(row, "ITEM_163"));
}

// The page's own check and unchanged test replace the base ones, comparing against Qryhvel.
void TFpage4::checkPage() {
    unitfacts::check(m_controls);
}

bool TFpage4::isUnchanged() {
    return unitfacts::unchanged(m_controls, dm().Qryhvel);
}

void TFpage4::cb_62Change() {
    unitfacts::attributeChanged(m_controls, dm().Tblzdxx);
}

void TFpage4::Button1Click() {
    store::Query& profile = ReportingUnitRow(dm());
    auto stored = [&profile](const char* column) { return unitfacts::storedText(profile, column); };
    // A profile without unit name counts as not set: the page is left as it is.
    if (stored("item_9").trimmed().isEmpty()) {
        widgets::Dialogs::instance().message(
            this, widgets::Icon::Information, QStringLiteral("提示信息"),
            QStringLiteral("本单位情况还没设置，请先设置单位基本情况"), widgets::Ok, widgets::Ok);
        return;
    }
    // The ownership list is refilled before the codes are shown, so that showCode can find the
    // stored ownership code.
    widgets::FillCodeList(dm().Tblzdxx, QStringLiteral("item_41_3"), ui->CB_41_3, true);
    // Each plain edit takes the profile column it is paired with.
    for (const unitfacts::FactEdit& fact : unitfacts::edits(m_controls)) {
        fact.edit->setText(stored(fact.column));
    }
    unitfacts::showCheckState(ui->cb_163, stored("item_163"));

    unitfacts::showCode(ui->cb_62, stored("item_62"));
    // isEnterprise reads the attribute shown just above, so the enabling follows the profile's
    // attribute.
    if (unitfacts::isEnterprise(m_controls)) {
        ui->cb_163->setEnabled(true);
        ui->CB_41_3->setEnabled(true);
        unitfacts::showCode(ui->CB_41_3, stored("item_41_3"));
    } else {
        ui->CB_41_3->clear();
        ui->cb_163->setChecked(false);
        ui->cb_163->setEnabled(false);
        ui->CB_41_3->setEnabled(false);
    }
    unitfacts::showCode(ui->cb_64, stored("item_64"));
    unitfacts::showCode(ui->cb_63, stored("item_63"));
    // The enabling is applied once more from the profile's stored attribute and conversion.
    unitfacts::setEnterpriseByCode(m_controls, stored("item_62"), stored("item_163"));
}

void TFpage4::useProfileWhenUnset() {
    // Any unit attribute or province means the record already has its unit facts, and they stay.
    if (!ui->cb_62->currentText().isEmpty() || !ui->cb_64->currentText().isEmpty()) {
        return;
    }
    if (!unitfacts::storedText(ReportingUnitRow(dm()), "item_9").isEmpty()) {
        Button1Click();
    } else {
        Button2Click();
    }
}

void TFpage4::Button2Click() {
    // A SilentAbort is dropped without a message; any other error is shown with its text.
    try {
        store::Query& record = dm().Qryhvel;
        m_profile.showForRecord(unitfacts::storedText(record, "ITEM_62"),
                                unitfacts::storedText(record, "ITEM_163"));
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        widgets::ShowWarning(QStringLiteral("读入数据时出错,请到本单位情况设置中修改:") +
                             QString::fromUtf8(e.what()) + QStringLiteral("0"));
    }
}
