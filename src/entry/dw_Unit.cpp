/*
 * Edits the reporting unit's profile, the first row of dm's Qrydwqk over table dwqk, in a modal
 * dialog. ReportingUnitRow opens or refreshes that query and puts it on its first row. FormShow
 * fills the controls from that row, filling each drop-down from its code table before showing the
 * stored code. Button1Click checks the controls, builds an update or insert statement, runs it
 * through the profile query and restores the query's own SQL. Button2, the close box and reject
 * all end in leaveWithoutCheck, which offers to save a change first.
 */
#include "dw_Unit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

#include "CodeLists.h"
#include "Dataset.h"
#include "Dialogs.h"
#include "RecordPage.h"
#include "SilentAbort.h"
#include "SqlText.h"
#include "UnitDM.h"
#include "Warnings.h"
#include "ui_dw_Unit.h"

Tdw_Form* dw_Form = nullptr;

namespace {

// The stored code of a choice: its text up to its first blank (the whole code, however long),
// or a kept code as it was.
QString wholeCode(const QComboBox* combo) {
    // With no selection the code is empty.
    const int index = combo->currentIndex();
    if (index < 0) {
        return {};
    }
    // Item data, when set, holds a code kept from the stored data and takes precedence over the
    // shown text.
    if (const QVariant kept = combo->itemData(index); kept.isValid()) {
        return kept.toString();
    }
    const QString shown = combo->currentText();
    // For example, "01 企业" gives "01": left(blank + 1) keeps the blank and trimmed drops it. Text
    // with no blank gives an empty code, not the whole text.
    const qsizetype blank = shown.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : shown.left(blank + 1).trimmed();
}

}  // namespace

store::Query& ReportingUnitRow(TDM& dm) {
    store::Query& profile = dm.Qrydwqk;
    // An open query is refreshed so that a row stored since it was opened is seen.
    if (profile.active()) {
        profile.refresh();
    } else {
        profile.open();
    }
    // Callers rely on the cursor being on the first row, the only row the profile uses.
    profile.first();
    return profile;
}

Tdw_Form::Tdw_Form(TDM& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm), ui(std::make_unique<Ui::Tdw_Form>()) {
    ui->setupUi(this);
    m_controls = {ui->Edt_9,  ui->Edt_420, ui->Edt_37, ui->Edt_38,   ui->Edt_39,
                  ui->Edt_40, ui->Edt_60,  ui->cb_62,  ui->cb_41_3,  ui->cb_163,
                  ui->cb_64,  ui->cb_63,   ui->Edt_41, ui->Edt_41_2, ui->Edt_61};
    unitfacts::limitLengths(m_controls);
    // activated fires only on a user's choice, so selecting codes in FormShow does not run
    // cb_62Change.
    connect(ui->cb_62, &QComboBox::activated, this, &Tdw_Form::cb_62Change);
    connect(ui->Button1, &QPushButton::clicked, this, &Tdw_Form::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &Tdw_Form::Button2Click);
}

Tdw_Form::~Tdw_Form() = default;

int Tdw_Form::showForm() {
    FormShow();
    return widgets::Dialogs::instance().exec(*this);
}

int Tdw_Form::showForRecord(const QString& code, const QString& item163) {
    unitfacts::setEnterpriseByCode(m_controls, code, item163);
    return showForm();
}

void Tdw_Form::FormShow() {
    store::Query& profile = ReportingUnitRow(m_dm);
    auto stored = [&profile](const char* column) { return unitfacts::storedText(profile, column); };
    unitfacts::setEnterpriseByCode(m_controls, stored("item_62"), stored("item_163"));
    for (const unitfacts::FactEdit& fact : unitfacts::edits(m_controls)) {
        fact.edit->setText(stored(fact.column));
    }
    unitfacts::showCheckState(ui->cb_163, stored("item_163"));

    // Each list is filled before showCode selects the stored code in it; the other order would
    // find no item to select.
    widgets::FillCodeList(m_dm.Tblzdxx, QStringLiteral("item_62"), ui->cb_62, true);
    unitfacts::showCode(ui->cb_62, stored("item_62"));
    widgets::FillCodeList(m_dm.Tblzdxx, QStringLiteral("item_41_3"), ui->cb_41_3, true);
    unitfacts::showCode(ui->cb_41_3, stored("item_41_3"));
    widgets::FillPairList(m_dm.tblProvince, ui->cb_64, QStringLiteral("Province_i"),
                          QStringLiteral("Province_n"), true);
    unitfacts::showCode(ui->cb_64, stored("item_64"));
    widgets::FillPairList(m_dm.tblLsbw, ui->cb_63, QStringLiteral("Bwdm"), QStringLiteral("Bwmc"),
                          false);
    unitfacts::showCode(ui->cb_63, stored("item_63"));
}

void Tdw_Form::CheckDwForm() {
    unitfacts::check(m_controls);
}

bool Tdw_Form::IsDwFormUnchanged() {
    // Compares the controls against a freshly read row, so a store made in the meantime counts as
    // the base.
    return unitfacts::unchanged(m_controls, ReportingUnitRow(m_dm));
}

void Tdw_Form::cb_62Change() {
    unitfacts::attributeChanged(m_controls, m_dm.Tblzdxx);
}

// profileRow is the rowid to update, or negative to insert a new row.
QString Tdw_Form::saveStatement(int64_t profileRow) const {
    const auto& c = m_controls;
    const std::vector<std::pair<const char*, QString>> values = {
        {"item_9", c.Edt_9->text()},
        {"item_420", c.Edt_420->text()},
        {"item_37", c.Edt_37->text()},
        {"item_38", c.Edt_38->text()},
        {"item_39", c.Edt_39->text()},
        {"item_40", c.Edt_40->text()},
        {"item_60", c.Edt_60->text()},
        {"item_62", wholeCode(c.cb_62)},
        {"item_163", c.cb_163->isChecked() ? QStringLiteral("1") : QStringLiteral("0")},
        {"item_41_3", wholeCode(c.ownership)},
        {"item_64", wholeCode(c.cb_64)},
        {"item_63", wholeCode(c.cb_63)},
        {"item_41", c.Edt_41->text()},
        {"item_41_2", c.Edt_41_2->text()},
        {"item_61", c.Edt_61->text()},
    };
    // Every value is quoted, the codes too: a kept code comes from the stored data.
    QStringList columns;
    QStringList quoted;
    QStringList assignments;
    // Every value goes through QuoteSqlText and between single quotes, so update and insert get
    // the same literal.
    for (const auto& [column, value] : values) {
        const QString literal = QuoteSqlText(value);
        columns << QString::fromLatin1(column);
        quoted << literal;
        assignments << QString::fromLatin1(column) + QStringLiteral("='") + literal +
                           QStringLiteral("'");
    }
    // For example, profileRow 3 gives "update dwqk set item_9='…',… where rowid=3". Passing -1
    // gives "insert into dwqk (item_9,…) values ('…',…)".
    if (profileRow >= 0) {
        return QStringLiteral("update dwqk set ") + assignments.join(QLatin1Char(',')) +
               QStringLiteral(" where rowid=") + QString::number(profileRow);
    }
    return QStringLiteral("insert into dwqk (") + columns.join(QLatin1Char(',')) +
           QStringLiteral(") values ('") + quoted.join(QStringLiteral("','")) +
           QStringLiteral("')");
}

bool Tdw_Form::Button1Click() {
    try {
        // A refused check has already warned the user, so the store just stops and keeps the
        // input.
        CheckDwForm();
    } catch (const SilentAbort&) {
        return false;
    }
    store::Query& profile = ReportingUnitRow(m_dm);
    // The query's own SQL is kept, because running the statement replaces it.
    const std::string kept = profile.sql();
    const std::string statement =
        saveStatement(profile.recordCount() > 0 ? profile.bookmark() : -1).toStdString();
    // The query is closed before its SQL is swapped.
    profile.close();
    try {
        profile.setSql(statement);
        profile.execSql();
    } catch (...) {
        // The profile query is left as it was whatever the statement did.
        TDM::OpenQuerySql(profile, kept);
        throw;
    }
    widgets::ShowWarning(QStringLiteral("存储成功！"));
    // The query is reopened before profileStored, so listeners read the stored row. The signal is
    // emitted only after a successful store.
    TDM::OpenQuerySql(profile, kept);
    emit profileStored();
    done(QDialog::Accepted);
    return true;
}

void Tdw_Form::Button2Click() {
    try {
        // Button2 checks the required controls first, so an incomplete form cannot be left this
        // way. The close box and reject skip that check.
        CheckDwForm();
    } catch (const SilentAbort&) {
        return;
    }
    leaveWithoutCheck();
}

void Tdw_Form::leaveWithoutCheck() {
    // An unchanged form closes at once without asking.
    if (!IsDwFormUnchanged()) {
        const int answer = widgets::Dialogs::instance().message(
            this, widgets::Icon::Question, QStringLiteral("请注意！"),
            QStringLiteral("记录已经更改,是否保存？"), widgets::Yes | widgets::No, widgets::Yes);
        if (answer == widgets::Yes) {
            // A successful save closes the window; a refused one keeps the input.
            Button1Click();
            return;
        }
    }
    // Any answer but Yes drops the changes and rejects the dialog.
    done(QDialog::Rejected);
}

void Tdw_Form::closeEvent(QCloseEvent* event) {
    // The event is ignored so the window does not close by itself; leaveWithoutCheck closes it
    // through done.
    event->ignore();
    leaveWithoutCheck();
}

void Tdw_Form::reject() {
    // Escape calls reject, so it takes the same path instead of QDialog's plain rejection.
    leaveWithoutCheck();
}
