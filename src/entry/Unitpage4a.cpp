/*
 * The registering unit page: it edits the single row of Tblunit instead of a record row, appending
 * it with fixed identity columns when the table is empty. Four groups of ten code-list edits each
 * show one ';'-separated code-list column; each edit's drop-down button opens the class picker
 * through a 40-byte selector in which just the edit's byte is set. The registeringunit helpers
 * split a stored list into the edits, show each code with its name, refuse typed codes the table
 * lacks and join the edits back for the save. Clicking a memo opens its editor window, and the
 * enterprise fields follow the unit attribute as on the first completing unit page.
 */
#include "Unitpage4a.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <array>

#include "CodeLists.h"
#include "Database.h"
#include "Dataset.h"
#include "DropDownButton.h"
#include "GbkLimit.h"
#include "MemoEditors.h"
#include "SqlText.h"
#include "UnitDM.h"
#include "Unitpage10.h"
#include "Unitpage11.h"
#include "ValueText.h"
#include "Warnings.h"
#include "ui_Unitpage4a.h"

using widgets::textValue;
using widgets::valueText;

TFpage4a* Fpage4a = nullptr;
// One byte per code-list edit: 4 groups × 10 edits, the edit's byte being group × 10 + its number
// − 1.
std::array<unsigned char, 40> TreeTargetUnit{};

namespace {

const QString kCodeSeparator = QStringLiteral("  ");

// The four code lists in the order of their selector bytes, ten bytes each.
struct CodeListGroup {
    const char* edits;
    const char* buttons;
    bool disciplines;  // xkfl, else the high-tech fields (gxjs)
};
// Group 0 owns bytes 0–9, group 1 bytes 10–19, group 2 bytes 20–29 and group 3 bytes 30–39.
constexpr std::array<CodeListGroup, 4> kGroups{{{"edt_124_2_", "cb_124_2_", false},
                                                {"edt_15_1_", "cb_15_1_", true},
                                                {"edt_124_1_", "cb_124_1_", false},
                                                {"edt_15_", "cb_15_", true}}};
constexpr int kListEdits = 10;

// Shows one listed code as "code  name" from its classification table; a code the table
// lacks (or a table missing from the data directory) is shown as itself, so that a save
// keeps it.
void showListedCode(TDM& dm, const QString& code, QLineEdit* edit, bool disciplines) {
    // Cleared first: ShowClassCode fills the edit only when it finds the code.
    edit->clear();
    if (!disciplines || dm.HasDisciplineTable) {
        widgets::ShowClassCode(disciplines ? dm.Txkfl2 : dm.Tblgxjs, code, edit);
    }
    if (edit->text().isEmpty() && !code.trimmed().isEmpty()) {
        // E.g. a code "X1" the table lacks shows as "X1  ", from which listedCode takes back "X1".
        edit->setText(code.trimmed() + kCodeSeparator);
    }
    edit->setCursorPosition(0);  // the code first, however long the name
}

// The classification table of a code list and how its messages name it.
struct CodeTable {
    const char* name;
    const char* title;
};

CodeTable codeTable(bool disciplines) {
    return disciplines ? CodeTable{"xkfl", "学科分类表"} : CodeTable{"gxjs", "高新技术领域表"};
}

// Whether code is a code of the table; true when the table cannot be consulted (the disciplines
// absent from the data directory).
bool isListedCode(TDM& dm, const QString& code, bool disciplines) {
    // With no table to consult, every code is accepted.
    if (disciplines && !dm.HasDisciplineTable) {
        return true;
    }
    store::Database& db = dm.database();
    const char* table = codeTable(disciplines).name;
    if (db.tablePath(table).empty()) {
        return true;
    }
    // A read-only query with the code bound as a parameter; any row found makes the code a listed
    // one.
    const store::ResultSet found =
        db.run(std::string("select xxdm from ") + table + " where xxdm = :code",
               {{"code", store::Value(code.toStdString())}}, store::Database::Access::ReadOnly);
    return !found.rows.empty();
}

// The text a code-list edit was loaded with: a stored code the table lacks is kept as long as
// its edit is not changed.
const char* const kLoadedText = "loadedText";

}  // namespace

namespace registeringunit {

std::vector<std::pair<std::string, store::Value>> identityColumns() {
    // Written into a new unit row and, through the constant fields the page appends, on every
    // save.
    return {{"chiefexper", store::Value("   9999999999")},
            {"unitcode", store::Value(kUnitCode)},
            {"unitlevel", store::Value("1")},
            {"endlevel", store::Value(1)}};
}

void editUnitRow(store::Dataset& unit) {
    // The table is opened if needed; an empty table gets the one unit row with its identity
    // columns, otherwise the current row is edited.
    if (!unit.active()) {
        unit.open();
    }
    if (unit.recordCount() == 0) {
        unit.append();
        for (const auto& [column, value] : identityColumns()) {
            unit.field(column).set(value);
        }
    } else {
        unit.edit();
    }
}

QString listedCode(const QLineEdit* edit) {
    const QString shown = edit->text().trimmed();
    // A typed code without its name has no blank: the whole text is the code.
    const qsizetype blank = shown.indexOf(QLatin1Char(' '));
    // E.g. "0101  name" gives "0101", and a bare "0101" stays "0101".
    return blank < 0 ? shown : shown.left(blank);
}

QString codeListValue(const std::vector<QLineEdit*>& edits) {
    QString value;
    for (const QLineEdit* edit : edits) {
        const QString code = listedCode(edit);
        if (!code.isEmpty()) {
            // Each code is followed by " ;" and empty edits are skipped, so "01  a", "" and "03"
            // give "01 ;03 ;".
            value += code + QStringLiteral(" ;");
        }
    }
    return value;
}

void requireListedCodes(TDM& dm, const std::vector<QLineEdit*>& edits, bool disciplines) {
    for (QLineEdit* edit : edits) {
        const QString code = listedCode(edit);
        // An empty edit, an edit still showing what it was loaded with, or a listed code passes;
        // the first other edit gets the focus and the warning.
        if (code.isEmpty() || edit->text() == edit->property(kLoadedText).toString() ||
            isListedCode(dm, code, disciplines)) {
            continue;
        }
        const CodeTable table = codeTable(disciplines);
        edit->setFocus();
        widgets::ShowWarningAndAbort(
            QStringLiteral("“%1”不是%2（%3.dbf）中的代码，请用右边的下拉按钮选择！")
                .arg(code, QString::fromUtf8(table.title), QString::fromLatin1(table.name)));
    }
}

std::vector<QLineEdit*> codeListEdits(const QWidget& page, const QString& prefix) {
    std::vector<QLineEdit*> edits;
    for (int n = 1; n <= kListEdits; ++n) {
        // The edits are named prefix followed by 1 to 10.
        edits.push_back(page.findChild<QLineEdit*>(prefix + QString::number(n)));
    }
    return edits;
}

PageField codeListField(TDM& dm, const std::vector<QLineEdit*>& edits, std::string column,
                        bool disciplines) {
    PageField f(std::move(column));
    // The stored list is split on ';', one code per edit in order: "01 ;03 ;" puts "01" and "03"
    // into the first two edits and clears the other eight; codes past the tenth are not shown.
    f.load = [&dm, edits, disciplines](const store::Value& stored) {
        QString rest = valueText(stored);
        for (QLineEdit* edit : edits) {
            const qsizetype end = rest.indexOf(QLatin1Char(';'));
            // A last code without its ";" still counts.
            const QString code = end < 0 ? rest : rest.left(end);
            rest = end < 0 ? QString() : rest.mid(end + 1);
            // An empty piece between two ';' still goes through showListedCode, which leaves its
            // edit empty.
            if (code.trimmed().isEmpty() && end < 0) {
                edit->clear();
            } else {
                showListedCode(dm, code, edit, disciplines);
            }
            // The loaded text lets requireListedCodes accept an unchanged edit whose code the
            // table lacks.
            edit->setProperty(kLoadedText, edit->text());
        }
    };
    // A code typed into an edit must be one of the table's.
    f.value = [&dm, edits, disciplines] {
        // Checked before the join, so an unlisted typed code ends the save.
        requireListedCodes(dm, edits, disciplines);
        return textValue(codeListValue(edits));
    };
    f.unchanged = [edits](const store::Value& stored) {
        // The joined list keeps its trailing ';', so trimming the stored text only drops
        // surrounding blanks.
        return codeListValue(edits) == valueText(stored).trimmed();
    };
    return f;
}

void pickCode(widgets::ClassPicker& picker, std::span<unsigned char> selector, int byte,
              QLineEdit* edit, bool disciplines) {
    // A byte outside the selector is ignored.
    if (byte < 0 || byte >= static_cast<int>(selector.size())) {
        return;
    }
    // Exactly one byte set tells the picker which edit the chosen code goes to.
    std::fill(selector.begin(), selector.end(), 0);
    selector[static_cast<size_t>(byte)] = 1;
    picker.registerTarget(selector, byte, edit,
                          disciplines ? QStringLiteral("xkfl") : QStringLiteral("gxjs"));
    picker.showFor(selector);
}

}  // namespace registeringunit

TFpage4a::TFpage4a(TDM& dm, widgets::MainWindowOperations& mainWindow, widgets::ClassPicker& picker,
                   UnitWindows windows, QWidget* parent)
    : RecordPage(dm, mainWindow, QString(), parent),
      m_picker(picker),
      m_windows(windows),
      ui(std::make_unique<Ui::TFpage4a>()) {
    ui->setupUi(this);
    setUpFrame(ui->btnSave01, ui->quit01);
    // 邮政编码 takes digits only, six at most.
    widgets::digitsOnly(ui->Edt_38, 6);
    connect(ui->BitBtndtr, &QPushButton::clicked, this, &TFpage4a::BitBtndtrClick);
    connect(ui->cb_62, &QComboBox::activated, this, &TFpage4a::cb_62Change);
    // A click on a memo's text area opens that memo's editor window.
    onClick(ui->Memo1->viewport(), [this] { Memo1Click(); });
    onClick(ui->Memo2->viewport(), [this] { Memo2Click(); });
    onClick(ui->Memo3->viewport(), [this] { Memo3Click(); });

    for (int group = 0; group < static_cast<int>(kGroups.size()); ++group) {
        for (int n = 1; n <= kListEdits; ++n) {
            auto* button = findChild<DropDownButton*>(QString::fromLatin1(kGroups[group].buttons) +
                                                      QString::number(n));
            // E.g. group 2, button 3 gives byte 22.
            const int byte = group * kListEdits + n - 1;
            connect(button, &DropDownButton::dropDown, this,
                    [this, byte] { codeListDropDown(byte); });
        }
    }

    // The enterprise helpers work on these three controls alone.
    m_enterprise.cb_62 = ui->cb_62;
    m_enterprise.ownership = ui->CB_41_3;
    m_enterprise.cb_163 = ui->cb_163;

    PageField name = required(textField(ui->edt_9, "item_9", QStringLiteral("单位名称")));
    // The unit name is stored without its surrounding blanks.
    name.value = [this] { return textValue(ui->edt_9->text().trimmed()); };

    // The ownership and the conversion are stored only for the enterprise code.
    auto enterprise = [this] { return comboCode(ui->cb_62) == unitfacts::kEnterpriseCode; };
    PageField ownership = codeField(ui->CB_41_3, "item_41_3", QStringLiteral("企业所有制属性"),
                                    QStringLiteral("item_41_3"));
    ownership.value = [this, enterprise] {
        return enterprise() ? textValue(comboCode(ui->CB_41_3)) : store::Value();
    };
    PageField converted("item_163", QStringLiteral("其中,科研机构转制型企业"));
    converted.value = [this, enterprise] {
        if (!enterprise()) {
            return store::Value();
        }
        return store::Value(ui->cb_163->isChecked() ? "1" : "0");
    };

    // The required fields first, in the order of the exit's check.
    std::vector<PageField> fields{
        name,
        required(textField(ui->Edt_37, "item_37", QStringLiteral("通讯地址"))),
        required(textField(ui->Edt_38, "item_38", QStringLiteral("邮政编码"))),
        required(textField(ui->edt_420, "item_420", QStringLiteral("单位法人"))),
        required(textField(ui->Edt_39, "item_39", QStringLiteral("单位电话"))),
        required(textField(ui->Edt_40, "item_40", QStringLiteral("单位传真"))),
        required(pageMemoField(ui->Memo3, "unitintrod", QStringLiteral("单位简介"))),
        required(textField(ui->Edt_41, "item_41", QStringLiteral("联系部门"))),
        required(textField(ui->Edt_41_2, "item_41_2", QStringLiteral("联系部门电话"))),
        textField(ui->Edt_60, "item_60"),
        textField(ui->Edt_61, "item_61"),
        pageMemoField(ui->Memo2, "advantage"),
        pageMemoField(ui->Memo1, "studydirec"),
        codeField(ui->cb_62, "item_62", QStringLiteral("单位属性"), QStringLiteral("item_62")),
        ownership,
        converted,
        pairField(ui->cb_64, "item_64", QStringLiteral("单位所在省市"), dm.tblProvince,
                  QStringLiteral("Province_i"), QStringLiteral("Province_n")),
        registeringunit::codeListField(dm, codeListEdits(QStringLiteral("edt_124_1_")),
                                       "item_124_1", false),
        registeringunit::codeListField(dm, codeListEdits(QStringLiteral("edt_124_2_")),
                                       "item_124_2", false),
        registeringunit::codeListField(dm, codeListEdits(QStringLiteral("edt_15_1_")), "item_15_1",
                                       true),
        registeringunit::codeListField(dm, codeListEdits(QStringLiteral("edt_15_")), "item_15",
                                       true),
    };
    // The row is the registering unit's whatever it held before.
    for (const auto& [column, value] : registeringunit::identityColumns()) {
        PageField f(column);
        // The constant value is stored on every save; compared = false keeps it out of the
        // unchanged test.
        f.value = [stored = value] { return stored; };
        f.compared = false;
        fields.push_back(std::move(f));
    }
    setFields(std::move(fields));
}

TFpage4a::~TFpage4a() = default;

// The base loads and saves Tblunit's row instead of a record row.
store::Dataset& TFpage4a::record() const {
    return dm().Tblunit;
}

void TFpage4a::editRecord(store::Dataset& row) {
    registeringunit::editUnitRow(row);
}

void TFpage4a::loadRecord(store::Dataset& row) {
    RecordPage::loadRecord(row);
    // The ownership and the conversion are open for the enterprise code alone.
    unitfacts::setEnterpriseByCode(m_enterprise, unitfacts::storedText(row, "item_62"),
                                   unitfacts::storedText(row, "item_163"));
    // A disabled conversion box shows no check mark, whatever was loaded into it.
    if (!ui->cb_163->isEnabled()) {
        ui->cb_163->setChecked(false);
    }
}

PageField TFpage4a::pageMemoField(QPlainTextEdit* memo, std::string column, QString label) {
    PageField f = memoField(memo, std::move(column), std::move(label));
    f.prepare = nullptr;  // the unit's texts are stored as they stand
    return f;
}

std::vector<QLineEdit*> TFpage4a::codeListEdits(const QString& prefix) const {
    return registeringunit::codeListEdits(*this, prefix);
}

void TFpage4a::cb_62Change() {
    unitfacts::attributeChanged(m_enterprise, dm().Tblzdxx);
}

void TFpage4a::codeListDropDown(int byte) {
    if (byte < 0 || byte >= static_cast<int>(TreeTargetUnit.size())) {
        return;
    }
    // E.g. byte 13 is group 1 (edt_15_1_), edit 4.
    const CodeListGroup& group = kGroups[static_cast<size_t>(byte / kListEdits)];
    QLineEdit* edit = findChild<QLineEdit*>(QString::fromLatin1(group.edits) +
                                            QString::number(byte % kListEdits + 1));
    registeringunit::pickCode(m_picker, TreeTargetUnit, byte, edit, group.disciplines);
}

void TFpage4a::Button5Click() {
    store::Table& unit = dm().Tblunit;
    // The sub-units are listed only once the unit row exists.
    if (unit.active() && unit.recordCount() > 0) {
        m_windows.subUnits.showUnitsOf(unit);
    }
}

void TFpage4a::BitBtndtrClick() {
    // The list shows the leaders under the code that new leaders get, whether or not the unit
    // row has been stored yet.
    store::Table& leaders = dm().Tblexpert;
    const QString code = QString::fromLatin1(registeringunit::kUnitCode);
    // The filter is set between close and open; QuoteFilterText quotes the code inside the filter
    // text.
    leaders.close();
    leaders.setFilter(
        (QStringLiteral("unitcode='") + QuoteFilterText(code) + QStringLiteral("'")).toStdString());
    leaders.open();
    m_windows.leaders.showPage();
}

void TFpage4a::Memo1Click() {
    m_windows.studyDirections.showFor(ui->Memo1);
}

void TFpage4a::Memo2Click() {
    m_windows.advantages.showFor(ui->Memo2);
}

void TFpage4a::Memo3Click() {
    m_windows.introduction.showFor(ui->Memo3);
}

void TFpage4a::beforeExitClose() {
    // On leaving, the main window refreshes its record functions, as the unit row may have been
    // stored here.
    mainWindow().RefreshRecordFunctions();
}
