// The completing persons: the list page, the person dialog and the quick add from the persons
// known to this installation.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "CgwcrManage.h"
#include "Dataset.h"
#include "ExitWays.h"
#include "Finto8Unit.h"
#include "LineEdits.h"
#include "ListFixture.h"
#include "Unitpage8.h"
#include "ui_CgwcrManage.h"
#include "ui_Finto8Unit.h"
#include "ui_Unitpage8.h"

using testsupport::child;
using testsupport::Row;

namespace {

// The message shown after each successful store of a person.
const QString kStored = QStringLiteral("存储成功！");
// The message shown each time leaving the list page is refused because the record has no persons.
const QString kEmptyList = QStringLiteral("成果完成人员名单不能为空！");

// A person of the record as the tables hold one.
Row person(const char* number, const char* name, Row more = {}) {
    more["ITEM_187"] = number;
    more["ITEM_180"] = name;
    return child(std::move(more));
}

// A known person of cgwcrNew.
Row known(const char* name, const char* workplace) {
    return {{"ITEM_180", name}, {"ITEM_185", workplace}, {"ITEM_181", "2"}};
}

class PersonsTest : public testsupport::ListFixture {
protected:
    // A record complete but for its persons (rules ITEM_1 for 01, ITEM_51 for 02), with the
    // given persons and known persons, and the three windows.
    void open(const std::vector<Row>& persons = {}, const std::vector<Row>& knownPersons = {}) {
        // Both files are written before the record is opened and the windows built, so the windows
        // read them from the start.
        append("cgwcr.DBF", persons);
        append("cgwcrNew.dbf", knownPersons);
        openRecord({{"ITEM_1", "1"}, {"ITEM_51", "1"}, {"ITEM_9", "第一完成单位"}});
        into8 = std::make_unique<TFinto8>(*m_dm);
        wcr = std::make_unique<TFormWcr>(*m_dm);
        // The page takes the dialog and the picker by reference, so both are created first;
        // TearDown destroys them in the reverse order.
        page8 = std::make_unique<TFpage8>(*m_dm, m_main, help(), *into8, *wcr);
        d = into8->form();
        p = page8->form();
        w = wcr->form();
    }

    void TearDown() override {
        page8.reset();
        wcr.reset();
        into8.reset();
        ListFixture::TearDown();
    }

    // The dialog in its add or edit mode over the record's persons (the page filters them).
    void showDialog(bool adding) {
        openPersons();
        into8->setWindowTitle(adding ? into8->addCaption() : into8->editCaption());
        into8->FormShow();
    }

    // The list page always shows TblCgwcr in these tests.
    void openPersons() { openList(*page8, DM->TblCgwcr); }

    std::unique_ptr<TFinto8> into8;
    std::unique_ptr<TFormWcr> wcr;
    std::unique_ptr<TFpage8> page8;
    Ui::TFinto8* d = nullptr;
    Ui::TFpage8* p = nullptr;
    Ui::TFormWcr* w = nullptr;
};

// A tab or a line break pasted into the name, the workplace or the contribution (exchanged in
// CGWCR.TXT, a column per tab) is stored as a blank, in a new person and in an edited one.
TEST_F(PersonsTest, PastedLinesAreStoredAsBlanks) {
    open();
    for (const bool adding : {true, false}) {
        showDialog(adding);
        // Three edits take the pasted lines: the name, the workplace and the contribution. The
        // edit pass overwrites the row from the add pass.
        EXPECT_EQ(testsupport::pasteLinesIntoEveryEdit(*into8).size(), 3u);
        EXPECT_TRUE(into8->Button1Click());
        const auto rows = fileRows("cgwcr.DBF");
        ASSERT_EQ(rows.size(), 1u);
        testsupport::expectOneLineIn(rows[0], {"ITEM_180", "ITEM_185", "ITEM_186"});
    }
    // Adding also recorded the person in cgwcrNew, and the contribution there is on one line as
    // well.
    testsupport::expectOneLineIn(fileRows("cgwcrNew.dbf").at(0), {"ITEM_186"});
}

// With no persons, each of the three ways of leaving is refused with the same message, and the
// page stays open.
TEST_F(PersonsTest, AnEmptyListCannotBeLeft) {
    open();
    openPersons();
    // finished never firing means that none of the three attempts closed the page.
    QSignalSpy closed(page8.get(), &QDialog::finished);
    for (const testsupport::Way way :
         {testsupport::Way::Button, testsupport::Way::Escape, testsupport::Way::WindowClose}) {
        testsupport::leave(*page8, *p->quit01, way);
    }
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(boxTexts(), QStringList(3, kEmptyList));
}

TEST_F(PersonsTest, ShowingTheListSetsReturnedFromAbroadAndNumbers) {
    open({person("5", "甲", {{"ITEM_188", "1"}}), person("", "乙", {{"ITEM_188", "2"}}),
          person("9", "丙")});
    openPersons();
    // Showing rewrites the stored rows. An abroad value other than "1", such as "2" or empty,
    // becomes "0", and the numbers are reassigned 1 to 3 in file order, the empty number included.
    EXPECT_EQ(column("cgwcr.DBF", "ITEM_188"), (std::vector<std::string>{"1", "0", "0"}));
    EXPECT_EQ(column("cgwcr.DBF", "ITEM_187"), (std::vector<std::string>{"1", "2", "3"}));
    const widgets::DatasetModel& model = page8->model();
    QStringList titles;
    for (int c = 0; c < model.columnCount(); ++c) {
        // Only columns marked visible count toward the titles; the key and region columns stay
        // hidden.
        if (model.columns()[static_cast<size_t>(c)].visible) {
            titles << model.headerData(c, Qt::Horizontal).toString();
        }
    }
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("序号"), QStringLiteral("姓名"), QStringLiteral("性别"),
                           QStringLiteral("出生年月"), QStringLiteral("技术职称"),
                           QStringLiteral("文化程度"), QStringLiteral("是否留学归国"),
                           QStringLiteral("工作单位"), QStringLiteral("对成果创造性贡献")}));
    // Column 6 shows 是 for the stored "1".
    EXPECT_EQ(model.data(model.index(0, 6)).toString(), QStringLiteral("是"));
}

TEST_F(PersonsTest, NewPersonHasTheDefaults) {
    open();
    showDialog(true);
    EXPECT_TRUE(d->edtry_180->text().isEmpty());
    EXPECT_EQ(d->cbry_181->currentText(), QStringLiteral("1  男"));
    // 10950 days is 30 × 365, so a new person's birth date starts about thirty years before the
    // date the test treats as today.
    EXPECT_EQ(d->dtpry_182->date(), QDate(2026, 12, 10).addDays(-10950));
    EXPECT_EQ(d->cbry_183->currentText(), QStringLiteral("4  初级"));
    EXPECT_EQ(d->cbry_184->currentText(), QStringLiteral("3  大学本科"));
    EXPECT_EQ(d->cbry_188->currentText(), QStringLiteral("0  否"));
    // The workplace defaults to the record's ITEM_9.
    EXPECT_EQ(d->edtry_185->text(), QStringLiteral("第一完成单位"));
    EXPECT_TRUE(d->edtry_186->text().isEmpty());
}

// Add mode: Button1Click stores the row and keeps the dialog open with its edits cleared for the
// next person.
TEST_F(PersonsTest, AddStoresEveryColumnAndStaysOpenForTheNext) {
    open({person("1", "甲")});
    showDialog(true);
    QSignalSpy closed(into8.get(), &QDialog::finished);
    d->edtry_180->setText(QStringLiteral("乙"));
    // Sex, title and education store their index plus one. Index 0 of the abroad list stores "1",
    // so the stored row holds "2", "1", "2" and "1".
    d->cbry_181->setCurrentIndex(1);
    d->dtpry_182->setDate(QDate(1965, 3, 17));
    d->cbry_183->setCurrentIndex(0);
    d->cbry_184->setCurrentIndex(1);
    d->cbry_188->setCurrentIndex(0);
    d->edtry_186->setText(QStringLiteral("主持研究"));
    EXPECT_TRUE(into8->Button1Click());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(d->edtry_180->text().isEmpty());
    // The workplace is cleared as well, not reset to the record's default.
    EXPECT_TRUE(d->edtry_185->text().isEmpty());
    EXPECT_TRUE(d->edtry_186->text().isEmpty());
    EXPECT_EQ(d->cbry_181->currentIndex(), 1);  // the lists keep their choice

    // The new person follows 甲 with number 2, and the birth date is stored as year.month. The same
    // row, key and number included, is written to cgwcrNew.
    const Row stored = fileRows("cgwcr.DBF").at(1);
    const Row expected = {
        {"ITEM_4", kKey},         {"ITEM_DQDM", "."}, {"ITEM_187", "2"},
        {"ITEM_180", "乙"},       {"ITEM_181", "2"},  {"ITEM_182", "1965.03"},
        {"ITEM_183", "1"},        {"ITEM_184", "2"},  {"ITEM_185", "第一完成单位"},
        {"ITEM_186", "主持研究"}, {"ITEM_188", "1"}};
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(fileRows("cgwcrNew.dbf").at(0), expected);
}

// Editing a person keeps its number 2 and leaves the known person of the same name alone, whose
// workplace stays 旧单位.
TEST_F(PersonsTest, EditKeepsTheNumberAndTheKnownPersons) {
    open({person("1", "甲", {{"ITEM_181", "1"}, {"ITEM_183", "2"}, {"ITEM_184", "3"}}),
          person("2", "乙", {{"ITEM_181", "2"}, {"ITEM_183", "3"}, {"ITEM_184", "4"}})},
         {known("乙", "旧单位")});
    openPersons();
    // Row 1 is 乙, the row Button3 opens in edit mode.
    page8->model().setCurrentRow(1);
    // onShow runs the body when the dialog is shown modally, so the edit and store happen inside
    // the click below.
    onShow(into8.get(), [this] {
        EXPECT_EQ(into8->windowTitle(), into8->editCaption());
        EXPECT_EQ(d->cbry_183->currentText(), QStringLiteral("3  中级"));
        d->edtry_180->setText(QStringLiteral("乙 "));
        d->edtry_185->setText(QStringLiteral("新单位"));
        EXPECT_TRUE(into8->Button1Click());
    });
    p->Button3->click();
    EXPECT_EQ(boxTexts(), QStringList{kStored});
    const Row stored = fileRows("cgwcr.DBF").at(1);
    EXPECT_EQ(stored.at("ITEM_187"), "2");
    EXPECT_EQ(stored.at("ITEM_185"), "新单位");
    // The title list was not touched, so code "3" stays.
    EXPECT_EQ(stored.at("ITEM_183"), "3");
    EXPECT_EQ(column("cgwcrNew.dbf", "ITEM_185"), std::vector<std::string>{"旧单位"});
}

struct KnownCase {
    const char* name;
    std::vector<Row> knownBefore;
    std::vector<std::string> workplacesAfter;
};

void PrintTo(const KnownCase& c, std::ostream* os) {
    *os << c.name;
}

class KnownPersonTest : public PersonsTest, public ::testing::WithParamInterface<KnownCase> {};

// Storing a new person looks up cgwcrNew by name. The name holds an apostrophe, and the lookup
// still matches the known person of that name.
TEST_P(KnownPersonTest, AddedPersonIsRecordedByName) {
    const KnownCase& c = GetParam();
    open({}, c.knownBefore);
    showDialog(true);
    d->edtry_180->setText(QStringLiteral("O'Brien"));
    d->edtry_185->setText(QStringLiteral("新单位"));
    EXPECT_TRUE(into8->Button1Click());
    EXPECT_EQ(boxTexts(), QStringList{kStored});
    EXPECT_EQ(column("cgwcr.DBF", "ITEM_180"), std::vector<std::string>{"O'Brien"});
    EXPECT_EQ(column("cgwcrNew.dbf", "ITEM_185"), c.workplacesAfter);
}

// An unknown name is appended after the existing known persons. A name known once has its
// workplace overwritten. A name known twice has both rows left as they were.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnownPersonTest,
    ::testing::Values(KnownCase{"new_name_appended", {known("张三", "甲所")}, {"甲所", "新单位"}},
                      KnownCase{"known_once_overwritten", {known("O'Brien", "旧单位")}, {"新单位"}},
                      KnownCase{"known_twice_left_alone",
                                {known("O'Brien", "一所"), known("O'Brien", "二所")},
                                {"一所", "二所"}}),
    [](const auto& info) { return std::string(info.param.name); });

// emptied indexes the lists array of the test: 0 sex, 1 title, 2 education.
struct CheckCase {
    const char* name;
    const char* typedName;
    int emptied;  // the list left without a choice; -1 none
    QString message;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class PersonCheckTest : public PersonsTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(PersonCheckTest, RefusesARowWithoutItsRequiredValues) {
    const CheckCase& c = GetParam();
    open();
    showDialog(true);
    d->edtry_180->setText(QString::fromUtf8(c.typedName));
    QComboBox* lists[] = {d->cbry_181, d->cbry_183, d->cbry_184};
    if (c.emptied >= 0) {
        lists[c.emptied]->setCurrentIndex(-1);
    }
    QSignalSpy closed(into8.get(), &QDialog::finished);
    // A refused row returns false, shows its one message, keeps the dialog open and writes
    // nothing.
    EXPECT_FALSE(into8->Button1Click());
    EXPECT_EQ(boxTexts(), QStringList{c.message});
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(fileRows("cgwcr.DBF").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PersonCheckTest,
    ::testing::Values(CheckCase{"blank_name", "  ", -1, QStringLiteral("姓名不能为空！")},
                      CheckCase{"no_sex", "张三", 0, QStringLiteral("性别不能为空！")},
                      CheckCase{"no_title", "张三", 1, QStringLiteral("技术职称不能为空！")},
                      CheckCase{"no_education", "张三", 2, QStringLiteral("文化程度不能为空！")}),
    [](const auto& info) { return std::string(info.param.name); });

// A workplace of blanks with no name counts as nothing typed. Button1Click returns true and closes
// the dialog, with no message and no row, rather than refusing the empty name.
TEST_F(PersonsTest, OnlyBlanksCloseWithoutARow) {
    open();
    showDialog(true);
    d->edtry_185->setText(QStringLiteral("  "));
    QSignalSpy closed(into8.get(), &QDialog::finished);
    EXPECT_TRUE(into8->Button1Click());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(m_boxes.boxes.empty());
    EXPECT_TRUE(fileRows("cgwcr.DBF").empty());
}

TEST_F(PersonsTest, TitlesOneAToOneCAreStoredAsTheirLetter) {
    // A title code "1a" comes from zdxx.dbf rows with zddm item_183.
    append("zdxx.dbf", {{{"zddm", "item_183"}, {"xxdm", "1a"}, {"xxmc", "研究员"}}});
    open();
    showDialog(true);
    d->cbry_183->setCurrentIndex(d->cbry_183->findText(QStringLiteral("1a  研究员")));
    d->edtry_180->setText(QStringLiteral("张三"));
    EXPECT_TRUE(into8->Button1Click());
    // Only the letter "a" is stored, matching the one-character ITEM_183 column that appears in
    // the table layout further down.
    EXPECT_EQ(column("cgwcr.DBF", "ITEM_183"), std::vector<std::string>{"a"});
}

// The stored letter is shown as its title again, and is no change.
TEST_F(PersonsTest, StoredTitleLetterShowsItsTitle) {
    append("zdxx.dbf", {{{"zddm", "item_183"}, {"xxdm", "1a"}, {"xxmc", "研究员"}}});
    open({person("1", "甲",
                 {{"ITEM_181", "1"},
                  {"ITEM_182", "1965.03"},
                  {"ITEM_183", "a"},
                  {"ITEM_184", "3"},
                  {"ITEM_188", "0"},
                  {"ITEM_186", "贡献"}})});
    showDialog(false);
    EXPECT_EQ(d->cbry_183->currentText(), QStringLiteral("1a  研究员"));
    // The stored "a" is matched back to the "1a" item, so the loaded row compares as unchanged.
    EXPECT_TRUE(into8->isRowUnchanged());
    d->edtry_186->setText(QStringLiteral("新贡献"));
    EXPECT_TRUE(into8->Button1Click());
    // Saving a change to another field writes the letter again, not "1a".
    EXPECT_EQ(column("cgwcr.DBF", "ITEM_183"), std::vector<std::string>{"a"});
}

// The calendar speaks Chinese whatever the machine's locale is.
TEST_F(PersonsTest, BirthCalendarIsChinese) {
    open();
    showDialog(true);
    // The date edit must use a popup calendar for this check to have a widget.
    QCalendarWidget* calendar = d->dtpry_182->calendarWidget();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->locale().language(), QLocale::Chinese);
    EXPECT_EQ(calendar->locale().monthName(1), QStringLiteral("一月"));
    EXPECT_EQ(calendar->locale().dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));
}

TEST_F(PersonsTest, PersonBornAfter2000CanBeAdded) {
    open();
    showDialog(true);
    // The picker's maximum is the date the test treats as today, so a birth after 2000 is accepted
    // and stored as year.month.
    EXPECT_EQ(d->dtpry_182->maximumDate(), QDate(2026, 12, 10));
    d->dtpry_182->setDate(QDate(2003, 5, 1));
    EXPECT_EQ(d->dtpry_182->date(), QDate(2003, 5, 1));
    d->edtry_180->setText(QStringLiteral("张三"));
    EXPECT_TRUE(into8->Button1Click());
    EXPECT_EQ(column("cgwcr.DBF", "ITEM_182"), std::vector<std::string>{"2003.05"});
}

// warning empty means no message box is expected for the case.
struct BirthCase {
    const char* name;
    const char* stored;
    QDate shown;
    QString warning;  // empty: none
};

void PrintTo(const BirthCase& c, std::ostream* os) {
    *os << c.name;
}

class BirthTest : public PersonsTest, public ::testing::WithParamInterface<BirthCase> {};

TEST_P(BirthTest, StoredBirthMonthIsShownOrReported) {
    const BirthCase& c = GetParam();
    open({person("1", "甲", {{"ITEM_182", c.stored}})});
    openPersons();
    into8->setWindowTitle(into8->addCaption());
    into8->FormShow();
    // A known date is set in add mode first, so an unparseable stored value shows that the picker
    // is left as it was.
    d->dtpry_182->setDate(QDate(1950, 6, 1));  // what the picker held before
    // Edit mode then loads the one person's stored ITEM_182 into the picker.
    into8->setWindowTitle(into8->editCaption());
    into8->FormShow();
    EXPECT_EQ(d->dtpry_182->date(), c.shown);
    EXPECT_EQ(boxTexts(), c.warning.isEmpty() ? QStringList{} : QStringList{c.warning});
}

// One-digit months parse, and empty gives today. Text that cannot be read leaves the earlier date
// and is reported, for example "1965-13" with its month 13.
INSTANTIATE_TEST_SUITE_P(
    Cases, BirthTest,
    ::testing::Values(BirthCase{"year_and_month", "1965.03", QDate(1965, 3, 1), {}},
                      BirthCase{"one_digit_month", "1965.3", QDate(1965, 3, 1), {}},
                      BirthCase{"empty_gives_today", "", QDate(2026, 12, 10), {}},
                      BirthCase{"born_after_2000", "2003.05", QDate(2003, 5, 1), {}},
                      // A month past the range (after today) is kept, not clamped into it.
                      BirthCase{"after_the_range", "2027.05", QDate(2027, 5, 1), {}},
                      BirthCase{"not_a_month", "1965-13", QDate(1950, 6, 1),
                                QStringLiteral("1965-13不是正确的出生年月格式！")},
                      BirthCase{"words", "六十年代", QDate(1950, 6, 1),
                                QStringLiteral("六十年代不是正确的出生年月格式！")}),
    [](const auto& info) { return std::string(info.param.name); });

// An unchanged row leaves at once. After a change, the question uses its own wording, with an
// ASCII comma unlike the patent dialog, and No closes without storing.
TEST_F(PersonsTest, ExitAsksWithItsOwnQuestionOnlyAboutAChange) {
    open({person("1", "甲",
                 {{"ITEM_181", "1"},
                  {"ITEM_182", "1965.03"},
                  {"ITEM_183", "2"},
                  {"ITEM_184", "3"},
                  {"ITEM_188", "0"},
                  {"ITEM_186", "贡献"}})});
    showDialog(false);
    EXPECT_TRUE(into8->isRowUnchanged());
    QSignalSpy closed(into8.get(), &QDialog::finished);
    d->Button2->click();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(m_boxes.boxes.empty());

    // Showing again reloads the stored row, so the change below is measured against what was
    // stored.
    into8->FormShow();
    d->dtpry_182->setDate(QDate(1966, 3, 1));
    m_boxes.answers = {widgets::No};
    d->Button2->click();
    EXPECT_EQ(closed.count(), 2);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("记录已更改,是否保存后退出？")});
    EXPECT_EQ(column("cgwcr.DBF", "ITEM_182"), std::vector<std::string>{"1965.03"});
}

TEST_F(PersonsTest, DeleteRenumbersThePersons) {
    open({person("1", "甲"), person("2", "乙"), person("3", "丙")});
    openPersons();
    page8->model().setCurrentRow(0);
    m_boxes.answers = {widgets::Yes};
    p->Button1->click();
    EXPECT_EQ(column("cgwcr.DBF", "ITEM_180"), (std::vector<std::string>{"乙", "丙"}));
    EXPECT_EQ(column("cgwcr.DBF", "ITEM_187"), (std::vector<std::string>{"1", "2"}));
    // After deleting the first person, the rest are renumbered from 1, and the current row stays
    // at index 0, now 乙.
    EXPECT_EQ(page8->model().currentRow(), 0);
}

// ---- quick add ----------------------------------------------------------------------------

TEST_F(PersonsTest, QuickAddCopiesTheSelectedPersonsInGridOrder) {
    open({person("1", "甲")},
         {known("张三", "一所"), known("李四", "二所"), known("王五", "三所")});
    // A filter left on the known-persons table must not hide anyone from the picker: all three
    // rows show.
    DM->TblwcrNew.setFilter("item_180='张三'");  // left by an earlier add
    openPersons();
    onShow(wcr.get(), [this] {
        EXPECT_EQ(wcr->model().rowCount(), 3);
        EXPECT_EQ(w->Label1->text(), QStringLiteral("请选择记录(按住ctrl键进行多条选择)"));
        QItemSelectionModel* selection = w->DBGrid1->selectionModel();
        const auto flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
        // Row 2 is selected before row 0, yet the copies follow grid order, 张三 before 王五. The
        // label counts the selected rows.
        selection->select(wcr->model().index(2, 0), flags);
        selection->select(wcr->model().index(0, 0), flags);
        EXPECT_EQ(w->Label1->text(), QStringLiteral("选择了2记录！"));
        w->BitBtn1->click();
    });
    QSignalSpy closed(wcr.get(), &QDialog::finished);
    // Button5 opens the picker. BitBtn1 copies and closes it without any message.
    p->Button5->click();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(m_boxes.boxes.empty());
    EXPECT_EQ(column("cgwcr.DBF", "ITEM_180"), (std::vector<std::string>{"甲", "张三", "王五"}));
    // Copied persons get the record's key and region code and numbers after the existing ones.
    // Their other fields come from the known person.
    EXPECT_EQ(column("cgwcr.DBF", "ITEM_187"), (std::vector<std::string>{"1", "2", "3"}));
    const Row copied = fileRows("cgwcr.DBF").at(1);
    EXPECT_EQ(copied.at("ITEM_4"), kKey);
    EXPECT_EQ(copied.at("ITEM_DQDM"), ".");
    EXPECT_EQ(copied.at("ITEM_185"), "一所");
    EXPECT_EQ(copied.at("ITEM_181"), "2");
    EXPECT_EQ(page8->model().rowCount(), 3);
}

// With nothing selected, BitBtn1 asks whether to take everyone. No keeps the picker open and adds
// nothing. Yes copies every known person and selects them, so the label then counts two.
TEST_F(PersonsTest, QuickAddWithoutSelectionAsksForAll) {
    open({person("1", "甲", {{"ITEM_185", "原单位"}})},
         {known("张三", "一所"), known("李四", "二所")});
    openPersons();
    wcr->FormShow();
    QSignalSpy closed(wcr.get(), &QDialog::finished);

    m_boxes.answers = {widgets::No};
    w->BitBtn1->click();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("请选择您要导出的项目，是否全部选择？")});
    EXPECT_EQ(fileRows("cgwcr.DBF").size(), 1u);

    m_boxes.answers = {widgets::Yes};
    w->BitBtn1->click();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(column("cgwcr.DBF", "ITEM_180"), (std::vector<std::string>{"甲", "张三", "李四"}));
    EXPECT_EQ(column("cgwcr.DBF", "ITEM_185"),
              (std::vector<std::string>{"原单位", "一所", "二所"}));
    EXPECT_EQ(w->Label1->text(), QStringLiteral("选择了2记录！"));
}

// Persons the record already lists are not added twice, nor a name known twice.
TEST_F(PersonsTest, QuickAddSkipsPersonsAlreadyListed) {
    // A padded " 甲 " matches the listed 甲, 张三 is already listed, and the second 李四 is skipped once
    // the first is taken. The three skipped are reported in one message after the question.
    open({person("1", "甲"), person("2", "张三")}, {known("张三", "一所"), known("李四", "二所"),
                                                    known("李四", "三所"), known(" 甲 ", "四所")});
    openPersons();
    wcr->FormShow();
    m_boxes.answers = {widgets::Yes};
    w->BitBtn1->click();
    EXPECT_EQ(column("cgwcr.DBF", "ITEM_180"), (std::vector<std::string>{"甲", "张三", "李四"}));
    EXPECT_EQ(column("cgwcr.DBF", "ITEM_185"), (std::vector<std::string>{"", "", "二所"}));
    EXPECT_EQ(boxTexts(), (QStringList{QStringLiteral("请选择您要导出的项目，是否全部选择？"),
                                       QStringLiteral("有3人已在本项目的成果完成人员名单中，"
                                                      "未重复添加。")}));
}

// cgwcrNew laid out in another column order: persons travel by column name both ways.
TEST_F(PersonsTest, KnownPersonsAreCopiedByColumnName) {
    // The replacement table puts ITEM_185 first and ITEM_4 near the end. Its one row is 李四 with an
    // empty key and number.
    replaceTable("cgwcrNew.dbf",
                 "ITEM_185 C(80)\tITEM_180 C(20)\tITEM_186 C(160)\tITEM_181 C(1)\t"
                 "ITEM_182 C(14)\tITEM_183 C(1)\tITEM_184 C(1)\tITEM_188 C(1)\t"
                 "ITEM_4 C(10)\tITEM_DQDM C(3)\tITEM_187 N(10)\n"
                 "二所\t李四\t育种\t1\t1960.01\t2\t3\t1\t\t\t\n");
    open();
    showDialog(true);
    d->edtry_180->setText(QStringLiteral("张三"));
    d->edtry_185->setText(QStringLiteral("一所"));
    // Storing a new person writes the workplace and the key into their named columns despite the
    // changed order.
    ASSERT_TRUE(into8->Button1Click());
    const Row entered = testsupport::findRow(m_program.file("cgwcrNew.dbf"), "ITEM_180", "张三");
    EXPECT_EQ(entered.at("ITEM_185"), "一所");
    EXPECT_EQ(entered.at("ITEM_4"), kKey);

    // Copying 李四 back reads each field by name and sets the record's key.
    wcr->FormShow();
    w->DBGrid1->selectionModel()->select(wcr->model().index(0, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w->BitBtn1->click();
    const Row added = testsupport::findRow(m_program.file("cgwcr.DBF"), "ITEM_180", "李四");
    EXPECT_EQ(added.at("ITEM_185"), "二所");
    EXPECT_EQ(added.at("ITEM_186"), "育种");
    EXPECT_EQ(added.at("ITEM_182"), "1960.01");
    EXPECT_EQ(added.at("ITEM_188"), "1");
    EXPECT_EQ(added.at("ITEM_4"), kKey);
}

// Button1 in the picker deletes the current known person after a question. The first answer, No,
// keeps both; the second, Yes, removes 张三 at row 0.
TEST_F(PersonsTest, QuickAddDeletesAKnownPerson) {
    open({}, {known("张三", "一所"), known("李四", "二所")});
    wcr->FormShow();
    wcr->model().setCurrentRow(0);
    m_boxes.answers = {widgets::No, widgets::Yes};
    w->Button1->click();
    EXPECT_EQ(column("cgwcrNew.dbf", "ITEM_180").size(), 2u);
    w->Button1->click();
    EXPECT_EQ(column("cgwcrNew.dbf", "ITEM_180"), std::vector<std::string>{"李四"});
    EXPECT_EQ(boxTexts(), QStringList(2, QStringLiteral("是否删除该项目？!")));
}

// BuildeWcrTable rebuilds cgwcrNew from the persons of every record, one row per name. The first
// row found wins, so 张三 keeps 一所, not 别所. The earlier 旧人 is gone, and the table's filter is
// cleared.
TEST_F(PersonsTest, KnownPersonsAreBuiltFromEveryRecordFirstNameWins) {
    append("cgwcr.DBF", {person("1", "张三", {{"ITEM_185", "一所"}, {"ITEM_182", "1960.01"}}),
                         child({{"ITEM_180", "李四"}, {"ITEM_185", "二所"}}, "2004000009"),
                         child({{"ITEM_180", "张三"}, {"ITEM_185", "别所"}}, "2004000009")});
    open({}, {known("旧人", "旧所")});
    DM->TblwcrNew.setFilter("item_180='旧人'");
    wcr->BuildeWcrTable();
    const auto rows = fileRows("cgwcrNew.dbf");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("ITEM_180"), "张三");
    EXPECT_EQ(rows[0].at("ITEM_185"), "一所");
    EXPECT_EQ(rows[0].at("ITEM_182"), "1960.01");
    // Rebuilt known persons carry no record key and no number, only the person's own fields.
    EXPECT_EQ(rows[0].at("ITEM_4"), "");  // key and number stay empty
    EXPECT_EQ(rows[0].at("ITEM_187"), "");
    EXPECT_EQ(rows[1].at("ITEM_185"), "二所");
    EXPECT_TRUE(DM->TblwcrNew.filter().empty());
    EXPECT_EQ(DM->TblwcrNew.recordCount(), 2);
}

}  // namespace
