/*
 * Provides one memo dialog that each subclass binds to a caption and a column of the unit table.
 * showFor copies a page memo's text in and runs the window modally. Button1Click writes the text
 * into the unit row inside a RowsUnit, then copies it back to the page memo; Button2Click only
 * closes.
 */
#include "MemoEditors.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "Dataset.h"
#include "Dialogs.h"
#include "RowsUnit.h"
#include "UnitDM.h"
#include "Unitpage4a.h"
#include "ui_MemoEditor.h"

// These start null and hold an editor only once they are assigned.
TFormstudy* Formstudy = nullptr;
Tformadvantage* formadvantage = nullptr;
Tformunitintrod* formunitintrod = nullptr;

UnitMemoEditor::UnitMemoEditor(TDM& dm, const QString& caption, std::string column, QWidget* parent)
    : QDialog(parent),
      m_dm(dm),
      ui(std::make_unique<Ui::TUnitMemoEditor>()),
      m_column(std::move(column)) {
    ui->setupUi(this);
    setWindowTitle(caption);
    connect(ui->Button1, &QPushButton::clicked, this, &UnitMemoEditor::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &UnitMemoEditor::Button2Click);
}

UnitMemoEditor::~UnitMemoEditor() = default;

int UnitMemoEditor::showFor(QPlainTextEdit* pageMemo) {
    // Held in a QPointer, so if the page memo is destroyed while this window is open, the
    // copy-back in Button1Click is skipped instead of touching a deleted widget.
    m_pageMemo = pageMemo;
    ui->Memo1->setPlainText(pageMemo->toPlainText());
    return widgets::Dialogs::instance().exec(*this);
}

void UnitMemoEditor::Button1Click() {
    const QString typed = ui->Memo1->toPlainText();
    QString stored = typed;
    // The row keeps "\r\n" line ends while the page memo gets the typed text with plain "\n": for
    // example "a\nb" is stored as "a\r\nb".
    stored.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    store::Table& unit = m_dm.Tblunit;
    // The row does not stay half edited; the error goes to the default error box.
    RowsUnit(m_dm.database()).touching(unit).run([&] {
        registeringunit::editUnitRow(unit);
        // An empty text is stored as null, not as an empty string.
        unit.field(m_column).set(stored.isEmpty() ? store::Value()
                                                  : store::Value(stored.toStdString()));
        unit.post();
    });
    if (m_pageMemo != nullptr) {
        m_pageMemo->setPlainText(typed);
    }
}

void UnitMemoEditor::Button2Click() {
    done(QDialog::Rejected);
}

TFormstudy::TFormstudy(TDM& dm, QWidget* parent)
    : UnitMemoEditor(dm, QStringLiteral("简要说明及补充"), "studydirec", parent) {}

Tformadvantage::Tformadvantage(TDM& dm, QWidget* parent)
    : UnitMemoEditor(dm, QStringLiteral("研发优势简要说明"), "advantage", parent) {}

Tformunitintrod::Tformunitintrod(TDM& dm, QWidget* parent)
    : UnitMemoEditor(dm, QStringLiteral("单位简介"), "unitintrod", parent) {}
