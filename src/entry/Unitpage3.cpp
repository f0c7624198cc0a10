/*
 * The project page: it binds its controls to record fields through PageField descriptors handed to
 * RecordPage, keeps two money sums current as the amounts change, and keeps the plan list under
 * the chosen project source. The constructor wires the source boxes, the programme radio buttons
 * and the money edits, then lists the fields in the order the page checks them. loadRecord clears
 * the choice boxes, shows the evaluation combo of the current record type, lets the base load
 * every field but the plan, then rebuilds the plan list from the stored source and plan. A chosen
 * programme checks the national plan box, and "清除" unchecks it and clears the programmes.
 */
#include "Unitpage3.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <initializer_list>

#include "ChoiceBoxes.h"
#include "CodeLookups.h"
#include "Dataset.h"
#include "GbkLimit.h"
#include "SilentAbort.h"
#include "UnitDM.h"
#include "ValueText.h"
#include "Warnings.h"
#include "ui_Unitpage3.h"

using widgets::valueText;

// Starts null; the header declares it for the rest of the program.
TFpage3* Fpage3 = nullptr;

namespace {

// The tooltip of every money edit and of both sums.
const QString kMoneyHint = QStringLiteral("（数据长度及格式均为：9999999）");
const QString kChoosePlan = QStringLiteral("请选择计划");
const QString kCodeSeparator = QStringLiteral("  ");
// The most characters a money edit takes (limitGbkBytes) and the most either sum may show before
// the check refuses the page.
constexpr int kMoneyLength = 7;

// The last code of a stored code list ("01;03;" -> "03").
QString lastCode(const QString& codes) {
    // SkipEmptyParts drops the empty piece after a trailing ';', so "01;03;" splits into "01" and
    // "03"; an empty list gives an empty code.
    const QStringList parts = codes.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.back().trimmed();
}

// The sum of the edits' numbers (an empty text counts 0) in general format.
QString sumText(std::initializer_list<const QLineEdit*> edits) {
    // A text that is not a number adds nothing, e.g. "100", "" and "abc" sum to 100.
    double sum = 0;
    for (const QLineEdit* edit : edits) {
        bool ok = false;
        const double number = edit->text().trimmed().toDouble(&ok);
        if (ok) {
            sum += number;
        }
    }
    // With 'g' and 15 digits, whole sums print without a decimal point: 100 + 20.5 gives "120.5"
    // and 100 + 50 gives "150".
    return QString::number(sum, 'g', 15);
}

}  // namespace

TFpage3::TFpage3(TDM& dm, widgets::MainWindowOperations& mainWindow, const HelpWindows& help,
                 QWidget* parent)
    : RecordPage(dm, mainWindow, QStringLiteral("03"), parent),
      ui(std::make_unique<Ui::TFpage3>()) {
    // setupUi must run first: everything below reaches the form's children through ui.
    ui->setupUi(this);
    setUpFrame(ui->btnSave01, ui->quit01);
    setUpHelp(ui->Button3, help);
    // The plan list and its label stay hidden until a source with plans is chosen or a stored plan
    // is loaded; cb_21_l waits for loadRecord to pick the type.
    ui->CB_41->hide();
    ui->Lb_41->hide();
    ui->cb_21_l->hide();

    // The national plan box is left out here: it can be checked together with an ordinary source,
    // which cb_126OnClick keeps to one.
    for (QCheckBox* box : ui->Pl_126->findChildren<QCheckBox*>()) {
        if (box != ui->cb_126_01) {
            connect(box, &QCheckBox::clicked, this, [this, box] { cb_126OnClick(box); });
        }
    }
    // toggled rather than clicked, so the setChecked calls in RB_140_1Click and SpeedButton11Click
    // also restyle the project number's label.
    connect(ui->cb_126_01, &QCheckBox::toggled, this, &TFpage3::cb_126_01Click);
    for (QRadioButton* plan : ui->Pl_140->findChildren<QRadioButton*>()) {
        connect(plan, &QRadioButton::clicked, this, &TFpage3::RB_140_1Click);
    }
    connect(ui->SpeedButton11, &QPushButton::clicked, this, &TFpage3::SpeedButton11Click);
    digitKeysOnly(ui->edt_34, true);

    // The message prefix shared by the three local amounts.
    const QString local = QStringLiteral("读取数据时，发现“地方投入”:");
    // Loaded in this order: each sum is taken over by its stored value once that is loaded.
    std::vector<PageField> money = {
        moneyField(ui->Edt_142_1, "ITEM_142_1", local),
        moneyField(ui->Edt_142_2, "ITEM_142_2", local),
        moneyField(ui->Edt_142_3, "ITEM_142_3", local),
        numberField(ui->Edt_142, "ITEM_142"),
        moneyField(ui->Edt_141, "ITEM_141", QStringLiteral("“国家投入”:")),
        moneyField(ui->Edt_148, "ITEM_148", QStringLiteral("“部门投入”:")),
        moneyField(ui->Edt_143, "ITEM_143", QStringLiteral("“基金投入”:")),
        moneyField(ui->Edt_144, "ITEM_144", QStringLiteral("“自有基金”:")),
        moneyField(ui->Edt_243, "ITEM_243", QStringLiteral("“银行贷款”:")),
        moneyField(ui->Edt_244, "ITEM_244", QStringLiteral("“国外资金”:")),
        moneyField(ui->Edt_145, "ITEM_145", QStringLiteral("“其他”:")),
        numberField(ui->Edt_149, "ITEM_149"),
    };
    // The sums are plain number fields, so they get the hint here; moneyField gives it to the
    // others.
    for (QLineEdit* sum : {ui->Edt_142, ui->Edt_149}) {
        sum->setToolTip(kMoneyHint);
    }
    // Attached to the last money field, so it runs after every amount has been checked; it checks
    // the sums, which can outgrow seven characters, e.g. 9999999 + 9999999 = 19999998 has eight.
    // SilentAbort ends the check after the warning shown here.
    money.back().check = [this] {
        if (ui->Edt_142->text().size() > kMoneyLength ||
            ui->Edt_149->text().size() > kMoneyLength) {
            widgets::ShowWarning(QStringLiteral("经费最大长度不超得过7位！"));
            throw SilentAbort();
        }
    };
    // The sums follow their amounts; writing 地方投入 carries on into the total.
    for (QLineEdit* amount : {ui->Edt_142_1, ui->Edt_142_2, ui->Edt_142_3}) {
        // Edt_142_1Change rewrites Edt_142, whose textChanged then runs Edt_141Change, so typing a
        // local amount updates both sums.
        connect(amount, &QLineEdit::textChanged, this, &TFpage3::Edt_142_1Change);
    }
    for (QLineEdit* amount : {ui->Edt_142, ui->Edt_141, ui->Edt_148, ui->Edt_143, ui->Edt_144,
                              ui->Edt_243, ui->Edt_244, ui->Edt_145}) {
        connect(amount, &QLineEdit::textChanged, this, &TFpage3::Edt_141Change);
    }

    // Builds one of the two evaluation combos: both write ITEM_21, each for its own record types,
    // from its own code list.
    auto evaluation = [this](QComboBox* combo, const QString& list, FieldTypes types) {
        PageField field = required(codeField(combo, "ITEM_21", QStringLiteral("评价形式"), list));
        field.types = types;
        // The other type's combo writes the same field.
        field.emptiedForOtherTypes = false;
        return field;
    };

    // The project number and name may stay empty unless the national plan is chosen.
    PageField number = textField(ui->Edt_127, "ITEM_127", QStringLiteral("课题立项编号"));
    number.check = [this] { requireForNationalPlan(ui->Edt_127, QStringLiteral("课题立项编号")); };
    PageField name = textField(ui->Edt_127_1, "ITEM_127_1", QStringLiteral("课题立项名称"));
    name.check = [this] { requireForNationalPlan(ui->Edt_127_1, QStringLiteral("课题立项名称")); };

    // Loaded together with its source, after the sources (loadRecord).
    PageField plan = codeField(ui->CB_41, "ITEM_41_1", QStringLiteral("计划"), QString(), 2);
    // With no load, the base loadRecord skips the plan; its list depends on the source, so
    // showPlans fills it once the sources are loaded.
    plan.load = nullptr;

    // In the order of the page's checks.
    std::vector<PageField> fields = {
        evaluation(ui->cb_21, QStringLiteral("item_21"), FieldTypes::Applied),
        evaluation(ui->cb_21_l, QStringLiteral("item_21_l"), FieldTypes::Others),
        required(choiceField(ui->Pl_126, "ITEM_126", QStringLiteral("课题来源"), 2)),
        number,
        name,
    };
    // The money fields come after the project name in the order of checks.
    fields.insert(fields.end(), money.begin(), money.end());
    fields.insert(fields.end(),
                  {
                      choiceField(ui->Pl_140, "ITEM_140", QStringLiteral("国家计划"), 1),
                      textField(ui->Edt_130, "ITEM_130", QStringLiteral("评价单位")),
                      textField(ui->edt_22, "ITEM_22", QStringLiteral("评价报告编号")),
                      textDateField({ui->CheckBox_34, ui->DTP_34, ui->edt_34}, "ITEM_34",
                                    QStringLiteral("评价日期"), QStringLiteral("本项评价日期：'"),
                                    QStringLiteral("' 不是正确的时间格式！现在已经更换。")),
                      plan,
                  });
    setFields(std::move(fields));
}

TFpage3::~TFpage3() = default;

QString TFpage3::requiredMessage(const QString& label) const {
    // E.g. for 课题来源 the message reads “课题来源”不能为空！.
    return QStringLiteral("“") + label + QStringLiteral("”不能为空！");
}

PageField TFpage3::moneyField(QLineEdit* edit, std::string field, const QString& prefix) {
    // prefix starts the message for a text that is no number.
    numericEdit(edit, true, prefix);
    widgets::limitGbkBytes(edit, kMoneyLength);
    edit->setToolTip(kMoneyHint);
    PageField f = numberField(edit, std::move(field));
    // The limit holds what is typed or pasted; a longer stored amount still loads whole.
    f.load = [edit, load = f.load](const store::Value& stored) {
        const QValidator* limit = edit->validator();
        edit->setValidator(nullptr);
        load(stored);
        edit->setValidator(limit);
    };
    return f;
}

// ---- loading and showing ------------------------------------------------------------------

void TFpage3::loadRecord(store::Dataset& row) {
    // Cleared first, so that boxes checked for the previous record don't stay checked where this
    // row stores nothing.
    widgets::ClearChoiceBoxes(this);
    // Only the evaluation combo of the selected type is visible.
    const bool applied = appliedBySelector();
    ui->cb_21->setVisible(applied);
    ui->cb_21_l->setVisible(!applied);
    RecordPage::loadRecord(row);
    // The plan list follows the last stored source code, e.g. "01;03;" gives "03".
    showPlans(lastCode(valueText(row.field("ITEM_126").value())),
              valueText(row.field("ITEM_41_1").value()).trimmed());
}

void TFpage3::showPlans(const QString& sourceCode, const QString& planCode) {
    // A row without a plan hides and empties the list, whatever its source offers.
    if (planCode.isEmpty()) {
        hidePlans();
        return;
    }
    GetItem41List(dm().TblDFJHZDXX, sourceCode, false, ui->Lb_41, ui->CB_41);
    // The source box is found by name, e.g. code "03" finds cb_126_03; no such box, or the
    // national plan box, gives the generic label.
    const auto* source = ui->Pl_126->findChild<QCheckBox*>(QStringLiteral("cb_126_") + sourceCode);
    ui->Lb_41->setText(source != nullptr && source != ui->cb_126_01
                           ? QStringLiteral("“") + source->text() + QStringLiteral("”的下属分类")
                           : kChoosePlan);
    ui->CB_41->show();
    ui->Lb_41->show();
    selectCodeOrKeep(ui->CB_41, planCode);
}

void TFpage3::hidePlans() {
    // Emptied too: a hidden list must not hand a plan to the save.
    ui->CB_41->clear();
    ui->CB_41->hide();
    ui->Lb_41->hide();
}

void TFpage3::FormShow() {
    // The national plan box may already be checked, so the label is restyled after the base has
    // shown the page.
    RecordPage::FormShow();
    cb_126_01Click();
}

void TFpage3::GetItem41List(store::Table& table, const QString& code, bool keepWithoutBlank,
                            QLabel* label, QComboBox* combo) {
    const std::string source = code.toStdString();
    const auto plans =
        documents::CodeTableRows(table, {{"item_126", source}}, {"item_41_", "xxmc"});
    combo->clear();
    // A source without plans leaves the combo empty and hidden.
    if (plans.empty()) {
        combo->hide();
        label->hide();
        return;
    }
    combo->show();
    label->show();
    for (const std::vector<std::string>& row : plans) {
        const QString plan = QString::fromStdString(row[0]);
        const QString name = QString::fromStdString(row[1]);
        // A row lacking its code or its name is not listed.
        if (!plan.isEmpty() && !name.isEmpty()) {
            combo->addItem(plan + kCodeSeparator + name);
        }
    }
    // The trailing " " item lets the user pick no plan; every call in this page asks for it.
    if (!keepWithoutBlank) {
        combo->addItem(QStringLiteral(" "));
    }
    // Nothing is preselected, so a plan is stored only when one is picked.
    combo->setCurrentIndex(-1);
}

// ---- the project source -------------------------------------------------------------------

void TFpage3::cb_126OnClick(QCheckBox* box) {
    if (!box->isChecked()) {
        // A source no longer chosen takes its plan along: nothing is stored for it.
        hidePlans();
        return;
    }
    // One ordinary source, with or without the national plan.
    UncheckOthers(ui->Pl_126, box, ui->cb_126_01);
    ui->CB_41->clear();
    ui->CB_41->show();
    ui->Lb_41->setText(QStringLiteral("“") + box->text() + QStringLiteral("”的下属分类"));
    // The source code is the last two characters of the box's name, e.g. cb_126_03 gives "03"; a
    // source without plans hides the list again.
    GetItem41List(dm().TblDFJHZDXX, box->objectName().right(2), false, ui->Lb_41, ui->CB_41);
}

void TFpage3::RB_140_1Click() {
    // A programme only counts for a national-plan project.
    ui->cb_126_01->setChecked(true);
}

void TFpage3::SpeedButton11Click() {
    ui->cb_126_01->setChecked(false);
    widgets::ClearChoiceBoxes(ui->Pl_140);
}

void TFpage3::cb_126_01Click() {
    // The dark red label marks the project number as required for a national-plan project.
    ui->Label_127->setStyleSheet(isNationalPlan() ? QStringLiteral("color: #800000;") : QString());
}

bool TFpage3::isNationalPlan() const {
    return ui->cb_126_01->isChecked();
}

void TFpage3::requireForNationalPlan(const QLineEdit* edit, const QString& label) const {
    // Blanks count as empty.
    if (isNationalPlan() && edit->text().trimmed().isEmpty()) {
        widgets::ShowWarning(QStringLiteral("“课题来源”为“国家计划”的项目，“") + label +
                             QStringLiteral("”不能为空！"));
        throw SilentAbort();
    }
}

// ---- the running sums ---------------------------------------------------------------------

void TFpage3::Edt_142_1Change() {
    // E.g. 100, "" and 50 give 地方投入 "150".
    ui->Edt_142->setText(sumText({ui->Edt_142_1, ui->Edt_142_2, ui->Edt_142_3}));
}

void TFpage3::Edt_141Change() {
    // The total takes 地方投入 through its sum Edt_142, not through the three local amounts, so each
    // local amount is counted once.
    ui->Edt_149->setText(sumText({ui->Edt_142, ui->Edt_141, ui->Edt_148, ui->Edt_143, ui->Edt_144,
                                  ui->Edt_243, ui->Edt_244, ui->Edt_145}));
}
