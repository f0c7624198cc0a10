#pragma once

#include <QLineEdit>
#include <QSignalBlocker>
#include <QStringList>
#include <QTest>
#include <vector>

#include "MainWindowFixture.h"
#include "QtPrinters.h"
#include "RecordPage.h"
#include "ScriptedDialogs.h"
#include "TableRows.h"

namespace testsupport {

// The main window over records of one year, its list on the first record of the type, and
// scripted message boxes.
class PageFixture : public MainWindowTest {
protected:
    void openRecords(const std::vector<Row>& records, int typeIndex = 0) {
        start(records);
        {
            const QSignalBlocker blocker(ui->ComboBox1);
            ui->ComboBox1->setCurrentIndex(typeIndex);
        }
        m_form->QueryRecordList(DM->Qryhvel, ui->ComboBox1, ui->cbYear, ui->btn_page02);
    }

    Row stored(const char* key) const { return findRow(m_program.file("hvel.DBF"), "ITEM_4", key); }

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

    testsupport::ScriptedDialogs m_boxes;
};

}  // namespace testsupport
