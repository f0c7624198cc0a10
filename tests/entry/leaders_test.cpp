// The registering unit's discipline leaders: the list "学科带头人情况" and its dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <functional>

#include "Finto11Unit.h"
#include "LineEdits.h"
#include "PageFixture.h"
#include "Product.h"
#include "UnitWindows.h"
#include "Unitpage11.h"
#include "Unitpage4a.h"
#include "ui_Finto11Unit.h"
#include "ui_Unitpage11.h"
#include "ui_Unitpage4a.h"

using testsupport::readRows;
using testsupport::Row;

namespace {

// Builds a unitexpert row for unitcode with item_187 as its number. Every other field is fixed, so
// each leader shows in the grid as "男", "软件" and "1960.05". The default code matches the unit row
// that open() appends.
Row leader(const char* number, const char* name, const char* unitcode = "9990001000") {
    return {{"unitcode", unitcode},  {"item_187", number}, {"item_180", name},  {"item_181", "1"},
            {"item_182", "1960.05"}, {"item_186", "说明"}, {"item_124_1", "02"}};
}

// Builds the unit page's windows over a data module that holds only the unit rows and leader rows
// given to open(). Each test calls open() first, then showList(), and drives the list and the
// dialog from inside the scripts that showList() runs.
class LeadersTest : public testsupport::PageFixture {
protected:
    // unitcode: the unit row's code; null for no unit row yet.
    void open(const std::vector<Row>& leaders, const char* unitcode = "9990001000") {
        // A null code appends no unit row. An empty string still appends one, with an empty code,
        // which is one of the LeaderBeforeUnitTest cases.
        if (unitcode != nullptr) {
            append("unit.dbf",
                   {{{"unitcode", unitcode}, {"unitlevel", "1"}, {"item_9", "某研究院"}}});
        }
        // The rows are appended before start() so that the data module opens its tables over them.
        append("unitexpert.dbf", leaders);
        // Passing false as withUnit leaves the unit row appended above as the only one, or none at
        // all when unitcode is null.
        start({}, {}, false);
        // The windows need the started data module, so they are made only after start(). help()
        // makes the two help windows on its first call.
        m_windows = std::make_unique<testsupport::UnitWindows>(*m_dm, m_main, m_picker, help());
        unitPage = &m_windows->unitPage;
        list = &m_windows->leaders;
        dialog = &m_windows->leaderDialog;
        d = dialog->form();
    }

    // The windows were built over the data module and the help windows. They are destroyed first,
    // because PageFixture::TearDown resets the help windows and then tears down the data module.
    void TearDown() override {
        m_windows.reset();
        PageFixture::TearDown();
    }

    // "学科带头人情况" on the unit's page; onList runs while the list is shown, onDialog while
    // the leader dialog is.
    void showList(const std::function<void()>& onList, const std::function<void()>& onDialog = {}) {
        // The lambda captures onList and onDialog by reference. Both live only as long as this
        // call, which is why onExec is set back to nullptr after the click.
        m_boxes.onExec = [&](QDialog& shown) {
            if (&shown == list && onList) {
                onList();
            } else if (&shown == dialog && onDialog) {
                onDialog();
            }
        };
        // The unit page works on the current unit row, so the first row is made current before the
        // click.
        DM->Tblunit.first();
        // Clicking opens the list modally, which runs onList. Opening the leader dialog from
        // inside onList runs onDialog, so both scripts run within this single click.
        unitPage->form()->BitBtndtr->click();
        m_boxes.onExec = nullptr;
    }

    // The texts go into the edits as given, with no exit handler run, so the save checks see them
    // raw. Sex index 1 is stored as "2" and field index 4 as "05", as
    // AddsSeveralLeadersInOneOpening shows.
    void fill(const char* name, const char* year, const char* month, const char* description) {
        d->edtry_180->setText(QString::fromUtf8(name));
        d->cbry_181->setCurrentIndex(1);
        d->Edt_both_1->setText(QString::fromUtf8(year));
        d->edt_both_2->setText(QString::fromUtf8(month));
        d->cbry_124_1->setCurrentIndex(4);
        d->edtry_186->setText(QString::fromUtf8(description));
    }

    // Reads Tblexpert under whatever filter the list has set. It then returns to the saved
    // bookmark, so reading does not move the list's current row. An empty table takes no bookmark,
    // marked by -1.
    QStringList listed(const char* field) const {
        QStringList values;
        store::Table& rows = DM->Tblexpert;
        const auto mark = rows.recordCount() > 0 ? rows.bookmark() : -1;
        for (rows.first(); !rows.eof(); rows.next()) {
            values << QString::fromStdString(rows.field(field).asText());
        }
        if (mark >= 0) {
            rows.gotoBookmark(mark);
        }
        return values;
    }

    // The texts of the list's grid column titled title, top to bottom, as the user sees them.
    QStringList shown(const QString& title) const {
        QTableView* grid = list->form()->DBGrid4;
        QAbstractItemModel* model = grid->model();
        QStringList values;
        for (int column = 0; model != nullptr && column < model->columnCount(); ++column) {
            if (!grid->isColumnHidden(column) &&
                model->headerData(column, Qt::Horizontal).toString() == title) {
                for (int row = 0; row < model->rowCount(); ++row) {
                    values << model->index(row, column).data().toString();
                }
            }
        }
        return values;
    }

    QString current(const char* field) const {
        return QString::fromStdString(DM->Tblexpert.field(field).asText());
    }

    // Reads the file rather than Tblexpert, so only what was actually written out counts.
    std::vector<Row> stored() const { return readRows(m_program.file("unitexpert.dbf")); }

    // Owns every window. The raw pointers below point into it and are valid from open() until
    // TearDown.
    std::unique_ptr<testsupport::UnitWindows> m_windows;
    TFpage4a* unitPage = nullptr;
    TFpage11* list = nullptr;
    TFinto11* dialog = nullptr;
    Ui::TFinto11* d = nullptr;
};

// The third leader belongs to another unit code and must be filtered out. The other two keep their
// numbers 5 and 7, because listing alone does not renumber.
TEST_F(LeadersTest, ListShowsTheUnitsLeadersWithoutRenumbering) {
    open({leader("5", "张三"), leader("7", "李四"), leader("1", "王五", "1234567890")});
    showList([&] {
        EXPECT_EQ(shown(QStringLiteral("姓名")),
                  (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
        EXPECT_EQ(shown(QStringLiteral("性别")),
                  (QStringList{QStringLiteral("男"), QStringLiteral("男")}));
        EXPECT_EQ(shown(QStringLiteral("研究领域")),
                  (QStringList{QStringLiteral("软件"), QStringLiteral("软件")}));
        EXPECT_EQ(shown(QStringLiteral("出生年月")),
                  (QStringList{QStringLiteral("1960.05"), QStringLiteral("1960.05")}));
        list->form()->quit01->click();
    });
    EXPECT_EQ(DM->Tblexpert.filter(), "unitcode='9990001000'");
    EXPECT_EQ(listed("item_187"), (QStringList{QStringLiteral("5"), QStringLiteral("7")}));
    EXPECT_TRUE(m_boxes.boxes.empty());
}

// After each successful save the dialog stays open with its fields emptied, so a second leader can
// be added in the same opening.
TEST_F(LeadersTest, AddsSeveralLeadersInOneOpening) {
    open({leader("1", "张三")});
    showList([&] { list->form()->Button2->click(); },
             [&] {
                 EXPECT_EQ(dialog->windowTitle(), QStringLiteral("新增－－【学科带头人名单】"));
                 EXPECT_EQ(d->cbry_181->currentIndex(), 0);
                 EXPECT_EQ(d->cbry_124_1->currentIndex(), -1);
                 // The blanks around the name are trimmed on adding: the row stores "李四". Compare
                 // EditsTheCurrentLeader, where an edited name keeps its blank.
                 fill("  李四  ", "1965", "3", "甲");
                 // The month exit pads one digit to two, so "3" becomes "03" and the birth month
                 // is stored as "1965.03".
                 dialog->edt_both_2Exit();
                 EXPECT_EQ(d->edt_both_2->text(), QStringLiteral("03"));
                 EXPECT_TRUE(dialog->Button1Click());
                 EXPECT_TRUE(d->edtry_180->text().isEmpty());
                 EXPECT_TRUE(d->edtry_186->text().isEmpty());
                 // Each leader's birth month is typed for that leader.
                 EXPECT_TRUE(d->Edt_both_1->text().isEmpty());
                 EXPECT_TRUE(d->edt_both_2->text().isEmpty());
                 d->edtry_180->setText(QStringLiteral("王五"));
                 // The year was emptied by the previous save, so this save is refused with
                 // "年份不合法！" and no row is written.
                 EXPECT_FALSE(dialog->Button1Click());
                 d->Edt_both_1->setText(QStringLiteral("1970"));
                 d->edt_both_2->setText(QStringLiteral("01"));
                 EXPECT_TRUE(dialog->Button1Click());
                 dialog->Button2Click();
             });
    // A refused save shows only its message. The rows then number 2 and 3, after the existing
    // leader 1.
    EXPECT_EQ(boxTexts(), (QStringList{QStringLiteral("存储成功！"), QStringLiteral("年份不合法！"),
                                       QStringLiteral("存储成功！")}));
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].at("item_180"), "李四");
    EXPECT_EQ(rows[1].at("item_187"), "2");
    EXPECT_EQ(rows[1].at("unitcode"), "9990001000");
    EXPECT_EQ(rows[1].at("item_181"), "2");
    EXPECT_EQ(rows[1].at("item_182"), "1965.03");
    EXPECT_EQ(rows[1].at("item_124_1"), "05");
    EXPECT_EQ(rows[1].at("item_186"), "甲");
    EXPECT_EQ(rows[2].at("item_180"), "王五");
    EXPECT_EQ(rows[2].at("item_187"), "3");
    EXPECT_EQ(rows[2].at("item_182"), "1970.01");
}

// Opens the dialog to modify the leader, then to add one. isEditing() tells the two openings
// apart, and the added leader must start with empty year and month rather than the edited leader's
// 1960.
TEST_F(LeadersTest, NewLeaderDoesNotTakeOverTheLastBirthMonth) {
    open({leader("1", "张三")});
    showList(
        [&] {
            list->form()->Button3->click();
            list->form()->Button2->click();
        },
        [&] {
            if (dialog->isEditing()) {
                EXPECT_EQ(d->Edt_both_1->text(), QStringLiteral("1960"));
            } else {
                EXPECT_TRUE(d->Edt_both_1->text().isEmpty());
                EXPECT_TRUE(d->edt_both_2->text().isEmpty());
            }
            dialog->Button2Click();
        });
}

// One unit-row setup for LeaderBeforeUnitTest.
struct UnitRowCase {
    const char* name;
    const char* unitcode;  // of the unit row; null for none
};

// gtest prints a parameter with this, so a failing case is reported by its name alone.
void PrintTo(const UnitRowCase& c, std::ostream* os) {
    *os << c.name;
}

class LeaderBeforeUnitTest : public LeadersTest,
                             public ::testing::WithParamInterface<UnitRowCase> {};

// The list shows the leaders under the code new leaders get, whether or not the unit page was
// ever saved: a leader added is listed at once, and still once the unit is stored.
TEST_P(LeaderBeforeUnitTest, AddedLeaderIsListed) {
    // The four cases give no unit row, a unit row with an empty code, a row of another code, and a
    // row of the leaders' default code.
    open({}, GetParam().unitcode);
    showList(
        [&] {
            // The dialog's script runs inside this click, so by the time it returns the added
            // leader is already in the grid.
            list->form()->Button2->click();
            EXPECT_EQ(shown(QStringLiteral("姓名")), QStringList{QStringLiteral("李四")});
            list->form()->quit01->click();
        },
        [&] {
            fill("李四", "1965", "03", "");
            EXPECT_TRUE(dialog->Button1Click());
            dialog->Button2Click();
        });
    // In every case the stored leader carries "9990001000", even when the unit row has another
    // code or there is none.
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].at("unitcode"), "9990001000");

    // Saving the unit page must not lose the leader: the list opened again still shows it.
    unitPage->form()->btnSave01->click();
    QStringList again;
    showList([&] {
        again = shown(QStringLiteral("姓名"));
        list->form()->quit01->click();
    });
    EXPECT_EQ(again, QStringList{QStringLiteral("李四")});
}

INSTANTIATE_TEST_SUITE_P(UnitRows, LeaderBeforeUnitTest,
                         ::testing::Values(UnitRowCase{"no_unit_row", nullptr},
                                           UnitRowCase{"unit_without_code", ""},
                                           UnitRowCase{"unit_of_another_code", "1234567890"},
                                           UnitRowCase{"unit_row", "9990001000"}),
                         [](const auto& info) { return std::string(info.param.name); });

// One dialog input and its outcome. An empty message means the leader is stored with birth as
// item_182; otherwise message is the only box expected.
struct CheckCase {
    const char* name;
    const char* leaderName;
    const char* year;
    const char* month;
    const char* message;  // empty: stored
    const char* birth;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class LeaderCheckTest : public LeadersTest, public ::testing::WithParamInterface<CheckCase> {};

// Exactly one message box is expected for each failing case, so only the first failing check may
// speak.
TEST_P(LeaderCheckTest, ChecksInOrder) {
    const CheckCase& c = GetParam();
    open({});
    showList([&] { list->form()->Button2->click(); },
             [&] {
                 fill(c.leaderName, c.year, c.month, "说明");
                 dialog->Button1Click();
                 // Emptied, the dialog closes without a question.
                 d->edtry_180->clear();
                 d->edtry_186->clear();
                 dialog->Button2Click();
             });
    // message is never null in these cases; an empty string marks a case that should be stored.
    if (*c.message == '\0') {
        EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("存储成功！")});
        ASSERT_EQ(stored().size(), 1u);
        EXPECT_EQ(stored()[0].at("item_182"), c.birth);
    } else {
        EXPECT_EQ(boxTexts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(stored().empty());
    }
}

// Worked cases: "20001" is held to "2000" by the edit and stored as "2000.12". Month "1" is stored
// unpadded as "2050.1", because fill() runs no exit handler and the save keeps the month as typed.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeaderCheckTest,
    ::testing::Values(CheckCase{"name_missing", "  ", "1965", "03", "姓名不能为空！", ""},
                      CheckCase{"short_year", "李四", "19", "03", "年份不合法！", ""},
                      CheckCase{"year_before_1900", "李四", "1899", "03", "年份不合法！", ""},
                      CheckCase{"year_not_a_number", "李四", "abcd", "03", "年份不合法！", ""},
                      CheckCase{"month_13", "李四", "1965", "13", "月份不合法", ""},
                      CheckCase{"month_0", "李四", "1965", "0", "月份不合法", ""},
                      CheckCase{"month_missing", "李四", "1965", "", "月份不合法", ""},
                      CheckCase{"three_digit_year", "李四", "196", "03", "年份不合法！", ""},
                      // The edit holds four digits: a fifth is never stored.
                      CheckCase{"five_digit_year_held_to_four", "李四", "20001", "12", "",
                                "2000.12"},
                      CheckCase{"year_2050", "李四", "2050", "1", "", "2050.1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Setting the index to -1 leaves no sex chosen. The name is then cleared so that leaving asks
// nothing and only the refusal remains.
TEST_F(LeadersTest, NoSexIsRefused) {
    open({});
    showList([&] { list->form()->Button2->click(); },
             [&] {
                 fill("李四", "1965", "03", "");
                 d->cbry_181->setCurrentIndex(-1);
                 EXPECT_FALSE(dialog->Button1Click());
                 d->edtry_180->clear();
                 dialog->Button2Click();
             });
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("性别不能为空！")});
}

// The exit handlers only show a message: "1800" and "13" stay in their edits. Each message has no
// icon and the application title.
TEST_F(LeadersTest, LeavingTheYearAndMonthOnlyInforms) {
    open({});
    showList([&] { list->form()->Button2->click(); },
             [&] {
                 d->Edt_both_1->setText(QStringLiteral("1800"));
                 dialog->Edt_both_1Exit();
                 d->edt_both_2->setText(QStringLiteral("13"));
                 dialog->edt_both_2Exit();
                 EXPECT_EQ(d->Edt_both_1->text(), QStringLiteral("1800"));
                 EXPECT_EQ(d->edt_both_2->text(), QStringLiteral("13"));
                 dialog->Button2Click();
             });
    ASSERT_EQ(m_boxes.boxes.size(), 2u);
    EXPECT_EQ(m_boxes.boxes[0].text, QStringLiteral("非法年份"));
    EXPECT_EQ(m_boxes.boxes[1].text, QStringLiteral("不是合法时间!"));
    for (const auto& box : m_boxes.boxes) {
        EXPECT_EQ(box.icon, widgets::Icon::None);
        EXPECT_EQ(box.title, product::applicationTitle());
    }
}

TEST_F(LeadersTest, EditsTheCurrentLeader) {
    open({leader("1", "张三"), leader("2", "李四")});
    showList(
        [&] {
            // The modify button edits the current row, here the last one, "李四".
            DM->Tblexpert.last();
            list->form()->Button3->click();
        },
        [&] {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("修改－－【学科带头人名单】"));
            EXPECT_EQ(d->edtry_180->text(), QStringLiteral("李四"));
            // Each combo item's text starts with its stored code followed by two blanks.
            EXPECT_TRUE(d->cbry_181->currentText().startsWith(QStringLiteral("1  ")));
            EXPECT_EQ(d->Edt_both_1->text(), QStringLiteral("1960"));
            EXPECT_EQ(d->edt_both_2->text(), QStringLiteral("05"));
            EXPECT_TRUE(d->cbry_124_1->currentText().startsWith(QStringLiteral("02  ")));
            // A freshly loaded leader counts as unchanged.
            EXPECT_TRUE(dialog->IsLeaderUnchanged());
            d->edtry_180->setText(QStringLiteral(" 李四"));
            d->edt_both_2->setText(QStringLiteral("06"));
            EXPECT_TRUE(dialog->Button1Click());
        });
    const auto rows = stored();
    // Unlike adding, editing stores the name with its leading blank, and the number and unit code
    // are kept.
    EXPECT_EQ(rows[1].at("item_180"), " 李四");  // as typed
    EXPECT_EQ(rows[1].at("item_182"), "1960.06");
    EXPECT_EQ(rows[1].at("item_187"), "2");
    EXPECT_EQ(rows[1].at("unitcode"), "9990001000");
}

// change is applied to the dialog form before leaving. answers are queued for the boxes, asked is
// whether the save question is expected, and storedMonth is item_182 of the first stored row
// afterwards.
struct ExitCase {
    const char* name;
    std::function<void(Ui::TFinto11*)> change;
    std::vector<int> answers;
    bool asked;
    const char* storedMonth;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class LeaderExitTest : public LeadersTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(LeaderExitTest, AsksBeforeDroppingAChange) {
    const ExitCase& c = GetParam();
    open({leader("1", "张三")});
    // The answers are queued before the list opens, so the question shown inside the dialog script
    // takes them.
    m_boxes.answers.assign(c.answers.begin(), c.answers.end());
    showList([&] { list->form()->Button3->click(); },
             [&] {
                 c.change(d);
                 dialog->Button2Click();
             });
    // Counts as asked only when the first box is the save question.
    const bool asked = !m_boxes.boxes.empty() &&
                       m_boxes.boxes[0].text == QStringLiteral("记录已更改，是否保存后退出？");
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(stored().at(0).at("item_182"), c.storedMonth);
}

// A changed month is asked about, and "Yes" stores "1960.07". Emptying the name and description
// closes without a question and leaves the row as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeaderExitTest,
    ::testing::Values(
        ExitCase{"unchanged", [](Ui::TFinto11*) {}, {}, false, "1960.05"},
        ExitCase{"month_changed_no",
                 [](Ui::TFinto11* f) { f->edt_both_2->setText(QStringLiteral("07")); },
                 {widgets::No},
                 true,
                 "1960.05"},
        ExitCase{"month_changed_yes",
                 [](Ui::TFinto11* f) { f->edt_both_2->setText(QStringLiteral("07")); },
                 {widgets::Yes},
                 true,
                 "1960.07"},
        ExitCase{"name_and_description_emptied",
                 [](Ui::TFinto11* f) {
                     f->edtry_180->clear();
                     f->edtry_186->clear();
                 },
                 {},
                 false,
                 "1960.05"}),
    [](const auto& info) { return std::string(info.param.name); });

// Deleting the second of three rows makes "丙" current and renumbers it 2. Deleting "丙", now the
// last row, moves the current row to "甲". Two confirmations are shown, and only the first one's
// text and title are checked.
TEST_F(LeadersTest, DeleteRenumbersAndStaysInPlace) {
    open({leader("1", "甲"), leader("2", "乙"), leader("3", "丙")});
    showList([&] {
        DM->Tblexpert.first();
        DM->Tblexpert.next();
        list->form()->Button1->click();
        EXPECT_EQ(current("item_180"), QStringLiteral("丙"));
        EXPECT_EQ(current("item_187"), QStringLiteral("2"));
        list->form()->Button1->click();
        EXPECT_EQ(current("item_180"), QStringLiteral("甲"));
        list->form()->quit01->click();
    });
    ASSERT_EQ(m_boxes.boxes.size(), 2u);
    EXPECT_EQ(m_boxes.boxes[0].text, QStringLiteral("是否删除该项目？!"));
    EXPECT_EQ(m_boxes.boxes[0].title, QStringLiteral("提示信息"));
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("item_180"), "甲");
}

// A new leader is numbered after the listed rows and the others keep their numbers; only a
// delete numbers them again.
TEST_F(LeadersTest, AddNumbersAfterTheListedRowsAndOnlyDeleteRenumbers) {
    open({leader("5", "张三"), leader("7", "李四")});
    showList(
        [&] {
            list->form()->Button2->click();
            // Worked numbers: with two listed rows the new leader is numbered 3, not 8, while 5
            // and 7 keep their numbers.
            EXPECT_EQ(listed("item_187"), texts({"5", "7", "3"}));
            DM->Tblexpert.first();
            list->form()->Button1->click();
            // Deleting the first row numbers the two remaining rows 1 and 2.
            EXPECT_EQ(listed("item_187"), texts({"1", "2"}));
            list->form()->quit01->click();
        },
        [&] {
            fill("王五", "1970", "01", "说明");
            EXPECT_TRUE(dialog->Button1Click());
            dialog->Button2Click();
        });
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("item_180"), "李四");
    EXPECT_EQ(rows[0].at("item_187"), "1");
    EXPECT_EQ(rows[1].at("item_180"), "王五");
    EXPECT_EQ(rows[1].at("item_187"), "2");
}

// A tab or a line break pasted into the name or the description (exchanged in EXPERT.TXT, a
// column per tab) is stored as a blank, in a new leader and in an edited one.
TEST_F(LeadersTest, PastedLinesAreStoredAsBlanks) {
    open({});
    showList(
        [&] {
            // Adds a leader and then modifies the current one, so one row is saved twice.
            list->form()->Button2->click();
            list->form()->Button3->click();
        },
        [&] {
            fill("", "1970", "01", "");
            // Among the dialog's edits, only the name and description take the whole pasted line.
            EXPECT_EQ(testsupport::pasteLinesIntoEveryEdit(*dialog).size(), 2u);
            EXPECT_TRUE(dialog->Button1Click());
            dialog->Button2Click();
        });
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    testsupport::expectOneLineIn(rows[0], {"item_180", "item_186"});
    EXPECT_EQ(boxTexts(), texts({"存储成功！", "存储成功！"}));
}

// With no rows to modify, the modify button opens the dialog for adding, as its title shows.
TEST_F(LeadersTest, ModifyOnAnEmptyListAdds) {
    open({});
    QString caption;
    showList([&] { list->form()->Button3->click(); },
             [&] {
                 caption = dialog->windowTitle();
                 dialog->Button2Click();
             });
    EXPECT_EQ(caption, QStringLiteral("新增－－【学科带头人名单】"));
}

}  // namespace
