// The record-page frame: value forms, control conventions, save and exit.
#include <gtest/gtest.h>

#include "ExitWays.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "PageFixture.h"
#include "RecordPage.h"

using testsupport::record;
using testsupport::Row;

namespace {

// A page with one control of every value form, over fields of section 03.
class TestPage : public RecordPage {
public:
    // Every control is created as a child of the page and named before it is wired. The save and
    // help buttons are only passed on to setUpFrame and setUpHelp, and the tests reach them
    // through btnSave01Click and Button3Click. quit is kept as a member because the exit cases
    // hand it to leave.
    TestPage(TDM& dm, widgets::MainWindowOperations& mainWindow, const HelpWindows& help)
        : RecordPage(dm, mainWindow, QStringLiteral("03")) {
        auto* save = button("btnSave01");
        auto* helpButton = button("Button3");
        quit = button("quit01");
        edt_130 = make<QLineEdit>("Edt_130");
        cb_21 = make<QComboBox>("cb_21");
        panel = make<QFrame>("Pl_126");
        // The boxes are parented to panel, not to the page. Their order in boxes follows the
        // suffixes 01 to 03, so the stored "03;" checks boxes[2] and clicking boxes[0] stores
        // "01;".
        for (const char* name : {"cb_126_01", "cb_126_02", "cb_126_03"}) {
            auto* box = new QCheckBox(panel);
            box->setObjectName(QString::fromLatin1(name));
            boxes.push_back(box);
        }
        edt_45 = make<QLineEdit>("Edt_45");
        memo = make<QPlainTextEdit>("Mo_133");
        date = make<QDateEdit>("DTP_121");
        // The text-date control is three widgets. While clear is checked, placeholder is shown and
        // picker is hidden; while it is unchecked, the reverse holds. LoadsEveryValueForm and
        // TextDateClearedAndUnreadable check both states.
        textDate.clear = make<QCheckBox>("CheckBox_34");
        textDate.picker = make<QDateEdit>("DTP_34");
        textDate.placeholder = make<QLineEdit>("Edit_34");

        // Each behaviour attached here is checked below. numericEdit is checked by
        // NumericEditTakesDigitsAndResetsPastedText. singleSelectPanel is checked by the click on
        // box 01 clearing box 03 in the save test. clearBlankOnClick is checked by
        // ClickingABlankMemoEmptiesIt.
        setUpFrame(save, quit);
        setUpHelp(helpButton, help);
        numericEdit(edt_45);
        singleSelectPanel(panel);
        clearBlankOnClick(memo);
        // There is one binding for each value form. required makes an emptied Edt_130 stop the
        // exit with the quoted label. codeField stores only the leading code, so "5  评估" becomes
        // "5". The two date bindings wrap an unreadable stored value between the given prefix and
        // suffix in their warning box.
        setFields({
            required(textField(edt_130, "ITEM_130", QStringLiteral("评价单位"))),
            codeField(cb_21, "ITEM_21", QStringLiteral("评价方式"), QStringLiteral("item_21")),
            choiceField(panel, "ITEM_126", QStringLiteral("课题来源"), 2),
            numberField(edt_45, "ITEM_45"),
            memoField(memo, "ITEM_133", QStringLiteral("测试报告")),
            dateField(date, "ITEM_121", QStringLiteral("登记日期"), QStringLiteral("'"),
                      QStringLiteral("'不是正确的时间格式！现在已经更换。")),
            textDateField(textDate, "ITEM_34", QStringLiteral("评价日期"),
                          QStringLiteral("本项评价日期：'"),
                          QStringLiteral("' 不是正确的时间格式！现在已经更换。")),
        });
    }

    // The new widget belongs to parent or, by default, to the page, so Qt's parent ownership
    // deletes it together with the page. The object name is set from Latin-1 because the names are
    // plain ASCII.
    template <typename T>
    T* make(const char* name, QWidget* parent = nullptr) {
        auto* widget = new T(parent != nullptr ? parent : this);
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    }
    QPushButton* button(const char* name) { return make<QPushButton>(name); }

    QPushButton* quit = nullptr;
    QLineEdit* edt_130 = nullptr;
    QComboBox* cb_21 = nullptr;
    QFrame* panel = nullptr;
    std::vector<QCheckBox*> boxes;
    QLineEdit* edt_45 = nullptr;
    QPlainTextEdit* memo = nullptr;
    QDateEdit* date = nullptr;
    TextDateControls textDate;
};

// This is the row each test opens unless it passes a changed copy. "2" is a code the combo lists,
// and "03;" selects the third box. The memo's CRLF must show as LF. The DateEdit field uses dashes
// and the text-date field uses dots.
const Row kStored = {{"ITEM_130", "省科技厅"},
                     {"ITEM_21", "2"},
                     {"ITEM_126", "03;"},
                     {"ITEM_45", "12"},
                     {"ITEM_133", "第一行\r\n第二行"},
                     {"ITEM_121", "2004-03-10"},
                     {"ITEM_34", "2004.05.06"}};

class RecordPageTest : public testsupport::PageFixture {
protected:
    // The record is opened first so that loadRecord has a row of record 2004000001 in DM->Qryhvel
    // to read. Each finished signal is counted in m_closes, which lets exit cases tell whether the
    // dialog closed.
    void openPage(Row fields = kStored) {
        openRecords({record("2004000001", "1", std::move(fields))});
        page = std::make_unique<TestPage>(*m_dm, m_main, help());
        QObject::connect(page.get(), &QDialog::finished, [this] { ++m_closes; });
        page->loadRecord(DM->Qryhvel);
    }

    // The page is destroyed before the fixture's teardown because it was built over m_dm and
    // m_main, which the fixture owns.
    void TearDown() override {
        page.reset();
        PageFixture::TearDown();
    }

    // This reads the persisted row rather than the dataset, so it shows only what a successful
    // post wrote. at throws if the field is missing from that row.
    std::string storedField(const char* field) const { return stored("2004000001").at(field); }

    std::unique_ptr<TestPage> page;
    int m_closes = 0;
};

// On load, the combo shows code "2" with its label and only the third box is checked. CRLF in the
// memo becomes LF. A non-empty text date leaves clear unchecked, the picker visible and the
// placeholder hidden. A fresh load counts as unchanged and raises no box.
TEST_F(RecordPageTest, LoadsEveryValueForm) {
    openPage();
    EXPECT_EQ(page->edt_130->text(), QStringLiteral("省科技厅"));
    EXPECT_EQ(page->cb_21->currentText(), QStringLiteral("2  验收"));
    EXPECT_TRUE(page->boxes[2]->isChecked());
    EXPECT_FALSE(page->boxes[0]->isChecked());
    EXPECT_EQ(page->edt_45->text(), QStringLiteral("12"));
    EXPECT_EQ(page->memo->toPlainText(), QStringLiteral("第一行\n第二行"));
    EXPECT_EQ(page->date->date(), QDate(2004, 3, 10));
    EXPECT_FALSE(page->textDate.clear->isChecked());
    EXPECT_EQ(page->textDate.picker->date(), QDate(2004, 5, 6));
    EXPECT_TRUE(page->textDate.picker->isVisibleTo(page.get()));
    EXPECT_FALSE(page->textDate.placeholder->isVisibleTo(page.get()));
    EXPECT_TRUE(page->isUnchanged());
    EXPECT_TRUE(m_boxes.boxes.empty());
}

// Each form is followed through one save. The combo keeps only "5". An emptied numeric field
// stores "" rather than 0. The memo's tab becomes a blank both in the store and back in the
// control, and LF is written as CRLF. A checked clear box stores "". Success marks section "03"
// and restores the unchanged state.
TEST_F(RecordPageTest, SaveWritesEveryValueFormAndMarksTheSection) {
    openPage();
    page->edt_130->setText(QStringLiteral("新单位"));
    page->cb_21->setCurrentIndex(page->cb_21->findText(QStringLiteral("5  评估")));
    page->boxes[0]->click();  // single choice: 03 goes
    page->edt_45->clear();
    page->memo->setPlainText(QStringLiteral("甲\t乙\n丙"));
    page->date->setDate(QDate(2004, 4, 1));
    page->textDate.clear->setChecked(true);
    EXPECT_FALSE(page->isUnchanged());

    EXPECT_TRUE(page->btnSave01Click());
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("存储成功！")});
    EXPECT_EQ(m_main.marked, QStringList{QStringLiteral("03")});
    EXPECT_EQ(storedField("ITEM_130"), "新单位");
    EXPECT_EQ(storedField("ITEM_21"), "5");
    EXPECT_EQ(storedField("ITEM_126"), "01;");
    EXPECT_EQ(storedField("ITEM_45"), "");  // emptied, not 0
    EXPECT_EQ(storedField("ITEM_133"), "甲 乙\r\n丙");
    EXPECT_EQ(page->memo->toPlainText(), QStringLiteral("甲 乙\n丙"));
    EXPECT_EQ(storedField("ITEM_121"), "2004-04-01");
    EXPECT_EQ(storedField("ITEM_34"), "");
    EXPECT_TRUE(page->isUnchanged());

    // With clear unchecked, the picker's date is stored in dotted form, so 2005-01-02 is written
    // as "2005.01.02".
    page->textDate.clear->setChecked(false);
    page->textDate.picker->setDate(QDate(2005, 1, 2));
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(storedField("ITEM_34"), "2005.01.02");
}

// A code missing from the combo's list, here "8", is shown bare and saved back as it was. Choosing
// list index 0 replaces it with "1".
TEST_F(RecordPageTest, CodeTheListDoesNotOfferIsKept) {
    Row fields = kStored;
    fields["ITEM_21"] = "8";
    openPage(fields);
    EXPECT_EQ(page->cb_21->currentText(), QStringLiteral("8"));
    EXPECT_TRUE(page->isUnchanged());
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(storedField("ITEM_21"), "8");

    page->cb_21->setCurrentIndex(0);
    EXPECT_FALSE(page->isUnchanged());
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(storedField("ITEM_21"), "1");
}

// The emoji has no GBK encoding, so the post is refused. One box appears, with the prompt title
// and only an OK button. The stored row and the dataset keep their values, and the dataset is back
// in Browse state. The typed text stays in the edit and no section is marked.
TEST_F(RecordPageTest, FailedPostWritesNothingAndKeepsTheInput) {
    openPage();
    page->edt_130->setText(QStringLiteral("新单位"));
    page->edt_45->setText(QStringLiteral("99"));
    page->memo->setPlainText(QStringLiteral("GBK has no \U0001F600"));
    EXPECT_FALSE(page->btnSave01Click());

    ASSERT_EQ(m_boxes.boxes.size(), 1u);
    EXPECT_EQ(m_boxes.boxes[0].title, QStringLiteral("提示"));
    EXPECT_EQ(m_boxes.boxes[0].buttons, widgets::Ok);
    EXPECT_EQ(storedField("ITEM_130"), "省科技厅");
    EXPECT_EQ(storedField("ITEM_45"), "12");
    EXPECT_EQ(DM->Qryhvel.state(), store::Dataset::State::Browse);
    EXPECT_EQ(DM->Qryhvel.field("ITEM_130").asText(), "省科技厅");
    EXPECT_EQ(page->edt_130->text(), QStringLiteral("新单位"));
    EXPECT_TRUE(m_main.marked.isEmpty());  // no section is marked
}

// The limit is counted in GBK bytes, and each of these characters takes 2. Inserting 50 (100
// bytes) into the 80-byte field keeps 40 characters, and a further typed character is refused once
// the field is full.
TEST_F(RecordPageTest, TextIsHeldToTheFieldsGbkWidthAtTheEdit) {
    openPage();
    page->edt_130->clear();
    page->edt_130->insert(QString(50, QChar(0x7532)));  // 100 bytes for an 80-byte field
    EXPECT_EQ(page->edt_130->text().size(), 40);
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("乙"));
    QApplication::sendEvent(page->edt_130, &typed);
    EXPECT_EQ(page->edt_130->text().size(), 40);
    ASSERT_TRUE(page->btnSave01Click());
    EXPECT_EQ(storedField("ITEM_130"), QString(40, QChar(0x7532)).toStdString());
}

// Typed keys other than digits are dropped, so "1a2.3 " leaves "123" and raises no box. Pasted
// text is judged as a whole: "12a" is rejected with a message that names it, and the edit is reset
// to "0".
TEST_F(RecordPageTest, NumericEditTakesDigitsAndResetsPastedText) {
    openPage();
    page->edt_45->clear();
    page->edt_45->setFocus();
    QTest::keyClicks(page->edt_45, QStringLiteral("1a2.3 "));
    EXPECT_EQ(page->edt_45->text(), QStringLiteral("123"));
    EXPECT_TRUE(m_boxes.boxes.empty());

    page->edt_45->clear();
    QApplication::clipboard()->setText(QStringLiteral("12a"));
    page->edt_45->paste();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("12a 不是正确的数据格式！现在已经置零")});
    EXPECT_EQ(page->edt_45->text(), QStringLiteral("0"));
}

// Only a memo holding nothing but blanks and line breaks is emptied by a click. Text with visible
// characters keeps its surrounding blanks and its newline.
TEST_F(RecordPageTest, ClickingABlankMemoEmptiesIt) {
    openPage();
    page->memo->setPlainText(QStringLiteral("  \n \n"));
    QTest::mouseClick(page->memo->viewport(), Qt::LeftButton);
    EXPECT_TRUE(page->memo->toPlainText().isEmpty());
    page->memo->setPlainText(QStringLiteral(" 文字 \n"));
    QTest::mouseClick(page->memo->viewport(), Qt::LeftButton);
    EXPECT_EQ(page->memo->toPlainText(), QStringLiteral(" 文字 \n"));
}

// An empty stored text date checks clear and shows the placeholder. A click on the placeholder
// unchecks clear and shows the picker. A reload of the unreadable "2004.13.45" then shows it
// between the field's prefix and suffix, and the picker keeps its earlier date of 2003-01-01.
TEST_F(RecordPageTest, TextDateClearedAndUnreadable) {
    Row fields = kStored;
    fields["ITEM_34"] = "";
    openPage(fields);
    EXPECT_TRUE(page->textDate.clear->isChecked());
    EXPECT_TRUE(page->textDate.placeholder->isVisibleTo(page.get()));
    EXPECT_FALSE(page->textDate.picker->isVisibleTo(page.get()));
    QTest::mouseClick(page->textDate.placeholder, Qt::LeftButton);
    EXPECT_FALSE(page->textDate.clear->isChecked());
    EXPECT_TRUE(page->textDate.picker->isVisibleTo(page.get()));

    page->textDate.picker->setDate(QDate(2003, 1, 1));
    fields["ITEM_34"] = "2004.13.45";
    DM->Qryhvel.edit();
    DM->Qryhvel.field("ITEM_34").set(store::Value("2004.13.45"));
    DM->Qryhvel.post();
    page->loadRecord(DM->Qryhvel);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral(
                              "本项评价日期：'2004.13.45' 不是正确的时间格式！现在已经更换。")});
    EXPECT_EQ(page->textDate.picker->date(), QDate(2003, 1, 1));
}

// The page is built on the stack over two help forms. With the default type, Button3 shows the
// first form. After m_main.type is set to 2, it shows the second. Each form is shown once, in that
// order.
TEST_F(RecordPageTest, HelpFollowsTheType) {
    openRecords({record("2004000001", "1", kStored)});
    THelpForm applied;
    THelpForm_rj others;
    TestPage helped(*m_dm, m_main, {applied, others});
    helped.Button3Click();
    m_main.type = 2;
    helped.Button3Click();
    EXPECT_EQ(m_boxes.shown, (std::vector<QDialog*>{static_cast<QDialog*>(&applied),
                                                    static_cast<QDialog*>(&others)}));
}

// Opening the page performs no lock check. quit01 finishes the dialog once and asks the main
// window for exactly one lock check.
TEST_F(RecordPageTest, ClosingThePageEvaluatesTheLock) {
    openPage();
    EXPECT_EQ(m_main.lockChecks, 0);
    page->quit01Click();
    EXPECT_EQ(m_closes, 1);
    EXPECT_EQ(m_main.lockChecks, 1);
}

// ---- the exit procedure -------------------------------------------------------------------

using testsupport::Way;
using testsupport::wayName;

// This describes one exit scenario. edit runs while the page is shown, and answers are the replies
// queued for question boxes, in order. messages are the expected box texts, in order. closes says
// whether finished should fire.
struct ExitCase {
    const char* name;
    std::function<void(TestPage&)> edit;
    std::vector<int> answers;
    std::vector<const char*> messages;  // "" stands for the table's own error text
    bool closes;
    const char* storedName;  // ITEM_130 afterwards
    const char* shownName;   // Edt_130 afterwards
};

// Gives gtest the case name to print instead of a byte dump of the struct, which holds a
// std::function.
void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class ExitTest : public RecordPageTest,
                 public ::testing::WithParamInterface<std::tuple<ExitCase, Way>> {};

// Answers are queued before the page is shown so the question box finds them. The edit and the
// exit happen inside onExec, so the exit path runs while the page is shown. An empty message entry
// is checked only by its title, because its text comes from the table.
TEST_P(ExitTest, ChecksAsksAndSaves) {
    const auto& [c, way] = GetParam();
    openPage();
    for (int answer : c.answers) {
        m_boxes.answers.push_back(answer);
    }
    // way is copied in by an init-capture. c is reached by reference, which holds because showPage
    // returns before GetParam's value goes away.
    m_boxes.onExec = [&, way = way](QDialog&) {
        c.edit(*page);
        testsupport::leave(*page, *page->quit, way);
    };
    page->showPage();

    ASSERT_EQ(m_boxes.boxes.size(), c.messages.size());
    for (size_t i = 0; i < c.messages.size(); ++i) {
        // An empty string is detected through its first character being the terminator.
        if (*c.messages[i] != '\0') {
            EXPECT_EQ(m_boxes.boxes[i].text, QString::fromUtf8(c.messages[i]));
        } else {
            EXPECT_EQ(m_boxes.boxes[i].title, QStringLiteral("提示"));
        }
    }
    // Whenever a reply was queued, the first box must be the Yes/No question with its own title
    // and the Question icon.
    if (!c.answers.empty()) {
        EXPECT_EQ(m_boxes.boxes[0].title, QStringLiteral("请注意！"));
        EXPECT_EQ(m_boxes.boxes[0].icon, widgets::Icon::Question);
        EXPECT_EQ(m_boxes.boxes[0].buttons, widgets::Yes | widgets::No);
    }
    EXPECT_EQ(m_closes, c.closes ? 1 : 0);
    EXPECT_EQ(storedField("ITEM_130"), c.storedName);
    EXPECT_EQ(page->edt_130->text(), QString::fromUtf8(c.shownName));
}

// Gives the required unit name a new non-empty value, so the page counts as changed without
// failing the required check.
void rename(TestPage& page) {
    page.edt_130->setText(QStringLiteral("新单位"));
}

// Every case runs for each of three ways of leaving, so all three must ask the same question and
// save or refuse the same way. An unchanged page closes silently. No closes without storing but
// leaves the typed name in the edit. A refused save keeps the page open. An emptied required field
// stops the exit before any question.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExitTest,
    ::testing::Combine(::testing::Values(
                           ExitCase{
                               "unchanged", [](TestPage&) {}, {}, {}, true, "省科技厅", "省科技厅"},
                           ExitCase{"changed_no",
                                    rename,
                                    {widgets::No},
                                    {"记录已经更改,是否保存？"},
                                    true,
                                    "省科技厅",
                                    "新单位"},
                           ExitCase{"changed_yes",
                                    rename,
                                    {widgets::Yes},
                                    {"记录已经更改,是否保存？", "存储成功！"},
                                    true,
                                    "新单位",
                                    "新单位"},
                           // The save fails on a value the table refuses: the page stays open.
                           ExitCase{"changed_yes_failing_save",
                                    [](TestPage& page) {
                                        rename(page);
                                        // The emoji cannot be encoded in GBK, so the Yes answer
                                        // leads to a refused post and a prompt box carrying the
                                        // table's own text.
                                        page.memo->setPlainText(QStringLiteral("\U0001F600"));
                                    },
                                    {widgets::Yes},
                                    {"记录已经更改,是否保存？", ""},
                                    false,
                                    "省科技厅",
                                    "新单位"},
                           ExitCase{"required_field_empty",
                                    [](TestPage& page) { page.edt_130->clear(); },
                                    {},
                                    {"\"评价单位\"不能为空！"},
                                    false,
                                    "省科技厅",
                                    ""}),
                       ::testing::Values(Way::Button, Way::Escape, Way::WindowClose)),
    [](const auto& info) {
        // The instance name joins the case name and the way name with "_by_", for example
        // "changed_no_by_" followed by wayName of Escape.
        return std::string(std::get<0>(info.param).name) + "_by_" +
               wayName(std::get<1>(info.param));
    });

}  // namespace
