// The list pages with their row dialogs: co-completing units and the evaluation committee.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "Dataset.h"
#include "ExitWays.h"
#include "Finto5Unit.h"
#include "Finto7Unit.h"
#include "LineEdits.h"
#include "ListFixture.h"
#include "Unitpage5.h"
#include "Unitpage7.h"
#include "ui_Finto5Unit.h"
#include "ui_Finto7Unit.h"
#include "ui_Unitpage5.h"
#include "ui_Unitpage7.h"

using testsupport::Row;
using testsupport::Way;

namespace {

// Box texts compared through boxTexts(): kStored follows every successful store, kDelete is the
// question the list page asks before deleting, and kChanged is the question on leaving a dialog
// whose row was changed.
const QString kStored = QStringLiteral("存储成功！");
const QString kDelete = QStringLiteral("是否删除该项目？!");
const QString kChanged = QStringLiteral("记录已更改，是否保存后退出？");

// Fixture for the two list pages and their row dialogs; each test calls open() first, then
// openUnits() or openCommittee() when it drives a page rather than a dialog alone.
class ListsTest : public testsupport::ListFixture {
protected:
    // The record with these units and committee members, and the four windows.
    void open(const std::vector<Row>& units = {}, const std::vector<Row>& members = {}) {
        // The child tables are filled before openRecord(), so the record opens with these units
        // and members already in the files.
        append("cgwcdw.DBF", units);
        append("jdwyhmd.DBF", members);
        openRecord();
        // Each dialog is built before its page because the page constructor takes the dialog by
        // reference; TearDown destroys them in the reverse order.
        into5 = std::make_unique<TFinto5>(*m_dm);
        page5 = std::make_unique<TFpage5>(*m_dm, m_main, help(), *into5);
        into7 = std::make_unique<TFinto7>(*m_dm);
        page7 = std::make_unique<TFpage7>(*m_dm, m_main, help(), *into7);
        // d5 and d7 point into the dialogs' forms and must not be used after into5 or into7 is
        // reset.
        d5 = into5->form();
        d7 = into7->form();
    }

    // Opens a page on its child dataset: DM->TblCgwcdw for units, DM->Tbljdwyhmd for committee
    // members.
    void openUnits() { openList(*page5, DM->TblCgwcdw); }
    void openCommittee() { openList(*page7, DM->Tbljdwyhmd); }

    void TearDown() override {
        // Pages are destroyed before the dialogs they refer to, and only then does the fixture's
        // own teardown run.
        page5.reset();
        into5.reset();
        page7.reset();
        into7.reset();
        ListFixture::TearDown();
    }

    // Fills the unit dialog's four edits.
    void typeUnit(const QString& name, const QString& address = {}, const QString& postcode = {},
                  const QString& contact = {}) {
        // The four edits map to ITEM_170 to ITEM_173, as the column checks below show: name,
        // address, postcode and contact.
        d5->edtdw_170->setText(name);
        d5->edtdw_171->setText(address);
        d5->edtdw_172->setText(postcode);
        d5->edtdw_173->setText(contact);
    }

    std::unique_ptr<TFinto5> into5;
    std::unique_ptr<TFpage5> page5;
    std::unique_ptr<TFinto7> into7;
    std::unique_ptr<TFpage7> page7;
    Ui::TFinto5* d5 = nullptr;
    Ui::TFinto7* d7 = nullptr;
};

// A unit row with only its sequence number ITEM_176 and its name ITEM_170 set.
Row unit(const char* number, const char* name) {
    return testsupport::child({{"ITEM_176", number}, {"ITEM_170", name}});
}

// Codes stored in a member's row are shown as texts: sex code 2 and title code 1 come out as
// looked-up names, while the post ITEM_191 is shown as stored and fields left unset give empty
// cells.
TEST_F(ListsTest, GridShowsTheColumnsWithLookupTexts) {
    open({}, {testsupport::child({{"ITEM_190", "1"},
                                  {"ITEM_191", "委员"},
                                  {"ITEM_192", "李四"},
                                  {"ITEM_193", "2"},
                                  {"ITEM_198", "1"}})});
    openCommittee();
    const widgets::DatasetModel& model = page7->model();
    QStringList titles;
    QStringList cells;
    for (int c = 0; c < model.columnCount(); ++c) {
        // Only visible columns are collected, so hidden columns of the model do not shift the
        // expected lists.
        if (model.columns()[static_cast<size_t>(c)].visible) {
            titles << model.headerData(c, Qt::Horizontal).toString();
            cells << model.data(model.index(0, c)).toString();
        }
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("序号"), QStringLiteral("鉴定会职务"),
                                   QStringLiteral("姓名"), QStringLiteral("性别"),
                                   QStringLiteral("工作单位"), QStringLiteral("所学专业"),
                                   QStringLiteral("从事专业"), QStringLiteral("职称")}));
    EXPECT_EQ(cells,
              (QStringList{QStringLiteral("1"), QStringLiteral("委员"), QStringLiteral("李四"),
                           QStringLiteral("女"), QStringLiteral(""), QStringLiteral(""),
                           QStringLiteral(""), QStringLiteral("正高级")}));
}

// Button1Click stores the row and empties the edits without closing the dialog, so one showing of
// the dialog takes three rows before Button2 closes it.
TEST_F(ListsTest, AddsSeveralRowsInOneOpeningAndRenumbersOnDelete) {
    open();
    openUnits();
    // onShow runs the lambda once the dialog is shown, which happens inside the page button click
    // that follows.
    onShow(into5.get(), [this] {
        EXPECT_EQ(into5->windowTitle(), QStringLiteral("新增－－【合作完成单位情况】"));
        for (const char* name : {"一", "二", "三"}) {
            typeUnit(QString::fromUtf8(name), QStringLiteral("地址"), QStringLiteral("100080"),
                     QStringLiteral("王五"));
            EXPECT_TRUE(into5->Button1Click());
            EXPECT_TRUE(d5->edtdw_170->text().isEmpty());  // ready for the next row
        }
        d5->Button2->click();
    });
    // Button2 of the list page opens the dialog in add mode, as the title checked inside the
    // lambda shows.
    page5->form()->Button2->click();
    EXPECT_EQ(boxTexts(), QStringList(3, kStored));
    EXPECT_EQ(column("cgwcdw.DBF", "ITEM_170"), (std::vector<std::string>{"一", "二", "三"}));
    // Sequence numbers follow the order of storing: 1, 2, 3.
    EXPECT_EQ(column("cgwcdw.DBF", "ITEM_176"), (std::vector<std::string>{"1", "2", "3"}));
    const Row first = fileRows("cgwcdw.DBF").front();
    // A new row takes the opened record's key kKey in ITEM_4 and "." in ITEM_DQDM without the user
    // typing either.
    EXPECT_EQ(first.at("ITEM_4"), kKey);
    EXPECT_EQ(first.at("ITEM_DQDM"), ".");
    EXPECT_EQ(first.at("ITEM_172"), "100080");

    // The second goes; the third takes its number and the cursor.
    page5->model().setCurrentRow(1);
    // Each delete consumes one queued answer from m_boxes.answers; Yes lets it go ahead. Row index
    // 1 holds 二, so 三 moves from number 3 to 2.
    m_boxes.answers = {widgets::Yes};
    page5->form()->Button1->click();
    EXPECT_EQ(m_boxes.boxes.back().text, kDelete);
    EXPECT_EQ(m_boxes.boxes.back().title, QStringLiteral("提示信息"));
    EXPECT_EQ(m_boxes.boxes.back().icon, widgets::Icon::Information);
    EXPECT_EQ(column("cgwcdw.DBF", "ITEM_170"), (std::vector<std::string>{"一", "三"}));
    EXPECT_EQ(column("cgwcdw.DBF", "ITEM_176"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(page5->model().currentRow(), 1);

    // Deleting the last row leaves the cursor on the new last row.
    m_boxes.answers = {widgets::Yes};
    // With two rows and the cursor at index 1, this removes 三; one row is left and 0 is the only
    // valid index.
    page5->form()->Button1->click();
    EXPECT_EQ(column("cgwcdw.DBF", "ITEM_170"), (std::vector<std::string>{"一"}));
    EXPECT_EQ(page5->model().currentRow(), 0);
}

// A No answer keeps the row. After Yes empties the list, a further delete asks no question, so
// once the box log is cleared only one kDelete appears.
TEST_F(ListsTest, DeleteAnsweredNoOrOnAnEmptyListChangesNothing) {
    open({unit("1", "甲")});
    openUnits();
    m_boxes.answers = {widgets::No};
    page5->form()->Button1->click();
    EXPECT_EQ(column("cgwcdw.DBF", "ITEM_170"), (std::vector<std::string>{"甲"}));

    // Clearing the log leaves only the boxes raised by the next two clicks.
    m_boxes.boxes.clear();
    m_boxes.answers = {widgets::Yes};
    page5->form()->Button1->click();
    page5->form()->Button1->click();  // now empty: no question
    EXPECT_EQ(boxTexts(), QStringList{kDelete});
    EXPECT_TRUE(fileRows("cgwcdw.DBF").empty());
}

// btnSave01 is the page's modify button; with no current row it falls back to adding, which the
// dialog's add caption shows.
TEST_F(ListsTest, ModifyOnAnEmptyListAdds) {
    open();
    openUnits();
    page5->form()->btnSave01->click();
    EXPECT_EQ(into5->windowTitle(), into5->addCaption());
}

// Row index 1 is 乙, so the edit dialog shows it. Only its contact changes: row 甲 keeps an empty
// ITEM_173, and neither sequence number moves.
TEST_F(ListsTest, ModifyEditsTheCurrentRow) {
    open({unit("1", "甲"), unit("2", "乙")});
    openUnits();
    page5->model().setCurrentRow(1);
    onShow(into5.get(), [this] {
        EXPECT_EQ(into5->windowTitle(), QStringLiteral("修改－－【合作完成单位情况】"));
        EXPECT_EQ(d5->edtdw_170->text(), QStringLiteral("乙"));
        d5->edtdw_173->setText(QStringLiteral("赵六"));
        EXPECT_TRUE(into5->Button1Click());
    });
    page5->form()->btnSave01->click();
    EXPECT_EQ(boxTexts(), QStringList{kStored});
    EXPECT_EQ(column("cgwcdw.DBF", "ITEM_173"), (std::vector<std::string>{"", "赵六"}));
    EXPECT_EQ(column("cgwcdw.DBF", "ITEM_176"), (std::vector<std::string>{"1", "2"}));
}

// Edits holding only spaces count as empty. The dialog closes, no box is shown and no row is
// written.
TEST_F(ListsTest, StoringOnlyBlanksClosesWithoutARow) {
    open();
    openUnits();
    // The dialog is put in add mode through its caption before FormShow, without going through the
    // list page.
    into5->setWindowTitle(into5->addCaption());
    into5->FormShow();
    // finished is counted once for each closing of the dialog.
    QSignalSpy closed(into5.get(), &QDialog::finished);
    typeUnit(QStringLiteral("  "), QStringLiteral(" "));
    EXPECT_TRUE(into5->Button1Click());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(m_boxes.boxes.empty());
    EXPECT_TRUE(fileRows("cgwcdw.DBF").empty());
}

// Non-digits are refused as they are typed, and the edit stops at six digits: from "1a2-b34 56789"
// only 123456 stays. Backspace still works afterwards.
TEST_F(ListsTest, PostcodeTakesSixDigitsOnly) {
    open();
    into5->setWindowTitle(into5->addCaption());
    into5->FormShow();
    QTest::keyClicks(d5->edtdw_172, QStringLiteral("1a2-b34 56789"));
    EXPECT_EQ(d5->edtdw_172->text(), QStringLiteral("123456"));
    QTest::keyClick(d5->edtdw_172, Qt::Key_Backspace);
    EXPECT_EQ(d5->edtdw_172->text(), QStringLiteral("12345"));
}

TEST_F(ListsTest, TextBeyondTheFieldsWidthIsRefusedAtTheEdit) {
    open();
    into5->setWindowTitle(into5->addCaption());
    into5->FormShow();
    // ITEM_173 holds 20 bytes: ten Chinese characters.
    for (const QChar c : QStringLiteral("一二三四五六七八九十十一")) {
        // insert() goes through the edit's limit one character at a time. At two GBK bytes each,
        // the eleventh and twelfth characters would pass 20 bytes, so both are refused.
        d5->edtdw_173->insert(c);
    }
    EXPECT_EQ(d5->edtdw_173->text(), QStringLiteral("一二三四五六七八九十"));
}

// A row the table cannot hold must not close the dialog or leave the dataset in an edit state.
TEST_F(ListsTest, RowTheTableRefusesKeepsTheDialogOpenAndStoresNothing) {
    open({unit("1", "甲")});
    openUnits();
    into5->setWindowTitle(into5->addCaption());
    into5->FormShow();
    QSignalSpy closed(into5.get(), &QDialog::finished);
    // A character GBK cannot hold, put in past the edit's check.
    typeUnit(QStringLiteral("乙"), {}, {}, QStringLiteral("\U0001F600"));
    // setText bypasses the edit's per-key check, so the emoji reaches Button1Click. That call
    // returns false after one Critical box. The typed name stays for correcting, and the table
    // still has its one row, in Browse.
    EXPECT_FALSE(into5->Button1Click());
    ASSERT_EQ(m_boxes.boxes.size(), 1u);
    EXPECT_EQ(m_boxes.boxes[0].icon, widgets::Icon::Critical);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(d5->edtdw_170->text(), QStringLiteral("乙"));
    EXPECT_EQ(column("cgwcdw.DBF", "ITEM_170"), (std::vector<std::string>{"甲"}));
    EXPECT_EQ(DM->TblCgwcdw.state(), store::Dataset::State::Browse);
    EXPECT_EQ(DM->TblCgwcdw.recordCount(), 1);

    // The exit's save fails the same way: the dialog stays open.
    m_boxes.answers = {widgets::Yes};
    // Yes to the exit's change question tries the same store. It fails, so finished is still not
    // emitted.
    d5->Button2->click();
    EXPECT_EQ(closed.count(), 0);
}

// A new member starts with a post, sex index 0 and a title preselected, and each combo stores only
// the code that comes before its two spaces.
TEST_F(ListsTest, NewCommitteeMemberHasTheDefaultsAndStoresCodes) {
    open();
    openCommittee();
    into7->setWindowTitle(into7->addCaption());
    into7->FormShow();
    EXPECT_EQ(d7->cbwy_191->currentText(), QStringLiteral("副主任委员"));
    EXPECT_EQ(items(d7->cbwy_193), (QStringList{QStringLiteral("1  男"), QStringLiteral("2  女")}));
    EXPECT_EQ(d7->cbwy_193->currentIndex(), 0);
    EXPECT_EQ(d7->cbwy_198->count(), 6);  // five titles and the blank item
    EXPECT_EQ(d7->cbwy_198->currentText(), QStringLiteral("2  副高级"));

    d7->Edtwy_192->setText(QStringLiteral("李四"));
    d7->cbwy_193->setCurrentIndex(1);
    // Sex index 1 is "2  女" and the preselected title is "2  副高级", so both are stored as code 2.
    // The first member of an empty list gets sequence number 1.
    EXPECT_TRUE(into7->Button1Click());
    const Row stored = fileRows("jdwyhmd.DBF").at(0);
    EXPECT_EQ(stored.at("ITEM_191"), "副主任委员");
    EXPECT_EQ(stored.at("ITEM_192"), "李四");
    EXPECT_EQ(stored.at("ITEM_193"), "2");
    EXPECT_EQ(stored.at("ITEM_198"), "2");
    EXPECT_EQ(stored.at("ITEM_190"), "1");
}

// One dialog for the pasted-lines test; columns names the text fields expected to hold the pasted
// text, one per edit filled.
struct PastedLinesCase {
    const char* name;
    bool units;  // the unit dialog, else the committee member's
    const char* table;
    std::vector<std::string> columns;
};

void PrintTo(const PastedLinesCase& c, std::ostream* os) {
    *os << c.name;
}

class ListsPastedLinesTest : public ListsTest,
                             public ::testing::WithParamInterface<PastedLinesCase> {};

// A tab or a line break pasted into an edit of the dialog is stored as a blank, in a new row and
// in an edited one.
TEST_P(ListsPastedLinesTest, AreStoredAsBlanks) {
    const PastedLinesCase& c = GetParam();
    open();
    // Both dialogs are RowDialogs, so the same steps drive either of them.
    RowDialog* dialog = c.units ? static_cast<RowDialog*>(into5.get()) : into7.get();
    // The add pass writes the only row and the edit pass rewrites it, so the table holds exactly
    // one row after each pass.
    for (const bool adding : {true, false}) {
        dialog->setWindowTitle(adding ? dialog->addCaption() : dialog->editCaption());
        dialog->FormShow();
        // pasteLinesIntoEveryEdit must fill exactly as many edits as the case lists columns.
        EXPECT_EQ(testsupport::pasteLinesIntoEveryEdit(*dialog).size(), c.columns.size());
        EXPECT_TRUE(dialog->Button1Click());
        const auto rows = fileRows(c.table);
        ASSERT_EQ(rows.size(), 1u);
        testsupport::expectOneLineIn(rows[0], c.columns);
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ListsPastedLinesTest,
                         ::testing::Values(PastedLinesCase{"co_completing_unit",
                                                           true,
                                                           "cgwcdw.DBF",
                                                           {"ITEM_170", "ITEM_171", "ITEM_173"}},
                                           PastedLinesCase{
                                               "committee_member",
                                               false,
                                               "jdwyhmd.DBF",
                                               {"ITEM_192", "ITEM_195", "ITEM_196", "ITEM_197"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Post 顾问, sex code 7 and title code 8 are absent from the combos' lists. Loading still shows the
// post and counts the row unchanged, and an edit to another field stores all three back as they
// were.
TEST_F(ListsTest, EditedMemberKeepsCodesTheListsLack) {
    open({}, {testsupport::child({{"ITEM_190", "1"},
                                  {"ITEM_191", "顾问"},
                                  {"ITEM_192", "李四"},
                                  {"ITEM_193", "7"},
                                  {"ITEM_198", "8"}})});
    openCommittee();
    into7->setWindowTitle(into7->editCaption());
    into7->FormShow();
    EXPECT_EQ(d7->cbwy_191->currentText(), QStringLiteral("顾问"));
    EXPECT_TRUE(into7->isRowUnchanged());
    d7->edtwy_195->setText(QStringLiteral("某大学"));
    EXPECT_TRUE(into7->Button1Click());
    const Row stored = fileRows("jdwyhmd.DBF").at(0);
    EXPECT_EQ(stored.at("ITEM_191"), "顾问");
    EXPECT_EQ(stored.at("ITEM_193"), "7");
    EXPECT_EQ(stored.at("ITEM_198"), "8");
    EXPECT_EQ(stored.at("ITEM_195"), "某大学");
}

// One way of leaving the member dialog: typedName goes into the name edit, answer is queued for
// the change question, asked says whether that question appears, and storedRows counts the file's
// rows afterwards, the seeded one included.
struct ExitCase {
    const char* name;
    bool editing;
    const char* typedName;  // into 姓名; null: nothing typed
    int answer;             // to the change question
    bool asked;
    int storedRows;
};

class CommitteeExitTest : public ListsTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(CommitteeExitTest, ExitAsksOnlyAboutAChange) {
    const ExitCase& c = GetParam();
    open({}, {testsupport::child({{"ITEM_190", "1"},
                                  {"ITEM_191", "委员"},
                                  {"ITEM_192", "李四"},
                                  {"ITEM_193", "1"},
                                  {"ITEM_195", "某所"},
                                  {"ITEM_198", "3"}})});
    openCommittee();
    into7->setWindowTitle(c.editing ? into7->editCaption() : into7->addCaption());
    into7->FormShow();
    if (c.typedName != nullptr) {
        d7->Edtwy_192->setText(QString::fromUtf8(c.typedName));
    }
    QSignalSpy closed(into7.get(), &QDialog::finished);
    m_boxes.answers = {c.answer};
    // Way::Button makes leave() go through the dialog's Button2.
    testsupport::leave(*into7, *d7->Button2, Way::Button);
    EXPECT_EQ(closed.count(), 1);
    // Yes saves, so the stored message follows the question; No closes without saving.
    const QStringList expected =
        c.asked
            ? (c.answer == widgets::Yes ? QStringList{kChanged, kStored} : QStringList{kChanged})
            : QStringList{};
    EXPECT_EQ(boxTexts(), expected);
    if (c.asked) {
        EXPECT_EQ(m_boxes.boxes[0].title, QStringLiteral("请注意！"));
        EXPECT_EQ(m_boxes.boxes[0].icon, widgets::Icon::Question);
    }
    EXPECT_EQ(static_cast<int>(fileRows("jdwyhmd.DBF").size()), c.storedRows);
}

// Typing a name in add mode is a change, and only a Yes adds a second row. An untouched dialog is
// left without a question in either mode, and an edit answered No still leaves one row.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommitteeExitTest,
    ::testing::Values(ExitCase{"add_nothing_typed", false, nullptr, widgets::Yes, false, 1},
                      ExitCase{"add_name_answered_no", false, "王五", widgets::No, true, 1},
                      ExitCase{"add_name_answered_yes", false, "王五", widgets::Yes, true, 2},
                      ExitCase{"edit_unchanged", true, nullptr, widgets::Yes, false, 1},
                      ExitCase{"edit_changed_answered_no", true, "王五", widgets::No, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A list page, 5 or 7, and the way it is left: button, Escape or window close.
struct LeaveCase {
    const char* name;
    int page;
    Way way;
};

class ListLeaveTest : public ListsTest, public ::testing::WithParamInterface<LeaveCase> {};

// Leaving a list page marks its section "05" or "07" on the main window once, with no box, even
// though its table has no rows.
TEST_P(ListLeaveTest, LeavingMarksTheSectionCompleteEvenWhenEmpty) {
    const LeaveCase& c = GetParam();
    open();
    QDialog* page = c.page == 5 ? static_cast<QDialog*>(page5.get()) : page7.get();
    QAbstractButton* quit = c.page == 5 ? page5->form()->quit01 : page7->form()->quit01;
    QSignalSpy closed(page, &QDialog::finished);
    testsupport::leave(*page, *quit, c.way);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(m_main.marked,
              QStringList{c.page == 5 ? QStringLiteral("05") : QStringLiteral("07")});
    EXPECT_TRUE(m_boxes.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ListLeaveTest,
                         ::testing::Values(LeaveCase{"units_button", 5, Way::Button},
                                           LeaveCase{"units_escape", 5, Way::Escape},
                                           LeaveCase{"committee_button", 7, Way::Button},
                                           LeaveCase{"committee_window_close", 7,
                                                     Way::WindowClose}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
