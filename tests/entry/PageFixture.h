#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStringList>
#include <QTest>
#include <memory>
#include <vector>

#include "DataModuleFixture.h"
#include "FixedClock.h"
#include "HelpWindows.h"
#include "QtPrinters.h"
#include "RecordPage.h"
#include "RecordingClassPicker.h"
#include "RecordingMainWindow.h"
#include "ScriptedDialogs.h"
#include "SqlText.h"
#include "TableRows.h"
#include "Unit2.h"
#include "yyPrintUnit13.h"

namespace testsupport {

// The data module over records, the record list on the first record of a type as the main
// window lists it, a recording main window and picker for the windows to reach, and scripted
// message boxes.
class PageFixture : public DataModuleTest {
protected:
    // The records, listed as the main window lists them at its first showing: the first type,
    // the newest year.
    void start(const std::vector<Row>& records, const std::vector<Row>& persons = {},
               bool withUnit = true) {
        startData(records, persons, withUnit);
        if (!HasFatalFailure()) {
            listRecords(0);
        }
    }

    // The records of one year, the list on the first record of the type of typeIndex (the
    // main window's type selector), which is then the main window's type.
    void openRecords(const std::vector<Row>& records, int typeIndex = 0) {
        startData(records);
        if (!HasFatalFailure()) {
            listRecords(typeIndex);
        }
    }

    // The record list of the type of typeIndex and the newest year, as the main window runs it.
    void listRecords(int typeIndex) {
        m_main.type = typeIndex + 1;
        store::Query& years = m_dm->tempquery;
        RunQuerySql(years, QStringLiteral("select item_4 from hvel order by item_4 desc"));
        const QString year =
            years.recordCount() > 0
                ? QString::fromStdString(years.field("item_4").asText()).left(4).trimmed()
                : QString();
        RunQuerySql(m_dm->Qryhvel,
                    QStringLiteral("select * from hvel where item_cglb='%1' and item_4 like '%2%'")
                        .arg(m_main.type)
                        .arg(QuoteSqlText(year)));
    }

    // The help windows the pages and lists open, made on first use.
    HelpWindows help() {
        if (!m_helpApplied) {
            m_helpApplied = std::make_unique<THelpForm>();
            m_helpOthers = std::make_unique<THelpForm_rj>();
        }
        return {*m_helpApplied, *m_helpOthers};
    }

    void TearDown() override {
        m_helpOthers.reset();
        m_helpApplied.reset();
        DataModuleTest::TearDown();
    }

    Row stored(const char* key) const { return findRow(m_program.file("hvel.DBF"), "ITEM_4", key); }

    static QStringList items(QComboBox* combo) {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i) {
            list << combo->itemText(i);
        }
        return list;
    }

    QStringList boxTexts() const {
        QStringList texts;
        for (const auto& box : m_boxes.boxes) {
            texts << box.text;
        }
        return texts;
    }

    // A number edit emptied, typed into and then pasted over: it shows shown after the typing
    // and still after the paste, which is refused with the message refusal.
    void expectKeptNumber(QLineEdit* edit, const QString& typed, const QString& shown,
                          const QString& pasted, const QString& refusal) {
        edit->clear();
        QTest::keyClicks(edit, typed);
        EXPECT_EQ(edit->text(), shown);
        EXPECT_TRUE(m_boxes.boxes.empty());
        edit->selectAll();
        edit->insert(pasted);
        EXPECT_EQ(edit->text(), shown);
        EXPECT_EQ(boxTexts(), QStringList{refusal});
        m_boxes.boxes.clear();
    }

    // Saves page, which says "存储成功！", and leaves it: nothing is asked and it closes.
    void expectSavedAndLeftWithoutQuestion(RecordPage& page) {
        ASSERT_TRUE(page.btnSave01Click());
        EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("存储成功！")});
        m_boxes.boxes.clear();
        int closes = 0;
        QObject::connect(&page, &QDialog::finished, [&] { ++closes; });
        page.quit01Click();
        EXPECT_TRUE(m_boxes.boxes.empty());
        EXPECT_EQ(closes, 1);
    }

    RecordingMainWindow m_main;
    RecordingClassPicker m_picker;
    ScriptedDialogs m_boxes;
    FixedClock m_clock{QDate(2026, 12, 10)};

private:
    std::unique_ptr<THelpForm> m_helpApplied;
    std::unique_ptr<THelpForm_rj> m_helpOthers;
};

}  // namespace testsupport
