// The registering unit's page "单位情况", its long-text editors and the main window's opener.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <functional>

#include "EntryRows.h"
#include "ExitWays.h"
#include "LineEdits.h"
#include "MemoEditors.h"
#include "PageFixture.h"
#include "UnitPage1.h"
#include "UnitWindows.h"
#include "Unitpage4a.h"
#include "ui_MemoEditor.h"
#include "ui_Unitpage4a.h"

using testsupport::readRows;
using testsupport::record;
using testsupport::Row;
using testsupport::selectItem;
using testsupport::storedUnit;
using testsupport::Way;

namespace {

// Fixture for the unit page: open() builds the page and its three long-text editors over unit.dbf,
// and openPage() then runs the page the way the main window does. The raw pointers below point
// into m_windows, so they are valid only between open() and TearDown().
class UnitPageTest : public testsupport::PageFixture {
protected:
    // The records, with the given unit rows (none: a fresh installation).
    void open(const std::vector<Row>& units, const std::vector<Row>& records = {}) {
        // The unit rows go into unit.dbf before start(), so the page reads them when it loads. An
        // empty vector leaves unit.dbf with no row.
        append("unit.dbf", units);
        start(records, {}, false);
        // Each call to open() replaces the windows, which leaves page, p and the editor pointers
        // pointing into the new set.
        m_windows = std::make_unique<testsupport::UnitWindows>(*m_dm, m_main, m_picker, help());
        page = &m_windows->unitPage;
        p = page->form();
        study = &m_windows->study;
        advantage = &m_windows->advantage;
        introduction = &m_windows->introduction;
    }

    // The windows are destroyed before the base teardown, so nothing built over the fixture's data
    // outlives that data.
    void TearDown() override {
        m_windows.reset();
        PageFixture::TearDown();
    }

    // "单位情况" as the main window opens it: the page on the first row of unit.dbf; act runs
    // while the page is shown.
    void openPage(const std::function<void()>& act = {}) {
        // The page and every dialog it opens share one exec hook. The check against page sends the
        // page's own exec to act and any other dialog (the picker, an editor) to onOther. So a
        // test sets onOther inside act, before it triggers the dialog.
        m_boxes.onExec = [this, act](QDialog& shown) {
            if (&shown != page) {
                if (onOther) {
                    onOther(shown);
                }
            } else if (act) {
                act();
            }
        };
        // On an empty unit.dbf, first() finds no row and loadRecord still runs.
        // EditorOnAnEmptyTableStartsTheUnitRow depends on this path.
        store::Table& unit = DM->Tblunit;
        unit.first();
        page->loadRecord(unit);
        page->showPage();
        // Both hooks are cleared once showPage returns, so a handler set by one test cannot catch
        // a dialog in a later openPage.
        m_boxes.onExec = nullptr;
        onOther = nullptr;
    }

    // Acts on the windows that the page opens (the picker, the editors) while they are shown.
    std::function<void(QDialog&)> onOther;

    void fillRequired() { testsupport::fillUnitRequired(p); }

    // Reads unit.dbf from disk rather than from the table, so it shows only what a save actually
    // wrote.
    std::vector<Row> units() const { return readRows(m_program.file("unit.dbf")); }

    // Looks a QLineEdit up by object name, because the forty code-list edits are reached by name
    // rather than as Ui members.
    QLineEdit* edit(const QString& name) const { return page->findChild<QLineEdit*>(name); }

    std::unique_ptr<testsupport::UnitWindows> m_windows;
    TFpage4a* page = nullptr;
    Ui::TFpage4a* p = nullptr;
    TFormstudy* study = nullptr;
    Tformadvantage* advantage = nullptr;
    Tformunitintrod* introduction = nullptr;
};

// Values that are not overridden (the name, the legal code, the address, the introduction) are the
// storedUnit defaults the expectations below rely on.
TEST_F(UnitPageTest, OpensOnTheStoredUnit) {
    open({storedUnit({{"item_60", "www.example.cn"},
                      {"item_61", "a@example.cn"},
                      {"item_62", "3"},
                      {"item_41_3", "05"},
                      {"item_163", "1"},
                      {"advantage", "优势\r\n第二行"},
                      {"studydirec", "方向"}})});
    openPage([this] {
        EXPECT_EQ(p->edt_9->text(), QStringLiteral("某研究院"));
        EXPECT_EQ(p->edt_420->text(), QStringLiteral("12345678-9"));
        EXPECT_EQ(p->Edt_60->text(), QStringLiteral("www.example.cn"));
        EXPECT_EQ(p->Edt_61->text(), QStringLiteral("a@example.cn"));
        // A code is shown as code, two blanks and name: the stored "3" appears as "3  企业".
        EXPECT_EQ(p->cb_62->currentText(), QStringLiteral("3  企业"));
        // The ownership box is enabled because the stored attribute code is 3, as
        // UnitEnterpriseTest checks on change.
        EXPECT_TRUE(p->CB_41_3->isEnabled());
        EXPECT_EQ(p->CB_41_3->currentText(), QStringLiteral("05  有限责任公司"));
        EXPECT_TRUE(p->cb_163->isEnabled());
        EXPECT_TRUE(p->cb_163->isChecked());
        EXPECT_TRUE(p->cb_64->currentText().startsWith(QStringLiteral("11  (北京市)")));
        // The stored CRLF comes back as a single "\n" in the memo. The editors' test checks the
        // reverse step on saving.
        EXPECT_EQ(p->Memo2->toPlainText(), QStringLiteral("优势\n第二行"));
        EXPECT_EQ(p->Memo1->toPlainText(), QStringLiteral("方向"));
        EXPECT_EQ(p->Memo3->toPlainText(), QStringLiteral("简介"));
        EXPECT_EQ(page->windowTitle(), QStringLiteral("单位情况"));
    });
    // m_boxes.shown holds one entry, so opening the page runs nothing beyond the page itself.
    EXPECT_EQ(m_boxes.shown.size(), 1u);
}

// ---- code lists ---------------------------------------------------------------------------

struct ListLoadCase {
    const char* name;
    const char* column;
    const char* prefix;
    const char* stored;
    // For example, three entries and ten edits mean edits 4 to 10 are expected to be empty.
    std::vector<const char*> shown;  // the first edits; the rest are empty
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const ListLoadCase& c, std::ostream* os) {
    *os << c.name;
}

class UnitListLoadTest : public UnitPageTest, public ::testing::WithParamInterface<ListLoadCase> {};

TEST_P(UnitListLoadTest, ShowsEachCodeInItsEdit) {
    const ListLoadCase& c = GetParam();
    open({storedUnit({{c.column, c.stored}})});
    openPage([&] {
        const auto edits = page->codeListEdits(QString::fromLatin1(c.prefix));
        // Every list has exactly ten edits, whatever the stored column holds.
        ASSERT_EQ(edits.size(), 10u);
        for (size_t i = 0; i < edits.size(); ++i) {
            const QString expected = i < c.shown.size() ? QString::fromUtf8(c.shown[i]) : QString();
            EXPECT_EQ(edits[i]->text(), expected) << "edit " << i + 1;
        }
    });
}

// The stored form is code, blank, semicolon. The cases cover an empty column, an unknown code
// shown as "99999  " with an empty name, and a last entry with no separator that is still read.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnitListLoadTest,
    ::testing::Values(ListLoadCase{"three_fields_fill_three_edits",
                                   "item_124_2",
                                   "edt_124_2_",
                                   "01 ;03 ;11 ;",
                                   {"01  电子信息", "03  航空航天", "11  农业"}},
                      ListLoadCase{"empty_list_empties_all", "item_124_1", "edt_124_1_", "", {}},
                      ListLoadCase{"disciplines_from_xkfl",
                                   "item_15_1",
                                   "edt_15_1_",
                                   "110 ;11017 ;",
                                   {"110  数学", "11017  数论"}},
                      ListLoadCase{"code_without_row_is_kept",
                                   "item_15",
                                   "edt_15_",
                                   "99999 ;110 ;",
                                   {"99999  ", "110  数学"}},
                      ListLoadCase{"last_code_without_separator",
                                   "item_124_1",
                                   "edt_124_1_",
                                   "01 ;02",
                                   {"01  电子信息", "02  软件"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ListSaveCase {
    const char* name;
    // Edits beyond the typed entries are cleared in the test, so only the listed texts reach the
    // save.
    std::vector<const char*> typed;  // edits 1.. of the panel of 研发优势
    const char* stored;
};

void PrintTo(const ListSaveCase& c, std::ostream* os) {
    *os << c.name;
}

class UnitListSaveTest : public UnitPageTest, public ::testing::WithParamInterface<ListSaveCase> {};

TEST_P(UnitListSaveTest, StoresCodeBlankSemicolon) {
    const ListSaveCase& c = GetParam();
    // The column starts as "05 ;", so the empty case proves the save overwrites it with "" rather
    // than leaving it alone.
    open({storedUnit({{"item_124_1", "05 ;"}})});
    openPage([&] {
        const auto edits = page->codeListEdits(QStringLiteral("edt_124_1_"));
        for (size_t i = 0; i < edits.size(); ++i) {
            edits[i]->setText(i < c.typed.size() ? QString::fromUtf8(c.typed[i]) : QString());
        }
        // btnSave01Click reports success as its return value. The tests treat true as "written".
        ASSERT_TRUE(page->btnSave01Click());
    });
    EXPECT_EQ(units().at(0).at("item_124_1"), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnitListSaveTest,
    ::testing::Values(ListSaveCase{"every_edit_empty", {}, ""},
                      ListSaveCase{"picked_entries", {"01  电子信息", "03  航空航天"}, "01 ;03 ;"},
                      ListSaveCase{"same_code_twice", {"01  电子信息", "01  电子信息"}, "01 ;01 ;"},
                      ListSaveCase{"empty_edits_between_are_skipped",
                                   {"", "02  软件", "  ", "04  光机电一体化"},
                                   "02 ;04 ;"},
                      // A code typed without its name is kept whole rather than dropped.
                      ListSaveCase{"typed_code_without_blank", {"07"}, "07 ;"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TypedCodeCase {
    const char* name;
    const char* prefix;
    const char* typed;
    const char* message;
};

void PrintTo(const TypedCodeCase& c, std::ostream* os) {
    *os << c.name;
}

class UnitTypedCodeTest : public UnitPageTest,
                          public ::testing::WithParamInterface<TypedCodeCase> {};

// A typed code that its classification table lacks is refused, naming the table; nothing is
// written.
TEST_P(UnitTypedCodeTest, CodeOutsideTheTableIsRefused) {
    const TypedCodeCase& c = GetParam();
    open({storedUnit({{"item_124_1", "05 ;"}})});
    openPage([&] {
        // Edit 2 (index 1) gets the bad code. Edit 1 keeps the loaded 05, so the refusal cannot be
        // blamed on an empty list.
        page->codeListEdits(QString::fromLatin1(c.prefix))[1]->setText(QString::fromUtf8(c.typed));
        EXPECT_FALSE(page->btnSave01Click());
    });
    // One box, and unit.dbf still reads "05 ;", so the refusal stops the save before anything is
    // written.
    EXPECT_EQ(boxTexts(), QStringList{QString::fromUtf8(c.message)});
    EXPECT_EQ(units().at(0).at("item_124_1"), "05 ;");
}

// Only the text before the two blanks is looked up: "99999  自造" is checked as 99999, while "ZZZ",
// which has no blanks, is checked whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnitTypedCodeTest,
    ::testing::Values(
        TypedCodeCase{"high_tech_field", "edt_124_1_", "ZZZ",
                      "“ZZZ”不是高新技术领域表（gxjs.dbf）中的代码，请用右边的下拉按钮选择！"},
        TypedCodeCase{"discipline", "edt_15_", "99999  自造",
                      "“99999”不是学科分类表（xkfl.dbf）中的代码，请用右边的下拉按钮选择！"}),
    [](const auto& info) { return std::string(info.param.name); });

// A stored code the table lacks (retired by a code-table update) stays while its edit is
// left as loaded; the edits show the code first.
TEST_F(UnitPageTest, StoredCodeOutsideTheTableIsKept) {
    // 99999 is not in xkfl.dbf, yet the save keeps it, because its edit was not touched after
    // loading.
    open({storedUnit({{"item_15", "99999 ;110 ;"}})});
    openPage([this] {
        for (QLineEdit* e : page->codeListEdits(QStringLiteral("edt_15_"))) {
            // Cursor position 0 means the start of each edit's text is shown, and the code is the
            // first part of that text.
            EXPECT_EQ(e->cursorPosition(), 0) << e->objectName().toStdString();
        }
        ASSERT_TRUE(page->btnSave01Click());
    });
    EXPECT_EQ(units().at(0).at("item_15"), "99999 ;110 ;");
}

// Each prefix maps to its own column. edt_15_10 is the tenth edit of the edt_15_ list, not part of
// edt_15_1_, which is why both prefixes are used here.
TEST_F(UnitPageTest, FourListsGoToTheirColumns) {
    open({storedUnit()});
    openPage([this] {
        edit(QStringLiteral("edt_124_2_1"))->setText(QStringLiteral("01  电子信息"));
        edit(QStringLiteral("edt_15_1_10"))->setText(QStringLiteral("110  数学"));
        edit(QStringLiteral("edt_124_1_1"))->setText(QStringLiteral("02  软件"));
        edit(QStringLiteral("edt_15_10"))->setText(QStringLiteral("11017  数论"));
        ASSERT_TRUE(page->btnSave01Click());
    });
    Row row = units().at(0);
    EXPECT_EQ(row["item_124_2"], "01 ;");
    EXPECT_EQ(row["item_15_1"], "110 ;");
    EXPECT_EQ(row["item_124_1"], "02 ;");
    EXPECT_EQ(row["item_15"], "11017 ;");
}

struct PickerCase {
    const char* button;
    const char* edit;
    // Index of the TreeTargetUnit byte that the button sets to 1.
    int byte;
    const char* table;  // the classification table the picker is shown for
    const char* shown;
};

void PrintTo(const PickerCase& c, std::ostream* os) {
    *os << c.button;
}

class UnitPickerTest : public UnitPageTest, public ::testing::WithParamInterface<PickerCase> {};

TEST_P(UnitPickerTest, DropDownFillsItsOwnEdit) {
    const PickerCase& c = GetParam();
    open({storedUnit()});
    // TreeTargetPage1 is filled with 1 before the click and emptied right after, so later tests
    // start from zero.
    TreeTargetPage1.fill(1);  // another page's selector left set does not count
    m_picker.choice = QString::fromUtf8(c.shown);
    openPage([&] { page->findChild<QComboBox*>(QString::fromLatin1(c.button))->showPopup(); });
    TreeTargetPage1.fill(0);
    ASSERT_EQ(m_picker.shown.size(), 1u);
    // The picker is handed the unit page's own selector, not another page's.
    EXPECT_EQ(m_picker.shown[0].selector, TreeTargetUnit.data());
    EXPECT_EQ(m_picker.shown[0].edit, edit(QString::fromLatin1(c.edit)));
    EXPECT_EQ(m_picker.shown[0].tableName, QString::fromLatin1(c.table));
    // Exactly one of the 40 bytes is set. The cases place the lists edt_124_2_, edt_15_1_,
    // edt_124_1_ and edt_15_ at bytes 0, 10, 20 and 30, so cb_124_1_5 sets byte 20 + 4 = 24.
    for (int byte = 0; byte < 40; ++byte) {
        EXPECT_EQ(TreeTargetUnit[static_cast<size_t>(byte)], byte == c.byte ? 1 : 0) << byte;
    }
    EXPECT_EQ(edit(QString::fromLatin1(c.edit))->text(), QString::fromUtf8(c.shown));
    int filled = 0;
    for (QLineEdit* e : page->findChildren<QLineEdit*>()) {
        // Every code-list edit name starts with "edt_1", while edt_9 and edt_420 do not, so this
        // counts only the forty list edits. The count must be one, the picked edit.
        filled += e->objectName().startsWith(QStringLiteral("edt_1")) && !e->text().isEmpty();
    }
    EXPECT_EQ(filled, 1);
}

// The cases cover the first and last button of the edt_124_2_ list, plus one button in each of the
// other three lists.
INSTANTIATE_TEST_SUITE_P(
    Buttons, UnitPickerTest,
    ::testing::Values(PickerCase{"cb_124_2_1", "edt_124_2_1", 0, "gxjs", "03  航空航天"},
                      PickerCase{"cb_124_2_10", "edt_124_2_10", 9, "gxjs", "11  农业"},
                      PickerCase{"cb_15_1_1", "edt_15_1_1", 10, "xkfl", "11017  数论"},
                      PickerCase{"cb_124_1_5", "edt_124_1_5", 24, "gxjs", "02  软件"},
                      PickerCase{"cb_15_1", "edt_15_1", 30, "xkfl", "110  数学"},
                      PickerCase{"cb_15_10", "edt_15_10", 39, "xkfl", "11017  数论"}),
    [](const auto& info) { return std::string(info.param.button); });

// ---- the save -----------------------------------------------------------------------------

struct EnterpriseCase {
    const char* name;
    const char* attribute;  // the start of the unit attribute option
    // The state to set on cb_163 when the ownership box is enabled.
    bool converted;
    const char* ownership;
    const char* item163;
};

void PrintTo(const EnterpriseCase& c, std::ostream* os) {
    *os << c.name;
}

class UnitEnterpriseTest : public UnitPageTest,
                           public ::testing::WithParamInterface<EnterpriseCase> {};

TEST_P(UnitEnterpriseTest, OwnershipOnlyForTheEnterpriseCode) {
    const EnterpriseCase& c = GetParam();
    // Adds attribute option 5, whose name also ends in 企业. The last case uses it to show that the
    // text does not enable the ownership box.
    append("zdxx.dbf", {{{"zddm", "item_62"}, {"xxdm", "5"}, {"xxmc", "合资企业"}}});
    // The stored ownership 02 and item_163 "0" let the non-enterprise cases prove that the save
    // empties both columns.
    open({storedUnit({{"item_41_3", "02"}, {"item_163", "0"}})});
    openPage([&] {
        selectItem(p->cb_62, QString::fromUtf8(c.attribute));
        page->cb_62Change();
        // The code decides, whatever the option's text says.
        EXPECT_EQ(p->CB_41_3->isEnabled(),
                  p->cb_62->currentText().startsWith(QStringLiteral("3  ")));
        // Only the enterprise code leaves the box enabled. Otherwise the stored 02 must still come
        // out as "".
        if (p->CB_41_3->isEnabled()) {
            selectItem(p->CB_41_3, QStringLiteral("06  "));
            p->cb_163->setChecked(c.converted);
        }
        ASSERT_TRUE(page->btnSave01Click());
    });
    Row row = units().at(0);
    EXPECT_EQ(row["item_41_3"], c.ownership);
    EXPECT_EQ(row["item_163"], c.item163);
}

// Ownership 06 and the converted flag are stored only for code 3. For codes 2 and 5 both columns
// are saved as "".
INSTANTIATE_TEST_SUITE_P(
    Cases, UnitEnterpriseTest,
    ::testing::Values(EnterpriseCase{"enterprise_converted", "3  ", true, "06", "1"},
                      EnterpriseCase{"enterprise_not_converted", "3  ", false, "06", "0"},
                      EnterpriseCase{"other_attribute", "2  ", true, "", ""},
                      EnterpriseCase{"enterprise_text_other_code", "5  ", true, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The unit is not the record: saving it leaves the record's section marks alone.
TEST_F(UnitPageTest, SaveWritesWithoutCheckingAndLeavesTheRecordsMarks) {
    // The record given here has marks, so an empty m_main.marked shows the unit save did not touch
    // them.
    open({storedUnit()}, {record("2026000001", "1")});
    openPage([this] {
        p->edt_420->clear();  // required only for leaving
        p->Edt_37->setText(QStringLiteral("新地址"));
        ASSERT_TRUE(page->btnSave01Click());
    });
    // The single box is the success message, and item_420 is written empty: the save checks no
    // required field.
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("存储成功！")});
    EXPECT_TRUE(m_main.marked.isEmpty());
    const auto rows = units();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("item_420"), "");
    EXPECT_EQ(rows[0].at("item_37"), "新地址");
}

// The row fails its post, so the test expects one 提示 box and a false return.
TEST_F(UnitPageTest, FailedPostIsReportedAndNothingIsWritten) {
    open({storedUnit()});
    openPage([this] {
        p->Edt_37->setText(QStringLiteral("新地址"));
        // Not a GBK character: the post refuses the row.
        p->Edt_60->setText(QStringLiteral("www.例😀.cn"));
        EXPECT_FALSE(page->btnSave01Click());
        ASSERT_EQ(m_boxes.boxes.size(), 1u);
        EXPECT_EQ(m_boxes.boxes[0].title, QStringLiteral("提示"));
        // The typed address stays in its edit after the failure, so the input is not lost.
        EXPECT_EQ(p->Edt_37->text(), QStringLiteral("新地址"));
    });
    EXPECT_TRUE(m_main.marked.isEmpty());
    // The file still holds the default address, and the table is back in Browse state, so the
    // failed post left no pending edit.
    EXPECT_EQ(units().at(0).at("item_37"), "某市某路1号");
    EXPECT_EQ(DM->Tblunit.state(), store::Dataset::State::Browse);
}

// ---- the exit -----------------------------------------------------------------------------

struct RequiredCase {
    const char* name;
    // Empties one or more fields of the page before the exit is tried.
    std::function<void(Ui::TFpage4a*)> empty;
    const char* message;
};

void PrintTo(const RequiredCase& c, std::ostream* os) {
    *os << c.name;
}

class UnitRequiredTest : public UnitPageTest, public ::testing::WithParamInterface<RequiredCase> {};

TEST_P(UnitRequiredTest, ExitRefusedWhileAFieldIsEmpty) {
    const RequiredCase& c = GetParam();
    open({storedUnit()});
    openPage([&] {
        c.empty(p);
        p->quit01->click();
        // The quit button is refused: result() stays Rejected and the page remains shown.
        EXPECT_EQ(page->result(), QDialog::Rejected);
    });
    EXPECT_EQ(boxTexts(), QStringList{QString::fromUtf8(c.message)});
    // No refresh is asked of the main window when the exit is refused.
    EXPECT_EQ(m_main.refreshes, 0);  // the record functions are left as they were
    EXPECT_EQ(units().at(0).at("unitintrod"), "简介");  // nothing is saved
}

// The fields are checked in a fixed order and the first empty one is named. With all of them
// empty, the name comes first, and edt_420 is named before Edt_39. Edt_60 and Edt_61 are not in
// the list.
INSTANTIATE_TEST_SUITE_P(
    InOrder, UnitRequiredTest,
    ::testing::Values(
        RequiredCase{"all_empty_names_the_unit_first",
                     [](Ui::TFpage4a* f) {
                         for (QLineEdit* e : {f->edt_9, f->Edt_37, f->Edt_38, f->edt_420, f->Edt_39,
                                              f->Edt_40, f->Edt_41, f->Edt_41_2}) {
                             e->clear();
                         }
                         f->Memo3->clear();
                     },
                     "\"单位名称\"不能为空！"},
        RequiredCase{"address", [](Ui::TFpage4a* f) { f->Edt_37->clear(); },
                     "\"通讯地址\"不能为空！"},
        RequiredCase{"postcode", [](Ui::TFpage4a* f) { f->Edt_38->clear(); },
                     "\"邮政编码\"不能为空！"},
        RequiredCase{"legal_code_before_phone",
                     [](Ui::TFpage4a* f) {
                         f->edt_420->clear();
                         f->Edt_39->clear();
                     },
                     "\"单位法人\"不能为空！"},
        RequiredCase{"phone", [](Ui::TFpage4a* f) { f->Edt_39->clear(); },
                     "\"单位电话\"不能为空！"},
        RequiredCase{"fax", [](Ui::TFpage4a* f) { f->Edt_40->clear(); }, "\"单位传真\"不能为空！"},
        RequiredCase{"introduction_even_when_stored", [](Ui::TFpage4a* f) { f->Memo3->clear(); },
                     "\"单位简介\"不能为空！"},
        RequiredCase{"department", [](Ui::TFpage4a* f) { f->Edt_41->clear(); },
                     "\"联系部门\"不能为空！"},
        RequiredCase{"department_phone", [](Ui::TFpage4a* f) { f->Edt_41_2->clear(); },
                     "\"联系部门电话\"不能为空！"}),
    [](const auto& info) { return std::string(info.param.name); });

// Parameterised on the way the page is left: its button, Escape, or closing the window.
class UnitExitTest : public UnitPageTest, public ::testing::WithParamInterface<Way> {};

// Leaving asks about unsaved input as the record pages do, however the page is left.
TEST_P(UnitExitTest, ExitAsksBeforeDroppingAChange) {
    open({storedUnit()});
    openPage([this] {
        p->Edt_37->setText(QStringLiteral("未存储的地址"));
        // Answering No drops the change. The page still closes with Accepted, and the file keeps
        // the old address.
        m_boxes.answers = {widgets::No};
        testsupport::leave(*page, *p->quit01, GetParam());
        EXPECT_EQ(page->result(), QDialog::Accepted);
    });
    ASSERT_EQ(m_boxes.boxes.size(), 1u);
    EXPECT_EQ(m_boxes.boxes[0].text, QStringLiteral("记录已经更改,是否保存？"));
    EXPECT_EQ(m_boxes.boxes[0].title, QStringLiteral("请注意！"));
    EXPECT_EQ(units().at(0).at("item_37"), "某市某路1号");
}

INSTANTIATE_TEST_SUITE_P(Ways, UnitExitTest,
                         ::testing::Values(Way::Button, Way::Escape, Way::WindowClose),
                         [](const auto& info) { return testsupport::wayName(info.param); });

// Answering Yes runs the normal save, which shows its own success box, and then closes the page.
TEST_F(UnitPageTest, ExitAnsweredYesSavesAndCloses) {
    open({storedUnit()});
    openPage([this] {
        p->Edt_37->setText(QStringLiteral("新地址"));
        m_boxes.answers = {widgets::Yes};
        p->quit01->click();
        EXPECT_EQ(page->result(), QDialog::Accepted);
    });
    EXPECT_EQ(boxTexts(), (QStringList{QStringLiteral("记录已经更改,是否保存？"),
                                       QStringLiteral("存储成功！")}));
    EXPECT_EQ(units().at(0).at("item_37"), "新地址");
}

// ---- the long-text editors ----------------------------------------------------------------

TEST_F(UnitPageTest, EditorStoresAtOnceAndTheExitDoesNotUndoIt) {
    open({storedUnit()});
    struct Editor {
        UnitMemoEditor* window;
        QPlainTextEdit* pageMemo;
        const char* column;
    };
    openPage([this] {
        const Editor editors[] = {{study, p->Memo1, "studydirec"},
                                  {advantage, p->Memo2, "advantage"},
                                  {introduction, p->Memo3, "unitintrod"}};
        for (const Editor& e : editors) {
            // e is captured by reference. This is sound because the handler runs only inside the
            // mouseClick of the same loop pass.
            onOther = [&](QDialog& shown) {
                ASSERT_EQ(&shown, e.window);
                // The editor opens with the page memo's current text.
                EXPECT_EQ(e.window->form()->Memo1->toPlainText(), e.pageMemo->toPlainText());
                e.window->form()->Memo1->setPlainText(QStringLiteral("第一行\n第二行"));
                e.window->Button1Click();
                e.window->form()->Memo1->setPlainText(QStringLiteral("未存储"));
                e.window->Button2Click();
            };
            // A click on the memo's viewport opens its editor. When the editor returns, the page
            // memo shows the stored text.
            QTest::mouseClick(e.pageMemo->viewport(), Qt::LeftButton);
            EXPECT_EQ(e.pageMemo->toPlainText(), QStringLiteral("第一行\n第二行")) << e.column;
        }
        p->Edt_37->setText(QStringLiteral("未存储的地址"));
        m_boxes.answers = {widgets::No};
        p->quit01->click();
    });
    EXPECT_EQ(boxTexts().last(), QStringLiteral("记录已经更改,是否保存？"));
    Row row = units().at(0);
    for (const char* column : {"studydirec", "advantage", "unitintrod"}) {
        // The "\n" typed in the editor is stored as CRLF, matching the load conversion checked in
        // OpensOnTheStoredUnit.
        EXPECT_EQ(row[column], "第一行\r\n第二行") << column;
    }
    EXPECT_EQ(row["item_37"], "某市某路1号");
    EXPECT_EQ(study->windowTitle(), QStringLiteral("简要说明及补充"));
    EXPECT_EQ(advantage->windowTitle(), QStringLiteral("研发优势简要说明"));
    EXPECT_EQ(introduction->windowTitle(), QStringLiteral("单位简介"));
}

TEST_F(UnitPageTest, EditorOnAnEmptyTableStartsTheUnitRow) {
    // unit.dbf has no row, so storing from an editor has to create one.
    open({});
    openPage([this] {
        onOther = [this](QDialog&) {
            advantage->form()->Memo1->setPlainText(QStringLiteral("优势"));
            advantage->Button1Click();
        };
        QTest::mouseClick(p->Memo2->viewport(), Qt::LeftButton);
    });
    const auto rows = units();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("advantage"), "优势");
    // The new row also gets this unitcode, besides the editor's text.
    EXPECT_EQ(rows[0].at("unitcode"), "9990001000");
}

// The postcode takes digits only, typed or pasted, like the other postcodes.
TEST_F(UnitPageTest, PostcodeTakesDigitsOnly) {
    open({storedUnit()});
    openPage([this] {
        p->Edt_38->clear();
        // Non-digits are dropped while typing: "1000a8x9" leaves "100089".
        QTest::keyClicks(p->Edt_38, QStringLiteral("1000a8x9"));
        EXPECT_EQ(p->Edt_38->text(), QStringLiteral("100089"));
        p->Edt_38->selectAll();
        // A paste that contains a letter is refused whole rather than filtered, so the selected
        // "100089" is not replaced by "10008".
        p->Edt_38->insert(QStringLiteral("10a008"));
        EXPECT_EQ(p->Edt_38->text(), QStringLiteral("100089"));
        page->btnSave01Click();
    });
    EXPECT_EQ(units().at(0).at("item_38"), "100089");
}

// A tab or a line break pasted into an edit of the page is stored as a blank (UNIT.TXT of the
// exchange holds a column per tab); the code lists' edits keep their typed code on one line.
TEST_F(UnitPageTest, PastedLinesAreStoredAsBlanks) {
    open({storedUnit()});
    openPage([this] {
        const auto whole = testsupport::pasteLinesIntoEveryEdit(*page);
        // Nine plain edits plus four lists of ten code edits, 49 in all.
        EXPECT_EQ(whole.size(), 9u + 40u);
        for (const QString& prefix : {QStringLiteral("edt_124_1_"), QStringLiteral("edt_124_2_"),
                                      QStringLiteral("edt_15_1_"), QStringLiteral("edt_15_")}) {
            for (int n = 1; n <= 10; ++n) {
                // The code-list edits are cleared before saving, so pasted text in them cannot be
                // refused as an unknown code.
                edit(prefix + QString::number(n))->clear();
            }
        }
        EXPECT_TRUE(page->btnSave01Click());
    });
    // Only the nine plain columns are checked for holding one line each. The postcode is absent
    // from the list, because its edit accepts digits only.
    testsupport::expectOneLineIn(
        units().at(0), {"item_9", "item_420", "item_37", "item_39", "item_40", "item_60", "item_41",
                        "item_41_2", "item_61"});
}

TEST_F(UnitPageTest, EditsAreLimitedToTheirColumns) {
    open({storedUnit()});
    openPage([this] {
        const std::pair<QLineEdit*, int> limits[] = {
            {p->Edt_38, 6}, {p->Edt_41, 20}, {p->Edt_39, 30}, {p->Edt_61, 80}, {p->Edt_37, 100}};
        for (const auto& [e, width] : limits) {
            e->clear();
            // Typing three characters past the limit shows the edit's maximum: for example, nine
            // 9s typed into Edt_38 leave six.
            QTest::keyClicks(e, QString(width + 3, QLatin1Char('9')));
            EXPECT_EQ(e->text().size(), width) << e->objectName().toStdString();
        }
    });
}

}  // namespace
