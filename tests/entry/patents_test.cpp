// The patent list "专利情况" and its row dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <functional>

#include "Finto6Unit.h"
#include "LineEdits.h"
#include "PageFixture.h"
#include "QtPrinters.h"
#include "RecordRows.h"
#include "Unitpage6.h"
#include "ui_Finto6Unit.h"
#include "ui_Unitpage6.h"

using testsupport::record;
using testsupport::Row;

namespace {

// Key of the record under test. The fixture's helpers and the stored counts below are all filtered
// by it.
const char* const kKey = "2004000001";

// Builds one zlqk row with region code ".". The type defaults to "1", and the name is "名称"
// followed by the number, so that rows can be told apart by name after an edit.
Row patent(const char* key, const char* number, const char* status, const char* sequence,
           const char* type = "1") {
    return {{"ITEM_4", key},
            {"ITEM_DQDM", "."},
            {"ITEM_NO", sequence},
            {"PATENT_NO", number},
            {"PATENT_ST", status},
            {"PATENT_TY", type},
            {"PATENT_NAM", std::string("名称") + number}};
}

// Out of sequence, with one of another record in between.
const std::vector<Row> kThree = {patent(kKey, "ZL1", "1", "5"), patent(kKey, "ZL2", "2", "9"),
                                 patent("2004000002", "ZL9", "1", "1"),
                                 patent(kKey, "ZL3", "1", "7", "3")};

// Fixture for the patent list. It fills zlqk.DBF, opens one record, builds the row dialog and then
// the list page that uses it, filters the table to the record and region ".", and shows the list.
class PatentsTest : public testsupport::PageFixture {
protected:
    // Order matters here. The dialog must exist before the list page, which takes it by reference,
    // and the filter must be set before FormShow renumbers the record's rows.
    void openList(const std::vector<Row>& patents = kThree) {
        append("zlqk.DBF", patents);
        openRecords({record(kKey, "1", {{"ITEM_3", "节水灌溉"}, {"ITEM_51", "1"}})});
        dialog = std::make_unique<TFinto6>(*m_dm);
        d = dialog->form();
        list = std::make_unique<TFpage6>(*m_dm, m_main, help(), *dialog);
        recordrows::filterToRecord(DM->tblzlqk, QString::fromLatin1(kKey), QStringLiteral("."));
        list->FormShow();
    }

    // The list is destroyed before the dialog, the reverse of construction, so the list's
    // reference to the dialog never dangles while the list still exists.
    void TearDown() override {
        list.reset();
        dialog.reset();
        PageFixture::TearDown();
    }

    // The record's patents on disk, in file order: "number:sequence:status:type", followed by
    // ":name" when withNames.
    QStringList onDisk(bool withNames = false) const {
        // Reads the file itself rather than the table, so only what was really written counts. The
        // key check drops the other record's rows, such as ZL9.
        QStringList rows;
        for (auto& row : testsupport::readRows(m_program.file("zlqk.DBF"))) {
            if (row["ITEM_4"] == kKey) {
                rows << QString::fromStdString(
                    row["PATENT_NO"] + ":" + row["ITEM_NO"] + ":" + row["PATENT_ST"] + ":" +
                    row["PATENT_TY"] + (withNames ? ":" + row["PATENT_NAM"] : std::string()));
            }
        }
        return rows;
    }

    // Reads a field of the row that the table cursor is on, as text, so tests can check where the
    // cursor was left.
    QString current(const char* field) const {
        return QString::fromStdString(DM->tblzlqk.field(field).asText());
    }

    // Status and type are combo indexes, not codes. Index n stores code n + 1 in both lists, so
    // fill with the defaults 0 and 0 gives status "1" and type "1".
    void fill(const char* number, const char* name, int status = 0, int type = 0) {
        d->edtzl_no->setText(QString::fromUtf8(number));
        d->edtzl_name->setText(QString::fromUtf8(name));
        d->cb_st->setCurrentIndex(status);
        d->cb_ty->setCurrentIndex(type);
    }

    std::unique_ptr<TFinto6> dialog;
    Ui::TFinto6* d = nullptr;
    std::unique_ptr<TFpage6> list;
};

// ---- the list -----------------------------------------------------------------------------

TEST_F(PatentsTest, ShowingNumbersTheRowsAndShowsTheOptionTexts) {
    openList();
    // Showing renumbers the stored sequences 5, 9 and 7 to 1, 2 and 3 in file order, skipping the
    // other record's row. The cursor sits on the first row.
    EXPECT_EQ(onDisk(), texts({"ZL1:1:1:1", "ZL2:2:2:1", "ZL3:3:1:3"}));
    EXPECT_EQ(current("PATENT_NO"), QStringLiteral("ZL1"));

    QAbstractItemModel* model = list->form()->DBGrid5->model();
    ASSERT_NE(model, nullptr);
    // Only the record's three rows are in the model; the filter set by openList keeps ZL9 out.
    ASSERT_EQ(model->rowCount(), 3);
    QStringList titles;
    for (int column = 0; column < model->columnCount(); ++column) {
        if (!list->form()->DBGrid5->isColumnHidden(column)) {
            titles << model->headerData(column, Qt::Horizontal).toString();
        }
    }
    EXPECT_EQ(titles, texts({"序号", "专利状况", "专利类型", "专利号", "专利名称", "状况代码",
                             "类型代码"}));
    // Nine columns in all, of which the seven titled above are visible.
    EXPECT_EQ(model->columnCount(), 9);  // ITEM_4 and ITEM_DQDM hidden
    // Columns 1 and 2 show texts for the codes. For example, ZL2's status "2" shows as 已授权 and
    // ZL3's type "3" as 外观设计专利. Column 0 holds the renumbered sequence.
    EXPECT_EQ(model->index(1, 1).data().toString(), QStringLiteral("已授权"));
    EXPECT_EQ(model->index(2, 2).data().toString(), QStringLiteral("外观设计专利"));
    EXPECT_EQ(model->index(2, 0).data().toString(), QStringLiteral("3"));
}

// One opening of the add dialog stores three patents. Each Button1 saves and clears the two edits,
// and Button2 then leaves with nothing typed.
TEST_F(PatentsTest, AddingThreeInOneOpening) {
    openList({});
    QSignalSpy counted(list.get(), &TFpage6::patentsCounted);
    const char* statuses[] = {"1", "1", "2"};
    // m_boxes.onExec runs in place of the dialog's modal loop, so the whole session below happens
    // inside the list's Button2 click.
    m_boxes.onExec = [&](QDialog& shown) {
        ASSERT_EQ(&shown, dialog.get());
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("新增－－【专利情况】"));
        EXPECT_TRUE(d->edtzl_no->text().isEmpty());
        EXPECT_EQ(d->cb_st->currentText(), QStringLiteral("1  已申请"));
        EXPECT_EQ(d->cb_ty->currentText(), QStringLiteral("1  发明专利"));
        EXPECT_EQ(d->cb_st->count(), 2);  // no blank item
        for (int i = 0; i < 3; ++i) {
            const std::string number = "ZL" + std::to_string(i + 1);
            // statuses[i][0] - '1' turns "1", "1" and "2" into indexes 0, 0 and 1. Type index 1
            // stores type "2" for all three.
            fill(number.c_str(), "灌溉装置", statuses[i][0] - '1', 1);
            d->Button1->click();
            EXPECT_TRUE(d->edtzl_no->text().isEmpty());
            EXPECT_TRUE(d->edtzl_name->text().isEmpty());
            EXPECT_EQ(d->cb_ty->currentIndex(), 1);  // the lists keep their choice
        }
        d->Button2->click();  // leaves without a question
    };
    list->form()->Button2->click();
    EXPECT_EQ(boxTexts(), texts({"存储成功！", "存储成功！", "存储成功！"}));
    // Sequences follow the order of adding, 1 to 3. Each row gets the record's region code and the
    // typed name.
    EXPECT_EQ(onDisk(), texts({"ZL1:1:1:2", "ZL2:2:1:2", "ZL3:3:2:2"}));
    for (auto& row : testsupport::readRows(m_program.file("zlqk.DBF"))) {
        EXPECT_EQ(row["ITEM_DQDM"], ".");
        EXPECT_EQ(row["PATENT_NAM"], "灌溉装置");
    }

    // quitClick emits patentsCounted once, with the applied count first and the granted count
    // second: two rows with status "1" and one with status "2".
    list->quitClick();
    ASSERT_EQ(counted.size(), 1);
    EXPECT_EQ(counted[0][0].toInt(), 2);
    EXPECT_EQ(counted[0][1].toInt(), 1);
    // After the session the cursor is back on the first row, not left on the last one added.
    EXPECT_EQ(current("PATENT_NO"), QStringLiteral("ZL1"));
}

// Deleting the second row closes the gap in the sequence, so ZL3 moves from 3 to 2. The cursor is
// left on the row that took the deleted row's place.
TEST_F(PatentsTest, DeletingTheSecondRenumbersAndStaysInItsPlace) {
    openList();
    // next() moves the cursor from ZL1 to ZL2, the row the delete button acts on.
    DM->tblzlqk.next();
    m_boxes.answers = {widgets::Yes};
    list->form()->Button1->click();
    ASSERT_EQ(m_boxes.boxes.size(), 1u);
    EXPECT_EQ(m_boxes.boxes[0].text, QStringLiteral("是否删除该项目？!"));
    EXPECT_EQ(m_boxes.boxes[0].title, QStringLiteral("提示信息"));
    EXPECT_EQ(m_boxes.boxes[0].icon, widgets::Icon::Information);
    EXPECT_EQ(onDisk(), texts({"ZL1:1:1:1", "ZL3:2:1:3"}));
    EXPECT_EQ(current("PATENT_NO"), QStringLiteral("ZL3"));
}

TEST_F(PatentsTest, DeletingAnsweredNoKeepsTheRow) {
    openList();
    // Answering No to the delete question leaves all three rows on disk.
    m_boxes.answers = {widgets::No};
    list->form()->Button1->click();
    EXPECT_EQ(onDisk().size(), 3);
}

// With no rows, the modify button falls back to add mode, and delete does nothing, not even
// asking.
TEST_F(PatentsTest, ModifyOnAnEmptyListAdds) {
    openList({});
    QString caption;
    m_boxes.onExec = [&](QDialog&) { caption = dialog->windowTitle(); };
    list->form()->btnSave01->click();
    EXPECT_EQ(caption, QStringLiteral("新增－－【专利情况】"));
    list->form()->Button1->click();  // deleting on an empty list does nothing
    EXPECT_TRUE(m_boxes.boxes.empty());
}

// Modify loads the cursor row into the dialog. Unlike in add mode, Button1 here saves and closes
// the dialog, which is checked by counting finished.
TEST_F(PatentsTest, ModifyEditsTheRowUnderTheCursor) {
    openList();
    // last() puts the cursor on ZL3, the row with type "3".
    DM->tblzlqk.last();
    m_boxes.onExec = [&](QDialog&) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("修改－－【专利情况】"));
        EXPECT_EQ(d->edtzl_no->text(), QStringLiteral("ZL3"));
        EXPECT_EQ(d->edtzl_name->text(), QStringLiteral("名称ZL3"));
        EXPECT_EQ(d->cb_st->currentText(), QStringLiteral("1  已申请"));
        EXPECT_EQ(d->cb_ty->currentText(), QStringLiteral("3  外观设计专利"));
        d->edtzl_name->setText(QStringLiteral("新名称"));
        // Index 1 of the status list is code "2".
        d->cb_st->setCurrentIndex(1);
        d->Button1->click();
    };
    int closes = 0;
    QObject::connect(dialog.get(), &QDialog::finished, [&] { ++closes; });
    list->form()->btnSave01->click();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(boxTexts(), texts({"存储成功！"}));
    // Only ZL3's status changes, from "1" to "2". Its sequence and type stay, and the new name is
    // checked in the file below.
    EXPECT_EQ(onDisk(), texts({"ZL1:1:1:1", "ZL2:2:2:1", "ZL3:3:2:3"}));
    EXPECT_EQ(testsupport::findRow(m_program.file("zlqk.DBF"), "PATENT_NO", "ZL3")["PATENT_NAM"],
              "新名称");
}

// ---- the record's stored counts ------------------------------------------------------------

class StoredCountsTest;

// One list change, run on the fixture, and the applied and granted counts expected in the record's
// ITEM_51_2 and ITEM_51_3 afterwards.
struct CountCase {
    const char* name;
    std::function<void(StoredCountsTest&)> change;
    const char* applied;  // ITEM_51_2 stored afterwards
    const char* granted;  // ITEM_51_3
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

// These helpers drive the dialog directly, without the modal loop. The caption is set first
// because it selects add or edit mode for FormShow and Button1Click.
class StoredCountsTest : public PatentsTest, public ::testing::WithParamInterface<CountCase> {
public:
    // status is a combo index: 1 picks code "2", granted. Button1Click must succeed, or the counts
    // would not move.
    void add(int status) {
        dialog->setWindowTitle(dialog->addCaption());
        dialog->FormShow();
        fill("ZL4", "泵", status);
        ASSERT_TRUE(dialog->Button1Click());
    }
    // Moves the cursor to the last row, ZL3 with status "1", and changes its status in edit mode.
    void editLast(int status) {
        DM->tblzlqk.last();
        dialog->setWindowTitle(dialog->editCaption());
        dialog->FormShow();
        d->cb_st->setCurrentIndex(status);
        ASSERT_TRUE(dialog->Button1Click());
    }
    // Removes ZL1, an applied patent, through the list's delete button, with Yes queued for its
    // question.
    void deleteFirst() {
        DM->tblzlqk.first();
        m_boxes.answers = {widgets::Yes};
        list->form()->Button1->click();
    }
};

// Whatever changes the list, the record's counts change with it, whether or not the
// intellectual property page is saved afterwards (the export writes the stored counts).
TEST_P(StoredCountsTest, FollowEveryChangeOfTheList) {
    const CountCase& c = GetParam();
    openList();  // two applied for, one granted; stored counts none
    c.change(*this);
    // The case starts from ZL1 and ZL3 applied and ZL2 granted. Adding a granted patent gives 2
    // and 2; editing ZL3 to granted gives 1 and 2; deleting ZL1 gives 1 and 1.
    EXPECT_EQ(stored(kKey).at("ITEM_51_2"), c.applied);
    EXPECT_EQ(stored(kKey).at("ITEM_51_3"), c.granted);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StoredCountsTest,
    ::testing::Values(
        CountCase{"add_granted", [](StoredCountsTest& t) { t.add(1); }, "2", "2"},
        CountCase{"edit_to_granted", [](StoredCountsTest& t) { t.editLast(1); }, "1", "2"},
        CountCase{"delete_applied", [](StoredCountsTest& t) { t.deleteFirst(); }, "1", "1"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the dialog's checks ------------------------------------------------------------------

struct Rule {
    // One required field of the dialog: how to empty it, and the message that refusing it must
    // show.
    const char* name;
    std::function<void(Ui::TFinto6*)> breakIt;
    const char* message;
};

// Built once on first use and shared by the test body and by the name generator, so both index the
// same list. The order status, type, number, name is the order in which the dialog checks the
// fields.
const std::vector<Rule>& rules() {
    static const std::vector<Rule> list = {
        {"status", [](Ui::TFinto6* d) { d->cb_st->setCurrentIndex(-1); }, "\"专利状况\"不能为空！"},
        {"type", [](Ui::TFinto6* d) { d->cb_ty->setCurrentIndex(-1); }, "\"专利类型\"不能为空！"},
        {"number", [](Ui::TFinto6* d) { d->edtzl_no->setText(QStringLiteral("  ")); },
         "\"专利号\"不能为空！"},
        {"name", [](Ui::TFinto6* d) { d->edtzl_name->clear(); }, "\"专利名称\"不能为空！"},
    };
    return list;
}

class PatentCheckTest : public PatentsTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(PatentCheckTest, FirstMissingFieldIsReported) {
    openList({});
    const size_t index = GetParam();
    dialog->setWindowTitle(dialog->addCaption());
    dialog->FormShow();
    fill("ZL1", "灌溉装置");
    // Every later rule broken too: an empty number and name are refused like any other.
    for (size_t later = index; later < rules().size(); ++later) {
        rules()[later].breakIt(d);
    }
    // Button1Click returns false on refusal. Only the rule at index is reported even though every
    // later field is broken too, so the checks stop at the first failure. For example, index 2
    // empties number and name, and only the number message appears.
    EXPECT_FALSE(dialog->Button1Click());
    EXPECT_EQ(boxTexts(), QStringList{QString::fromUtf8(rules()[index].message)});
    // A refused save writes no row to the file.
    EXPECT_TRUE(onDisk().isEmpty());
}

// Indexes 0 to 3 make each rule in turn the first one broken.
INSTANTIATE_TEST_SUITE_P(Rules, PatentCheckTest, ::testing::Range<size_t>(0, 4),
                         [](const auto& info) { return std::string(rules()[info.param].name); });

// "存储" on a new patent before anything is typed: the number is asked for, the dialog stays
// open, and leaving it then asks nothing.
TEST_F(PatentsTest, EmptyNewPatentAsksForItsNumber) {
    openList({});
    dialog->setWindowTitle(dialog->addCaption());
    int closes = 0;
    QObject::connect(dialog.get(), &QDialog::finished, [&] { ++closes; });
    dialog->FormShow();
    // With nothing typed, status and type already hold their first items, so the first check to
    // fail is the number.
    EXPECT_FALSE(dialog->Button1Click());
    EXPECT_EQ(boxTexts(), texts({"\"专利号\"不能为空！"}));
    EXPECT_EQ(closes, 0);
    // Leaving after the refusal adds no further box: the empty edits count as nothing to save, and
    // the dialog closes once.
    dialog->Button2Click();
    EXPECT_EQ(boxTexts(), texts({"\"专利号\"不能为空！"}));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(onDisk().isEmpty());
}

// A tab or a line break pasted into the number or the name is stored as a blank, in a new patent
// and in an edited one.
TEST_F(PatentsTest, PastedLinesAreStoredAsBlanks) {
    openList({});
    for (const bool adding : {true, false}) {
        dialog->setWindowTitle(adding ? dialog->addCaption() : dialog->editCaption());
        dialog->FormShow();
        // The helper returns the edits it filled: the dialog has two, the number and the name. The
        // edit pass then overwrites the row stored by the add pass, which is why the file still
        // holds exactly one row.
        EXPECT_EQ(testsupport::pasteLinesIntoEveryEdit(*dialog).size(), 2u);
        EXPECT_TRUE(dialog->Button1Click());
        const auto rows = testsupport::readRows(m_program.file("zlqk.DBF"));
        ASSERT_EQ(rows.size(), 1u);
        testsupport::expectOneLineIn(rows[0], {"PATENT_NO", "PATENT_NAM"});
    }
}

TEST_F(PatentsTest, NumberHoldsTheFieldWidth) {
    openList({});
    dialog->setWindowTitle(dialog->addCaption());
    dialog->FormShow();
    // insert keeps to the edit's length limit, so the 17-character text is cut to its first 15
    // characters.
    d->edtzl_no->insert(QStringLiteral("ZL200410012345.67"));
    EXPECT_EQ(d->edtzl_no->text(), QStringLiteral("ZL200410012345."));  // 15 characters
}

// ---- leaving the dialog -------------------------------------------------------------------

struct ExitCase {
    // One way of leaving the dialog: add or edit mode, what is changed before Button2, the answer
    // to the question, whether the dialog must stay open, and the rows expected on disk with
    // names.
    const char* name;
    bool editing;
    std::function<void(Ui::TFinto6*)> change;
    int answer;  // widgets::NoButton: no question expected
    bool staysOpen;
    std::vector<const char*> rows;  // on disk afterwards, with names
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class PatentExitTest : public PatentsTest, public ::testing::WithParamInterface<ExitCase> {};

// Every field the dialog edits takes part in the question; "No" leaves the row as stored.
TEST_P(PatentExitTest, AsksBeforeDroppingAChange) {
    const ExitCase& c = GetParam();
    // One stored patent gives edit mode a row to change. In add mode a new row comes after it with
    // sequence 2.
    openList({patent(kKey, "ZL1", "1", "1")});
    int closes = 0;
    QObject::connect(dialog.get(), &QDialog::finished, [&] { ++closes; });
    // An answer is queued only when a question is expected. Otherwise any question that does
    // appear is caught by the empty check below.
    if (c.answer != widgets::NoButton) {
        m_boxes.answers = {c.answer};
    }
    m_boxes.onExec = [&](QDialog& shown) {
        ASSERT_EQ(&shown, dialog.get());
        c.change(d);
        d->Button2->click();
    };
    (c.editing ? list->form()->btnSave01 : list->form()->Button2)->click();
    if (c.answer == widgets::NoButton) {
        EXPECT_TRUE(m_boxes.boxes.empty());
    } else {
        ASSERT_FALSE(m_boxes.boxes.empty());
        EXPECT_EQ(m_boxes.boxes[0].text, QStringLiteral("记录已更改，是否保存后退出？"));
        EXPECT_EQ(m_boxes.boxes[0].title, QStringLiteral("请注意！"));
        EXPECT_EQ(m_boxes.boxes[0].icon, widgets::Icon::Question);
    }
    // finished firing means the dialog closed. In the refused case the failed save keeps it open
    // with the typed number.
    EXPECT_EQ(closes > 0, !c.staysOpen);
    EXPECT_EQ(onDisk(true), texts(c.rows));
}

void changeStatus(Ui::TFinto6* d) {
    // Index 1 is status code "2".
    d->cb_st->setCurrentIndex(1);
}
void changeType(Ui::TFinto6* d) {
    // Index 2 is type code "3".
    d->cb_ty->setCurrentIndex(2);
}
void changeNumber(Ui::TFinto6* d) {
    d->edtzl_no->setText(QStringLiteral("ZL7"));
}
void changeName(Ui::TFinto6* d) {
    d->edtzl_name->setText(QStringLiteral("改"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatentExitTest,
    ::testing::Values(
        // A status chosen with nothing typed is no patent.
        ExitCase{"add_nothing_typed",
                 false,
                 changeStatus,
                 widgets::NoButton,
                 false,
                 {"ZL1:1:1:1:名称ZL1"}},
        ExitCase{"add_typed_no", false, changeNumber, widgets::No, false, {"ZL1:1:1:1:名称ZL1"}},
        ExitCase{"add_typed_yes",
                 false,
                 [](auto* d) {
                     // Number and name are both typed, so the save passes every check. The new row
                     // gets sequence 2 and the default status and type "1".
                     changeNumber(d);
                     changeName(d);
                 },
                 widgets::Yes,
                 false,
                 {"ZL1:1:1:1:名称ZL1", "ZL7:2:1:1:改"}},
        // A save refused by its check keeps what was typed.
        ExitCase{"add_typed_yes_refused",
                 false,
                 changeNumber,
                 widgets::Yes,
                 true,
                 {"ZL1:1:1:1:名称ZL1"}},
        ExitCase{
            "edit_unchanged", true, [](auto*) {}, widgets::NoButton, false, {"ZL1:1:1:1:名称ZL1"}},
        ExitCase{"edit_status_no", true, changeStatus, widgets::No, false, {"ZL1:1:1:1:名称ZL1"}},
        ExitCase{"edit_status_yes", true, changeStatus, widgets::Yes, false, {"ZL1:1:2:1:名称ZL1"}},
        ExitCase{"edit_type_no", true, changeType, widgets::No, false, {"ZL1:1:1:1:名称ZL1"}},
        ExitCase{"edit_type_yes", true, changeType, widgets::Yes, false, {"ZL1:1:1:3:名称ZL1"}},
        ExitCase{"edit_number_no", true, changeNumber, widgets::No, false, {"ZL1:1:1:1:名称ZL1"}},
        ExitCase{"edit_number_yes", true, changeNumber, widgets::Yes, false, {"ZL7:1:1:1:名称ZL1"}},
        ExitCase{"edit_name_no", true, changeName, widgets::No, false, {"ZL1:1:1:1:名称ZL1"}},
        ExitCase{"edit_name_yes", true, changeName, widgets::Yes, false, {"ZL1:1:1:1:改"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A successful store clears the edits, so leaving straight afterwards finds nothing changed. Only
// the success box shows, and the dialog closes once.
TEST_F(PatentsTest, ExitRightAfterAStoredRowAsksNothing) {
    openList({});
    dialog->setWindowTitle(dialog->addCaption());
    dialog->FormShow();
    fill("ZL1", "泵");
    ASSERT_TRUE(dialog->Button1Click());
    int closes = 0;
    QObject::connect(dialog.get(), &QDialog::finished, [&] { ++closes; });
    d->Button2->click();
    EXPECT_EQ(boxTexts(), texts({"存储成功！"}));
    EXPECT_EQ(closes, 1);
}

}  // namespace
