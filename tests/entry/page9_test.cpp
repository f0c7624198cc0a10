// The appraisal certificate page "鉴定证书内容" and the help windows.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "PageFixture.h"
#include "Unit2.h"
#include "Unitpage9.h"
#include "ui_Unitpage9.h"
#include "yyPrintUnit13.h"

using testsupport::record;
using testsupport::Row;

namespace {

// Fixture for the certificate page: it opens a single record, builds the page over that record and
// keeps both the page and its generated form pointer for the test bodies to drive.
class Page9Test : public testsupport::PageFixture {
protected:
    // Type index 0 stores record type "1" and any other index stores "2". The same index goes to
    // openRecords. The page is built only after the record is open, so that loadRecord reads the
    // queried row with the given fields already in it.
    void openPage(Row fields = {}, int typeIndex = 0) {
        openRecords({record("2004000001", typeIndex == 0 ? "1" : "2", std::move(fields))},
                    typeIndex);
        page = std::make_unique<TFpage9>(*m_dm, m_main, help());
        p = page->form();
        page->loadRecord(DM->Qryhvel);
    }

    // The page is reset before the base fixture tears down, so it is gone before the objects it
    // was built over, the data module and the main window, are torn down.
    void TearDown() override {
        page.reset();
        PageFixture::TearDown();
    }

    std::unique_ptr<TFpage9> page;
    Ui::TFpage9* p = nullptr;
};

// A full certificate loads into the three controls. The date's presence decides which of the two
// date controls is visible.
TEST_F(Page9Test, LoadsTheCertificate) {
    openPage({{"ITEM_301", "鉴字[2004]第12号"},
              {"ITEM_302", "2004.03.05"},
              {"ITEM_303", "同意通过鉴定。\r\n第二行"}});
    EXPECT_EQ(p->Edt_301->text(), QStringLiteral("鉴字[2004]第12号"));
    // A stored date leaves the "cleared" box unticked. The picker is then shown, and the text edit
    // that stands in for a cleared date is hidden.
    EXPECT_FALSE(p->CheckBox_302->isChecked());
    EXPECT_EQ(p->DTP_302->date(), QDate(2004, 3, 5));
    EXPECT_FALSE(p->DTP_302->isHidden());
    EXPECT_TRUE(p->EDT_302->isHidden());
    // The stored "\r\n" line break comes back as a plain "\n" in the memo editor.
    EXPECT_EQ(p->Mo_303->toPlainText(), QStringLiteral("同意通过鉴定。\n第二行"));
    EXPECT_TRUE(p->Mo_13_2->toPlainText().isEmpty());
    // Loading alone must not count as a change, or leaving the page would ask a needless question.
    EXPECT_TRUE(page->isUnchanged());
}

TEST_F(Page9Test, UnreadableDateIsReportedAndThePageStillLoads) {
    // Month 13 and day 40 cannot be parsed. The page reports the stored text in one message box
    // and still finishes loading instead of stopping.
    openPage({{"ITEM_302", "2004.13.40"}});
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral(
                              "本项登记日期：'2004.13.40'不是正确的时间格式！现在已经更换。")});
}

// One save scenario: the checkbox state, the picked date and the memo text typed before saving,
// and the stored fields to compare afterwards.
struct SaveCase {
    const char* name;
    bool cleared;
    QDate date;
    const char* memo;  // typed into 鉴定意见
    Row expected;
};

// Gives gtest the case name to print for a failing parameter, instead of a raw byte dump of the
// struct.
void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

class Page9SaveTest : public Page9Test, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(Page9SaveTest, StoresTheFields) {
    const SaveCase& c = GetParam();
    openPage({{"ITEM_302", "2003.01.01"}});
    p->Edt_301->setText(QStringLiteral("证书号"));
    p->CheckBox_302->setChecked(c.cleared);
    p->DTP_302->setDate(c.date);
    p->Mo_303->setPlainText(QString::fromUtf8(c.memo));
    // btnSave01Click returns true on success. The page then shows the success box and marks page
    // code "09" on the main window, once each.
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("存储成功！")});
    EXPECT_EQ(m_main.marked, QStringList{QStringLiteral("09")});
    const Row row = stored("2004000001");
    // Only the fields the case lists are compared, so the cleared and tab cases check just the
    // field they are about.
    for (const auto& [field, value] : c.expected) {
        EXPECT_EQ(row.at(field), value) << field;
    }
}

// The first case stores the picked date as dotted year.month.day text. The second shows that a
// ticked box stores an empty date whatever the picker holds. In the third, a tab becomes a blank
// and "\n" becomes "\r\n".
INSTANTIATE_TEST_SUITE_P(
    Cases, Page9SaveTest,
    ::testing::Values(
        SaveCase{"date_as_text",
                 false,
                 QDate(2004, 3, 5),
                 "意见",
                 {{"ITEM_301", "证书号"}, {"ITEM_302", "2004.03.05"}, {"ITEM_303", "意见"}}},
        SaveCase{"cleared_date_is_empty", true, QDate(2004, 3, 5), "意见", {{"ITEM_302", ""}}},
        SaveCase{"tab_becomes_blank",
                 false,
                 QDate(2004, 3, 5),
                 "甲\t乙\n丙",
                 {{"ITEM_303", "甲 乙\r\n丙"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Page9Test, ClearedDateShowsTheEditAndClickingItBringsThePickerBack) {
    openPage({});
    EXPECT_TRUE(p->CheckBox_302->isChecked());
    EXPECT_TRUE(p->DTP_302->isHidden());
    EXPECT_FALSE(p->EDT_302->isHidden());
    QTest::mouseClick(p->EDT_302, Qt::LeftButton);
    EXPECT_FALSE(p->CheckBox_302->isChecked());
    EXPECT_FALSE(p->DTP_302->isHidden());
    EXPECT_TRUE(p->EDT_302->isHidden());
}

TEST_F(Page9Test, ChangeCheckSeesEveryControl) {
    openPage({{"ITEM_302", "2004.03.05"}, {"ITEM_13_2", "前景  "}});
    EXPECT_TRUE(page->isUnchanged());
    // ITEM_13_2 is stored with two trailing blanks, and the unpadded text still counts as equal
    // because the comparison trims before comparing.
    p->Mo_13_2->setPlainText(QStringLiteral("前景"));  // trimmed texts compare
    EXPECT_TRUE(page->isUnchanged());
    p->DTP_302->setDate(QDate(2004, 3, 6));
    EXPECT_FALSE(page->isUnchanged());
    p->DTP_302->setDate(QDate(2004, 3, 5));
    // The original date is restored first. Ticking the box then still counts as a change, so the
    // checkbox takes part in the check, not only the date.
    p->CheckBox_302->setChecked(true);
    EXPECT_FALSE(page->isUnchanged());
}

class Page9HelpTest : public Page9Test, public ::testing::WithParamInterface<int> {};

// A second page is built over its own two help windows, so the test can tell which one Button3
// shows: the first for type index 0, the other for type index 1.
TEST_P(Page9HelpTest, HelpFollowsTheType) {
    const int typeIndex = GetParam();
    openPage({}, typeIndex);
    THelpForm applied;
    THelpForm_rj others;
    TFpage9 helped(*m_dm, m_main, {applied, others});
    helped.Button3Click();
    // Exactly one window is shown per click, and it carries the common help title.
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0],
              typeIndex == 0 ? static_cast<QDialog*>(&applied) : static_cast<QDialog*>(&others));
    EXPECT_EQ(m_boxes.shown[0]->windowTitle(), QStringLiteral("帮助信息"));
}

INSTANTIATE_TEST_SUITE_P(Types, Page9HelpTest, ::testing::Values(0, 1), [](const auto& info) {
    return std::string(info.param == 0 ? "applied" : "soft_science");
});

// Button1 hides the help window. The memo text begins with the operating instructions heading.
TEST(HelpWindows, BackCloses) {
    THelpForm help;
    help.show();
    help.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    EXPECT_FALSE(help.isVisible());
    EXPECT_TRUE(help.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))
                    ->toPlainText()
                    .startsWith(QStringLiteral("一、 操作说明")));
}

}  // namespace
