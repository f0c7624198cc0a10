// The record dialog and the main window's "新增", "修改主项" and "删除".
#include <gtest/gtest.h>

#include "ExitWays.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <functional>

#include "MainWindowFixture.h"
#include "QtPrinters.h"
#include "ScriptedDialogs.h"
#include "TableRows.h"
#include "UnitNew.h"
#include "UnitPage1.h"
#include "ui_UnitNew.h"

using testsupport::person;
using testsupport::readRows;
using testsupport::record;
using testsupport::Row;

namespace {

// What the user enters in the dialog.
struct Entry {
    // Index into the dialog's type selector. The stored ITEM_CGLB is this index plus one, so index
    // 1 stores "2", as the creation and type-change tests check.
    int type = 0;
    // A valid default year, so a test that sets only other fields still gets past the dialog's
    // year checks, which refuse empty text and years outside 1900 to 2050.
    QString year = QStringLiteral("2004");
    // Left empty by default; the exit cases show that a dialog holding only a number may close
    // without asking anything.
    QString number{};
    QString name = QStringLiteral("新成果");
    QString unit = QStringLiteral("某研究所");
};

class RecordDialogTest : public testsupport::MainWindowTest {
protected:
    // Starts the main window over the given records and person rows, then takes the shared
    // new-record dialog and counts each finished signal, so closed() can tell whether a save or an
    // exit really shut it. Call this first: fill, run and create all use m_new and dialog.
    void open(const std::vector<Row>& records, const std::vector<Row>& persons = {}) {
        start(records, persons);
        m_new = FormNew;
        dialog = m_new->form();
        QObject::connect(m_new, &QDialog::finished, [this] { ++m_closes; });
    }

    // Writes every field of entry straight into the dialog's widgets and clicks nothing; the
    // caller still has to run Button1Click to save.
    void fill(const Entry& entry) {
        dialog->ComboBox1->setCurrentIndex(entry.type);
        dialog->cbYear->setText(entry.year);
        dialog->edt_120->setText(entry.number);
        dialog->edt_3->setText(entry.name);
        dialog->edt_9->setText(entry.unit);
    }

    // Runs a button handler of the main window; act runs while the dialog is shown.
    void run(void (TMainForm::*handler)(), const std::function<void()>& act) {
        // The scripted boxes call onExec for every modal show. act runs only for the new-record
        // dialog, so message boxes raised along the way fall through to their scripted answers.
        // act is captured by reference, which holds only because onExec is cleared before run
        // returns.
        m_boxes.onExec = [&](QDialog& shown) {
            if (&shown == m_new) {
                act();
            }
        };
        (m_form->*handler)();
        // Cleared so that a later modal show cannot call act after it has gone out of scope.
        m_boxes.onExec = nullptr;
    }

    // Drives "新增" (Button6Click) from end to end: the dialog is shown, filled and saved while it
    // is still modal.
    void create(const Entry& entry) {
        run(&TMainForm::Button6Click, [&] {
            fill(entry);
            m_new->Button1Click();
        });
    }

    // Looks the row up by its ITEM_3 name in the hvel.DBF file itself, not in the query, so it
    // shows what was really written.
    Row rowNamed(const char* name) const {
        return testsupport::findRow(m_program.file("hvel.DBF"), "ITEM_3", name);
    }

    QStringList boxTexts() const {
        QStringList texts;
        // Keeps the texts in the order the boxes were shown. Tests compare the whole list, so an
        // extra or repeated message fails them.
        for (const auto& box : m_boxes.boxes) {
            texts << box.text;
        }
        return texts;
    }

    // True once the dialog has emitted finished at least once since open.
    bool closed() const { return m_closes > 0; }

    testsupport::ScriptedDialogs m_boxes;
    TFormNew* m_new = nullptr;
    Ui::TFormNew* dialog = nullptr;
    int m_closes = 0;
};

// ---- keys ---------------------------------------------------------------------------------

struct KeyCase {
    const char* name;
    // Each key becomes a stored record; the year typed in the dialog decides which of them count.
    std::vector<const char*> keys;  // keys already stored (type 1)
    const char* year;
    const char* expected;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class KeyTest : public RecordDialogTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, NewRecordTakesTheNextKey) {
    const KeyCase& c = GetParam();
    std::vector<Row> records;
    // Every key is stored as type "1", the same type that Entry's default index 0 creates.
    for (const char* key : c.keys) {
        records.push_back(record(key, "1"));
    }
    open(records);
    // Only the year is given. The other fields keep Entry's defaults, including the name that
    // rowNamed looks up below.
    create({.year = QString::fromLatin1(c.year)});
    // The key is the year followed by a six-digit serial. With 2004000007 stored, the highest
    // serial 7 plus one gives 2004000008. Serial 999999 rolls over to 2005000000, and to
    // 2005000001 if that key is taken too.
    EXPECT_EQ(rowNamed("新成果")["ITEM_4"], c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyTest,
    ::testing::Values(
        KeyCase{"first_of_a_year", {}, "2004", "2004000001"},
        KeyCase{"next_after_the_highest", {"2004000001", "2004000007"}, "2004", "2004000008"},
        KeyCase{"other_years_do_not_count", {"2003000009", "2005000001"}, "2004", "2004000001"},
        // A key that is not ten digits takes no part, so it cannot bring back a taken key.
        KeyCase{"malformed_highest_key", {"2004000002", "20049"}, "2004", "2004000003"},
        KeyCase{"only_malformed_keys", {"2004A00001"}, "2004", "2004000001"},
        KeyCase{"last_serial_rolls_into_the_next_year", {"2004999999"}, "2004", "2005000000"},
        KeyCase{"rolled_key_already_taken", {"2004999999", "2005000000"}, "2004", "2005000001"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- creation -----------------------------------------------------------------------------

TEST_F(RecordDialogTest, CreationStoresTheRecordAndHoldsTheUserOnIt) {
    // Two type "2" records exist, so the new record, also of type "2", gets serial 3 and list
    // number 3.
    open({record("2004000001", "2"), record("2004000002", "2")});
    {
        // The blocker keeps the index change from firing the main window's change handler.
        // ComboBox1Change is then called once by hand, so the list is queried for type "2" exactly
        // once.
        const QSignalBlocker blocker(ui->ComboBox1);
        ui->ComboBox1->setCurrentIndex(1);
    }
    m_form->ComboBox1Change();
    // Blanks are typed around the name and the unit to show that they are trimmed. The number
    // keeps its leading blank, as the check on ITEM_120 shows.
    create({.type = 1,
            .year = QStringLiteral("2004"),
            .number = QStringLiteral(" N-1 "),
            .name = QStringLiteral("  新成果  "),
            .unit = QStringLiteral(" 某研究所 ")});

    const Row stored = rowNamed("新成果");
    EXPECT_EQ(stored.at("ITEM_4"), "2004000003");
    // A new record gets "." in ITEM_DQDM, the same value the child rows in these tests carry.
    EXPECT_EQ(stored.at("ITEM_DQDM"), ".");
    EXPECT_EQ(stored.at("ITEM_CGLB"), "2");
    EXPECT_EQ(stored.at("ITEM_9"), "某研究所");
    EXPECT_EQ(stored.at("ITEM_120"), " N-1");  // as typed (the table drops trailing blanks)
    EXPECT_EQ(stored.at("NO"), "3");
    EXPECT_TRUE(closed());
    // NewFormClean is global state of the dialog; a successful save leaves it true.
    EXPECT_TRUE(NewFormClean);

    // The main window's query stands on the new record, not merely lists it.
    EXPECT_EQ(QString::fromStdString(DM->Qryhvel.field("ITEM_4").asText()),
              QStringLiteral("2004000003"));
    // A fresh record has no section marked complete, and that is what keeps the list locked below.
    for (auto* button : ui->Panel8->findChildren<GlyphButton*>()) {
        EXPECT_FALSE(complete(button)) << button->objectName().toStdString();
    }
    // The lock holds the user on the new record: the list, the selectors and the other record
    // functions are disabled, while "删除" (Button4) stays enabled so the record can still be
    // removed.
    for (QWidget* locked : std::initializer_list<QWidget*>{
             ui->DBGrid1, ui->ComboBox1, ui->cbYear, ui->SpeedButton16, ui->SpeedButton26,
             ui->Button1, ui->Button5, ui->BitBtn1, ui->BitBtn2, ui->BitBtn4}) {
        EXPECT_FALSE(locked->isEnabled()) << locked->objectName().toStdString();
    }
    EXPECT_TRUE(ui->Button4->isEnabled());
}

TEST_F(RecordDialogTest, CreationInANewYearAddsAndSelectsTheYear) {
    // Only 2004 exists beforehand, so 2010 is not yet one of the main window's years.
    open({record("2004000001", "1")});
    create({.year = QStringLiteral("2010")});
    EXPECT_NE(ui->cbYear->findText(QStringLiteral("2010")), -1);
    EXPECT_EQ(ui->cbYear->currentText(), QStringLiteral("2010"));
    // Once the list switches to 2010 it shows only the new record; the 2004 record drops out of
    // it.
    EXPECT_EQ(listColumn("ITEM_3"), QStringList{QStringLiteral("新成果")});
}

TEST_F(RecordDialogTest, NewRecordDialogTakesTheReportingUnitsName) {
    // The reporting unit comes from item_9 of dwqk.dbf, a table whose field names are written in
    // lower case.
    append("dwqk.dbf", {{{"item_9", "本单位"}}});
    open({});
    run(&TMainForm::Button6Click,
        [&] { EXPECT_EQ(dialog->edt_9->text(), QStringLiteral("本单位")); });
    // The dialog carries NewCaption when it is opened through "新增".
    EXPECT_EQ(m_new->windowTitle(), TFormNew::NewCaption);
}

// ---- same names ---------------------------------------------------------------------------

struct NameCase {
    const char* name;
    // The name already stored for record 2004000001.
    const char* stored;  // name of the other record
    const char* entered;
    // True when the save must be refused with the same-name box.
    bool refused;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class SameNameTest : public RecordDialogTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(SameNameTest, Creation) {
    const NameCase& c = GetParam();
    // One record holds the stored name. A refused creation leaves one row, an accepted one makes
    // two.
    open({record("2004000001", "1", {{"ITEM_3", c.stored}})});
    create({.name = QString::fromUtf8(c.entered)});
    EXPECT_EQ(rows("hvel.DBF").size(), c.refused ? 1u : 2u);
    EXPECT_EQ(boxTexts().contains(QStringLiteral("已有同名项目!")), c.refused);
    // A refused record keeps the dialog open with what was typed.
    EXPECT_EQ(closed(), !c.refused);
    if (c.refused) {
        // The same-name box is the last one shown and carries this title.
        EXPECT_EQ(m_boxes.boxes.back().title, QStringLiteral("提示信息"));
        EXPECT_EQ(dialog->edt_3->text(), QString::fromUtf8(c.entered));
        // The dialog stays dirty, so leaving it afterwards still asks about the typed data.
        EXPECT_FALSE(NewFormClean);
    }
}

TEST_P(SameNameTest, Modification) {
    const NameCase& c = GetParam();
    // The second record is the one renamed. It has a unit, so the unit check cannot stop the save
    // before the name check does.
    open({record("2004000001", "1", {{"ITEM_3", c.stored}}),
          record("2004000002", "1", {{"ITEM_3", "改名前"}, {"ITEM_9", "单位"}})});
    // "修改主项" edits whichever record the query stands on, so the query is moved to the second
    // record before Button3Click.
    DM->Qryhvel.locate("ITEM_4", store::Value("2004000002"));
    run(&TMainForm::Button3Click, [&] {
        dialog->edt_3->setText(QString::fromUtf8(c.entered));
        m_new->Button1Click();
    });
    const Row renamed = testsupport::findRow(m_program.file("hvel.DBF"), "ITEM_4", "2004000002");
    // A refused rename leaves the stored name untouched.
    EXPECT_EQ(renamed.at("ITEM_3"), c.refused ? "改名前" : c.entered);
    EXPECT_EQ(boxTexts().contains(QStringLiteral("已有同名项目!")), c.refused);
    EXPECT_EQ(closed(), !c.refused);
}

// The cases show that blanks around the entered name are ignored when comparing, that a quote in
// both names still counts as a match, and that leaving the quote out of the entered name makes it
// a different name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SameNameTest,
    ::testing::Values(NameCase{"same_name", "水稻新品种", "水稻新品种", true},
                      NameCase{"same_name_with_blanks_around", "水稻新品种", "  水稻新品种 ", true},
                      NameCase{"quote_in_the_name", "O'Brien法", "O'Brien法", true},
                      NameCase{"quote_only_in_the_stored_name", "O'Brien法", "OBrien法", false},
                      NameCase{"different_name", "水稻新品种", "小麦新品种", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordDialogTest, ModificationMayKeepItsOwnName) {
    // A single record is renamed to itself: the same-name rule compares a name only with the other
    // records.
    open({record("2004000001", "1", {{"ITEM_3", "原名"}, {"ITEM_9", "单位"}})});
    run(&TMainForm::Button3Click, [&] {
        dialog->edt_120->setText(QStringLiteral(" M-7 "));
        m_new->Button1Click();
    });
    EXPECT_TRUE(closed());
    // The blanks typed around the number are not stored here: " M-7 " is read back as "M-7".
    EXPECT_EQ(rowNamed("原名").at("ITEM_120"), "M-7");
}

TEST_F(RecordDialogTest, ModificationOfAnEmptyListSaysSo) {
    open({});
    // With nothing to modify, act must never run; ADD_FAILURE records it if the dialog opened
    // anyway.
    run(&TMainForm::Button3Click, [] { ADD_FAILURE() << "the dialog must not open"; });
    // Exactly one box is shown, the notice, whose text and title are checked next.
    ASSERT_EQ(m_boxes.boxes.size(), 1u);
    EXPECT_EQ(m_boxes.boxes[0].text, QStringLiteral("当前没有可以修改的项目"));
    EXPECT_EQ(m_boxes.boxes[0].title, QStringLiteral("请注意！"));
}

// ---- modification: year and type ---------------------------------------------------------

std::vector<Row> childRows(const char* key) {
    // One child row for key, in the shape the child tables use here: the key plus "." in
    // ITEM_DQDM.
    return {{{"ITEM_4", key}, {"ITEM_DQDM", "."}}};
}

class ModificationTest : public RecordDialogTest {
protected:
    // Record 2004000001 gets a row in each child table and two persons. Record 2004000002 gets a
    // cgwcdw row of its own, which must keep its key. 2006000004 makes a move into 2006 take
    // serial 5.
    void openWithChildren() {
        append("cgwcdw.DBF", childRows("2004000001"));
        append("zlqk.DBF", childRows("2004000001"));
        append("jdwyhmd.DBF", childRows("2004000001"));
        append("cgwcdw.DBF", childRows("2004000002"));
        open({record("2004000001", "1", {{"ITEM_3", "甲"}, {"ITEM_9", "单位"}}),
              record("2004000002", "1", {{"ITEM_3", "乙"}}), record("2006000004", "1")},
             {person("2004000001"), person("2004000001")});
        // Lists year 2004, so that the query can stand on 2004000001.
        ui->cbYear->setCurrentText(QStringLiteral("2004"));
        // The record to modify must be the query's current one when Button3Click runs.
        ASSERT_TRUE(DM->Qryhvel.locate("ITEM_4", store::Value("2004000001")));
    }

    // Returns ITEM_4 of each row in file order, so the comparisons check row order as well as
    // content.
    std::vector<std::string> keysOf(const char* table) const {
        std::vector<std::string> keys;
        for (const Row& row : rows(table)) {
            keys.push_back(row.at("ITEM_4"));
        }
        return keys;
    }
};

TEST_F(ModificationTest, SameYearKeepsTheKeyAndTheChildRows) {
    openWithChildren();
    // The file's write time is taken first, to show later that a same-year rename leaves the
    // persons' table unwritten.
    const auto before = std::filesystem::last_write_time(m_program.file("cgwcr.DBF"));
    run(&TMainForm::Button3Click, [&] {
        dialog->edt_3->setText(QStringLiteral("甲改"));
        m_new->Button1Click();
    });
    // If the dialog stays open, the failure message lists every box text joined with "|", showing
    // why.
    ASSERT_TRUE(closed()) << boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(rowNamed("甲改").at("ITEM_4"), "2004000001");
    // Both persons keep the unchanged key.
    EXPECT_EQ(keysOf("cgwcr.DBF"), (std::vector<std::string>{"2004000001", "2004000001"}));
    EXPECT_EQ(std::filesystem::last_write_time(m_program.file("cgwcr.DBF")), before);
    EXPECT_EQ(QString::fromStdString(DM->Qryhvel.field("ITEM_3").asText()), QStringLiteral("甲改"));
}

TEST_F(ModificationTest, NewYearGivesANewKeyAndMovesTheChildRows) {
    openWithChildren();
    run(&TMainForm::Button3Click, [&] {
        dialog->cbYear->setText(QStringLiteral("2006"));
        m_new->Button1Click();
    });
    ASSERT_TRUE(closed()) << boxTexts().join(QLatin1Char('|')).toStdString();
    // 2006 already holds 2006000004, so the moved record takes 2006000005.
    EXPECT_EQ(rowNamed("甲").at("ITEM_4"), "2006000005");
    EXPECT_EQ(keysOf("cgwcr.DBF"), (std::vector<std::string>{"2006000005", "2006000005"}));
    EXPECT_EQ(keysOf("zlqk.DBF"), std::vector<std::string>{"2006000005"});
    EXPECT_EQ(keysOf("jdwyhmd.DBF"), std::vector<std::string>{"2006000005"});
    // Only 2004000001's row is rekeyed. 2004000002's row keeps both its key and its place in the
    // file.
    EXPECT_EQ(keysOf("cgwcdw.DBF"), (std::vector<std::string>{"2006000005", "2004000002"}));
    // The list follows the record into its year and stands on it.
    EXPECT_EQ(ui->cbYear->currentText(), QStringLiteral("2006"));
    // The query follows the record to its new key.
    EXPECT_EQ(QString::fromStdString(DM->Qryhvel.field("ITEM_4").asText()),
              QStringLiteral("2006000005"));
}

TEST_F(ModificationTest, FailedPostLeavesTheRecordAndItsChildRowsAsTheyWere) {
    openWithChildren();
    run(&TMainForm::Button3Click, [&] {
        dialog->cbYear->setText(QStringLiteral("2006"));
        // A character that GBK cannot hold, put there past the edit's limit.
        dialog->edt_9->setValidator(nullptr);
        dialog->edt_9->setText(QStringLiteral("单位\U0001F600"));
        m_new->Button1Click();
    });
    ASSERT_FALSE(m_boxes.boxes.empty());
    // The failure is reported in a box titled "提示", and the dialog stays open for another try.
    EXPECT_EQ(m_boxes.boxes.back().title, QStringLiteral("提示"));
    EXPECT_FALSE(closed());
    // The record keeps its old key and year.
    EXPECT_EQ(rowNamed("甲").at("ITEM_4"), "2004000001");
    // The child rows were not rekeyed either, so a failed post leaves the tables consistent with
    // one another.
    EXPECT_EQ(keysOf("cgwcr.DBF"), (std::vector<std::string>{"2004000001", "2004000001"}));
    EXPECT_EQ(keysOf("zlqk.DBF"), std::vector<std::string>{"2004000001"});
    // The persons' table still holds both rows.
    EXPECT_EQ(DM->TblCgwcr.recordCount(), 2);
}

TEST_F(RecordDialogTest, NamesAreLimitedToTheirFieldsGbkWidth) {
    open({});
    dialog->edt_3->setFocus();
    // Eighty copies of one CJK character are inserted at once, to show that the edit cuts the text
    // short rather than refusing all of it: 70 stay.
    const QString wide(80, QChar(0x7532));
    dialog->edt_3->insert(wide);
    EXPECT_EQ(dialog->edt_3->text().size(), 70);
    // Eleven characters are inserted here and ten of them stay.
    dialog->edt_120->insert(QStringLiteral("甲乙丙丁戊己庚辛壬癸子"));
    EXPECT_EQ(dialog->edt_120->text().size(), 10);
}

struct TypeCase {
    const char* name;
    // ITEM_CGLB of the stored record.
    const char* storedType;
    // Index chosen in the dialog; the stored type is this index plus one.
    int newTypeIndex;
    const char* method;  // ITEM_21 before
    // Whether ITEM_21 survives the change of type.
    bool methodKept;
};

void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << c.name;
}

class TypeChangeTest : public RecordDialogTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(TypeChangeTest, EmptiesWhatTheNewTypeLacks) {
    const TypeCase& c = GetParam();
    // Every record carries the fields of both groups checked below, so each case can show which
    // group is emptied.
    const Row fields = {{"ITEM_3", "甲"},      {"ITEM_9", "单位"},  {"ITEM_123", "A"},
                        {"ITEM_124_1", "05;"}, {"ITEM_16", "1"},    {"ITEM_33", "2"},
                        {"ITEM_32", "1"},      {"ITEM_32_1", "2;"}, {"ITEM_125_1", "1"},
                        {"ITEM_210", "1"},     {"ITEM_200", "03;"}, {"ITEM_21", c.method},
                        {"ITEM_2", "1"}};
    open({record("2004000001", c.storedType, fields)});
    {
        const QSignalBlocker blocker(ui->ComboBox1);
        // Lists the stored record's type: "1" is index 0 and any other type here is index 1. The
        // blocker again keeps the change handler from running twice.
        ui->ComboBox1->setCurrentIndex(std::string(c.storedType) == "1" ? 0 : 1);
    }
    m_form->ComboBox1Change();
    run(&TMainForm::Button3Click, [&] {
        dialog->ComboBox1->setCurrentIndex(c.newTypeIndex);
        m_new->Button1Click();
    });
    const Row stored = rowNamed("甲");
    // Index 0, type "1", keeps the first group of fields and empties ITEM_210 and ITEM_200; the
    // other types do the reverse.
    const bool applied = c.newTypeIndex == 0;
    EXPECT_EQ(stored.at("ITEM_CGLB"), std::to_string(c.newTypeIndex + 1));
    for (const char* field :
         {"ITEM_123", "ITEM_124_1", "ITEM_16", "ITEM_33", "ITEM_32", "ITEM_32_1", "ITEM_125_1"}) {
        EXPECT_EQ(stored.at(field).empty(), !applied) << field;
    }
    for (const char* field : {"ITEM_210", "ITEM_200"}) {
        EXPECT_EQ(stored.at(field).empty(), applied) << field;
    }
    // ITEM_21 is kept or emptied by its value and the new type together. Going from type 1 to
    // index 1 keeps "2", while going to index 2 drops "1".
    EXPECT_EQ(stored.at("ITEM_21"), c.methodKept ? c.method : "");
    // ITEM_2 belongs to neither group and survives every change of type.
    EXPECT_EQ(stored.at("ITEM_2"), "1");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypeChangeTest,
    ::testing::Values(TypeCase{"applied_unchanged_type_keeps_1", "1", 0, "1", true},
                      TypeCase{"applied_unchanged_type_drops_4", "1", 0, "4", false},
                      TypeCase{"applied_to_soft_science_keeps_2", "1", 1, "2", true},
                      TypeCase{"applied_to_basic_theory_drops_1", "1", 2, "1", false},
                      TypeCase{"soft_science_to_applied_keeps_5", "2", 0, "5", true},
                      TypeCase{"soft_science_to_applied_drops_6", "2", 0, "6", false},
                      TypeCase{"soft_science_unchanged_keeps_9", "2", 1, "9", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- deletion -----------------------------------------------------------------------------

struct DeleteCase {
    const char* name;
    int row;  // 0-based row of the list to delete
    // Key the query should stand on after the deletion.
    const char* landing;
};

void PrintTo(const DeleteCase& c, std::ostream* os) {
    *os << c.name;
}

class DeleteTest : public RecordDialogTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteTest, RemovesTheRecordWithItsChildRowsAndLandsOnItsNumber) {
    const DeleteCase& c = GetParam();
    // Child rows belong to 2004000002 and 2004000003, so deleting either of them must also clear
    // rows in other tables.
    append("cgwcdw.DBF", childRows("2004000002"));
    append("zlqk.DBF", childRows("2004000002"));
    append("jdwyhmd.DBF", childRows("2004000003"));
    open({record("2004000001", "1"), record("2004000002", "1"), record("2004000003", "1")},
         {person("2004000001"), person("2004000002"), person("2004000003")});
    // Moves to the case's row, counting from the first.
    DM->Qryhvel.first();
    DM->Qryhvel.moveBy(c.row);
    const std::string deleted = DM->Qryhvel.field("ITEM_4").asText();
    // Answers the confirmation box with Yes.
    m_boxes.answers.push_back(widgets::Yes);
    m_form->Button4Click();

    // After the first or middle row the query lands on the row that followed it; after the last
    // row it lands on the first.
    EXPECT_EQ(DM->Qryhvel.field("ITEM_4").asText(), c.landing);
    // The marks describe the row the list now stands on.
    EXPECT_NE(DM->TblCgwcr.filter().find(c.landing), std::string::npos);

    ASSERT_EQ(m_boxes.boxes.size(), 1u);
    // The question quotes the deleted key.
    EXPECT_EQ(m_boxes.boxes[0].text, QStringLiteral("是否删除'成果") +
                                         QString::fromStdString(deleted) +
                                         QStringLiteral("'项目?"));
    EXPECT_EQ(m_boxes.boxes[0].buttons, widgets::Yes | widgets::No);
    // No table keeps any row with the deleted key.
    for (const char* table : {"hvel.DBF", "cgwcdw.DBF", "zlqk.DBF", "jdwyhmd.DBF", "cgwcr.DBF"}) {
        for (const Row& row : rows(table)) {
            EXPECT_NE(row.at("ITEM_4"), deleted) << table;
        }
    }
    // The persons of the two remaining records stay.
    EXPECT_EQ(rows("cgwcr.DBF").size(), 2u);
    // The remaining rows are renumbered 1 and 2 in the list.
    EXPECT_EQ(listColumn("NO"), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

INSTANTIATE_TEST_SUITE_P(Cases, DeleteTest,
                         ::testing::Values(DeleteCase{"first_row", 0, "2004000002"},
                                           DeleteCase{"middle_row", 1, "2004000003"},
                                           DeleteCase{"last_row_lands_on_the_first", 2,
                                                      "2004000001"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordDialogTest, DeletionAnsweredNoKeepsEverything) {
    open({record("2004000001", "1")}, {person("2004000001")});
    // Answers the confirmation box with No.
    m_boxes.answers.push_back(widgets::No);
    m_form->Button4Click();
    EXPECT_EQ(rows("hvel.DBF").size(), 1u);
    // Both the record and its person row remain.
    EXPECT_EQ(rows("cgwcr.DBF").size(), 1u);
}

// ---- leaving the dialog -------------------------------------------------------------------

struct ExitCase {
    const char* name;
    const char* typedName;
    const char* typedUnit;
    const char* typedNumber;
    // Answers given to the message boxes, in the order they appear.
    std::vector<int> answers;
    // Box texts expected, in order.
    std::vector<const char*> messages;
    bool closes;
    // Row count expected in hvel.DBF afterwards.
    int storedRecords;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

using testsupport::Way;
using testsupport::wayName;

class ExitTest : public RecordDialogTest,
                 public ::testing::WithParamInterface<std::tuple<ExitCase, Way>> {};

// Through "退出", Esc and the window's close alike.
TEST_P(ExitTest, AsksOrReports) {
    // Each test runs one exit case through one way of leaving.
    const auto& [c, way] = GetParam();
    open({record("2004000001", "1", {{"ITEM_3", "已有"}})});
    for (int answer : c.answers) {
        m_boxes.answers.push_back(answer);
    }
    // Init-captures copy way and c, because structured bindings could not be captured directly
    // before C++20.
    run(&TMainForm::Button6Click, [&, way = way, c = c] {
        dialog->cbYear->setText(QStringLiteral("2004"));
        // An empty text in the case leaves that field as the dialog had it.
        if (*c.typedNumber != '\0') {
            dialog->edt_120->setText(QString::fromUtf8(c.typedNumber));
        }
        if (*c.typedName != '\0') {
            dialog->edt_3->setText(QString::fromUtf8(c.typedName));
        }
        if (*c.typedUnit != '\0') {
            dialog->edt_9->setText(QString::fromUtf8(c.typedUnit));
        }
        // Leaves by the case's way: the "退出" button (Button2), Esc, or closing the window.
        testsupport::leave(*m_new, *dialog->Button2, way);
    });
    QStringList expected;
    for (const char* message : c.messages) {
        expected << QString::fromUtf8(message);
    }
    // The exact list of boxes shown, in order.
    EXPECT_EQ(boxTexts(), expected);
    EXPECT_EQ(closed(), c.closes);
    EXPECT_EQ(rows("hvel.DBF").size(), static_cast<size_t>(c.storedRecords));
}

// Seven cases times three ways gives 21 tests. A name alone or a unit alone is reported as missing
// its partner. With both typed, the dialog asks "退出并储存？": Ok saves and Cancel drops.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExitTest,
    ::testing::Combine(
        ::testing::Values(ExitCase{"untouched", "", "", "", {}, {}, true, 1},
                          ExitCase{"only_a_number_typed", "", "", "N1", {}, {}, true, 1},
                          ExitCase{"name_without_unit_reports_the_unit",
                                   "新成果",
                                   "",
                                   "",
                                   {},
                                   {"成果第一完成单位不能为空！"},
                                   false,
                                   1},
                          ExitCase{"unit_without_name_reports_the_name",
                                   "",
                                   "单位",
                                   "",
                                   {},
                                   {"成果名称不能为空！"},
                                   false,
                                   1},
                          ExitCase{"both_typed_and_saved",
                                   "新成果",
                                   "单位",
                                   "",
                                   {widgets::Ok},
                                   {"退出并储存？"},
                                   true,
                                   2},
                          ExitCase{"both_typed_and_dropped",
                                   "新成果",
                                   "单位",
                                   "",
                                   {widgets::Cancel},
                                   {"退出并储存？"},
                                   true,
                                   1},
                          // The save is refused: the dialog stays open with what was typed.
                          ExitCase{"saved_under_a_taken_name",
                                   "已有",
                                   "单位",
                                   "",
                                   {widgets::Ok},
                                   {"退出并储存？", "已有同名项目!"},
                                   false,
                                   1}),
        ::testing::Values(Way::Button, Way::Escape, Way::WindowClose)),
    [](const auto& info) {
        // Test names join the case's name and the way's name, so each of the 21 tests is named
        // uniquely.
        return std::string(std::get<0>(info.param).name) + "_by_" +
               wayName(std::get<1>(info.param));
    });

// ---- the year ----------------------------------------------------------------------------

struct YearCase {
    // Text typed into the year edit.
    const char* text;
    // Whether leaving the edit keeps that text without a box.
    bool accepted;
};

class YearExitTest : public RecordDialogTest, public ::testing::WithParamInterface<YearCase> {};

TEST_P(YearExitTest, LeavingTheYearEdit) {
    open({});
    dialog->cbYear->setText(QString::fromLatin1(GetParam().text));
    // Called directly, as if focus had left the year edit.
    m_new->cbYearExit();
    if (GetParam().accepted) {
        EXPECT_TRUE(m_boxes.boxes.empty());
        EXPECT_EQ(dialog->cbYear->text(), QString::fromLatin1(GetParam().text));
    } else {
        EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("不能输入1900到2050外的年份！")});
        // A refused year is emptied.
        EXPECT_TRUE(dialog->cbYear->text().isEmpty());
    }
}

// The bounds 1900 and 2050 are accepted. The years just outside them, 1899 and 2051, are refused,
// and so are short and empty text.
INSTANTIATE_TEST_SUITE_P(Cases, YearExitTest,
                         ::testing::Values(YearCase{"2", false}, YearCase{"205", false},
                                           YearCase{"2051", false}, YearCase{"1899", false},
                                           YearCase{"", false}, YearCase{"1900", true},
                                           YearCase{"2050", true}),
                         [](const auto& info) {
                             // The empty text is named "empty", because gtest does not accept an
                             // empty name suffix.
                             return std::string("year_") +
                                    (*info.param.text ? info.param.text : "empty");
                         });

TEST_F(RecordDialogTest, YearEditRefusesOtherCharactersAndFollowsTheUpDown) {
    open({record("2004000001", "1"), record("2005000001", "1")});
    // A non-digit is refused as it is typed, with a box, and the edit is emptied.
    dialog->cbYear->setText(QStringLiteral("20a"));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("不能输入非数字的字符！")});
    EXPECT_TRUE(dialog->cbYear->text().isEmpty());
    // Even refused typing leaves the dialog dirty.
    EXPECT_FALSE(NewFormClean);

    // A year the main window lists is selected there, without listing it again.
    dialog->cbYear->setText(QStringLiteral("2004"));
    // Typing a year the main window lists moves its selector to that year.
    EXPECT_EQ(ui->cbYear->currentText(), QStringLiteral("2004"));
    EXPECT_EQ(listColumn("ITEM_4"), QStringList{QStringLiteral("2005000001")});

    // The up-down steps the year edit from 2004 to 2005.
    dialog->UpDown1->stepUp();
    EXPECT_EQ(dialog->cbYear->text(), QStringLiteral("2005"));
}

TEST_F(RecordDialogTest, SaveRefusesAMissingOrImpossibleYear) {
    open({});
    // Tries an empty year and a three-digit one, one after the other.
    for (const char* year : {"", "205"}) {
        // Cleared so that each pass checks only its own message.
        m_boxes.boxes.clear();
        run(&TMainForm::Button6Click, [&] {
            fill({.year = QString::fromLatin1(year)});
            m_new->Button1Click();
        });
        // An empty year gets "年份不能为空！" and the short one gets the range message.
        EXPECT_EQ(boxTexts(), QStringList{*year ? QStringLiteral("不能输入1900到2050外的年份！")
                                                : QStringLiteral("年份不能为空！")});
        // Neither pass stores anything.
        EXPECT_TRUE(rows("hvel.DBF").empty());
    }
}

// ---- section buttons on an empty list -----------------------------------------------------

TEST_F(RecordDialogTest, SectionButtonOnAnEmptyListAsksForARecordFirst) {
    open({});
    // A section button pressed over an empty list shows the new-record dialog, and only that
    // window.
    m_form->btn_page01Click();
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0], m_new);
}

}  // namespace
