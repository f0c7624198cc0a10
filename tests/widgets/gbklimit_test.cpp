// Edits held on one line and to the GBK byte width of their field.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <ostream>

#include "GbkLimit.h"

namespace {

using widgets::gbkByteLength;
using widgets::keepEditsOnOneLine;
using widgets::limitGbkBytes;

// Types text key by key, as the keyboard or an input method delivers it.
void type(QWidget* widget, const QString& text) {
    // Each character goes as its own press and release with Key_unknown and the character as its
    // text, so it enters through the edit's key handling rather than insert().
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

QString chinese(int count) {
    // This character takes two bytes in GBK, so chinese(n) is 2n bytes wide.
    return QString(count, QChar(0x4E2D));  // 中
}

TEST(GbkByteLength, CountsTwoForAChineseCharacter) {
    // Two two-byte characters and one one-byte letter: 2 + 1 + 2 = 5.
    EXPECT_EQ(gbkByteLength(QStringLiteral("中a文")), 5);
    EXPECT_EQ(gbkByteLength(QString()), 0);
    // A character with no GBK encoding makes the whole length -1 rather than a partial count.
    EXPECT_EQ(gbkByteLength(QStringLiteral("a😀")), -1);
}

struct InsertCase {
    const char* name;
    int maxBytes;
    QString before;
    int cursor;      // where the text goes in
    QString insert;  // as typed or pasted
    QString after;
    int cursorAfter;
};

void PrintTo(const InsertCase& c, std::ostream* os) {
    *os << c.name;
}

class GbkLimitedEdit : public ::testing::TestWithParam<InsertCase> {};

// The limit is set before the starting text, then insert() plays the typed or pasted text at the
// cursor; the cursor must end just after what was taken.
TEST_P(GbkLimitedEdit, TakesOnlyWhatFits) {
    const InsertCase& c = GetParam();
    QLineEdit edit;
    limitGbkBytes(&edit, c.maxBytes);
    edit.setText(c.before);
    edit.setCursorPosition(c.cursor);
    edit.insert(c.insert);
    EXPECT_EQ(edit.text(), c.after);
    EXPECT_EQ(edit.cursorPosition(), c.cursorAfter);
    EXPECT_LE(gbkByteLength(edit.text()), c.maxBytes);
}

// 69 characters are 138 of 140 bytes, so a 70th fits and a 71st does not. With 69 characters and
// "a" (139 bytes) a Chinese character needs 2 of the 1 left, while "b" fits. Pasting five
// characters after 68 (136 bytes) takes two. In the middle, "abcd" leaves 6 of 10 bytes: three
// characters go in, "cd" stays after them and the cursor is at 5. A cut never splits a character:
// 2 + 2 = 4 of 5. Text with a character outside GBK is refused whole, even the "c" that would fit.
INSTANTIATE_TEST_SUITE_P(
    Cases, GbkLimitedEdit,
    ::testing::Values(InsertCase{"seventieth_chinese_character_fits", 140, chinese(69), 69,
                                 chinese(1), chinese(70), 70},
                      InsertCase{"seventy_first_chinese_character_refused", 140, chinese(70), 70,
                                 chinese(1), chinese(70), 70},
                      InsertCase{"chinese_character_refused_with_one_byte_left", 140,
                                 chinese(69) + QLatin1Char('a'), 70, chinese(1),
                                 chinese(69) + QLatin1Char('a'), 70},
                      InsertCase{"ascii_fits_the_last_byte", 140, chinese(69) + QLatin1Char('a'),
                                 70, QStringLiteral("b"), chinese(69) + QStringLiteral("ab"), 71},
                      InsertCase{"paste_cut_to_what_fits", 140, chinese(68), 68,
                                 QStringLiteral("一二三四五"), chinese(68) + QStringLiteral("一二"),
                                 70},
                      InsertCase{"paste_in_the_middle_keeps_the_text_after_it", 10,
                                 QStringLiteral("abcd"), 2, QStringLiteral("一二三四"),
                                 QStringLiteral("ab一二三cd"), 5},
                      InsertCase{"paste_cut_at_a_whole_character", 5, QStringLiteral("ab"), 2,
                                 QStringLiteral("一二"), QStringLiteral("ab一"), 3},
                      InsertCase{"text_outside_gbk_refused", 140, QStringLiteral("ab"), 2,
                                 QStringLiteral("c😀"), QStringLiteral("ab"), 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GbkLimit, TypedKeysBeyondTheLimitAreRefusedAndUndoStillWorks) {
    QLineEdit edit;
    limitGbkBytes(&edit, 4);
    // Four bytes take the first two characters and drop the third; the "x" that follows finds no
    // byte left.
    type(&edit, QStringLiteral("中文字"));
    EXPECT_EQ(edit.text(), QStringLiteral("中文"));
    type(&edit, QStringLiteral("x"));
    EXPECT_EQ(edit.text(), QStringLiteral("中文"));
    // Refusing leaves the edit's undo history as it was.
    EXPECT_TRUE(edit.isUndoAvailable());
}

TEST(GbkLimit, PasteFromTheClipboardIsCut) {
    QLineEdit edit;
    limitGbkBytes(&edit, 140);
    edit.setText(chinese(69));
    QApplication::clipboard()->setText(QStringLiteral("一二三"));
    // Some platforms keep no clipboard text; reading it back skips the test rather than failing
    // it.
    if (QApplication::clipboard()->text() != QStringLiteral("一二三")) {
        GTEST_SKIP() << "no clipboard on this platform";
    }
    edit.paste();
    // 69 characters leave 2 bytes, room for the first pasted character alone.
    EXPECT_EQ(edit.text(), chinese(69) + QStringLiteral("一"));
}

TEST(GbkLimit, LimitsAnEditableComboBox) {
    QComboBox combo;
    combo.setEditable(true);
    // The limit is set on the combo box itself, yet holds keys typed into its line edit: 5 bytes
    // take the two characters (4), then "a" but not "b".
    limitGbkBytes(&combo, 5);
    type(combo.lineEdit(), QStringLiteral("中文字"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("中文"));
    type(combo.lineEdit(), QStringLiteral("ab"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("中文a"));
}

// ---- one line -----------------------------------------------------------------------------

struct LineCase {
    const char* name;
    int maxBytes;  // -1: no limit
    QString before;
    int cursor;
    QString insert;  // as pasted, dropped or typed
    QString after;
    int cursorAfter;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class OneLineEdit : public ::testing::TestWithParam<LineCase> {};

// Tabs and line breaks become blanks as the edit takes them, so that the text stored is the
// line shown.
TEST_P(OneLineEdit, TakesTabsAndLineBreaksAsBlanks) {
    const LineCase& c = GetParam();
    QDialog window;
    auto* edit = new QLineEdit(&window);
    // keepEditsOnOneLine works on the window and reaches the edit as one of its children; the byte
    // limit, when a case has one, is set on the edit afterwards.
    keepEditsOnOneLine(&window);
    if (c.maxBytes >= 0) {
        limitGbkBytes(edit, c.maxBytes);
    }
    edit->setText(c.before);
    edit->setCursorPosition(c.cursor);
    edit->insert(c.insert);
    EXPECT_EQ(edit->text(), c.after);
    EXPECT_EQ(edit->cursorPosition(), c.cursorAfter);
}

// Each tab, line feed, lone carriage return or Unicode line or paragraph separator becomes one
// blank, and a "\r\n" pair becomes a single blank: "x" + "甲 乙 " + "y" leaves the cursor at 5. With
// 6 bytes, 甲, blank, 乙, blank take 2 + 1 + 2 + 1 and 丙 is dropped. With 5 bytes, 甲 blank 乙 fits
// only because "\r\n" counts as one blank, not two.
INSTANTIATE_TEST_SUITE_P(
    Cases, OneLineEdit,
    ::testing::Values(LineCase{"tab", -1, QStringLiteral("ab"), 1, QStringLiteral("\t"),
                               QStringLiteral("a b"), 2},
                      LineCase{"line_feed", -1, QString(), 0, QStringLiteral("甲\n乙"),
                               QStringLiteral("甲 乙"), 3},
                      LineCase{"crlf_one_blank", -1, QStringLiteral("xy"), 1,
                               QStringLiteral("甲\r\n乙\r\n"), QStringLiteral("x甲 乙 y"), 5},
                      LineCase{"carriage_return", -1, QString(), 0, QStringLiteral("a\rb"),
                               QStringLiteral("a b"), 3},
                      LineCase{"unicode_line_separators", -1, QString(), 0,
                               QStringLiteral("a") + QChar(QChar::LineSeparator) +
                                   QStringLiteral("b") + QChar(QChar::ParagraphSeparator),
                               QStringLiteral("a b "), 4},
                      // The blanks count against the width as the tabs did not.
                      LineCase{"limited_edit", 6, QString(), 0, QStringLiteral("甲\t乙\r\n丙"),
                               QStringLiteral("甲 乙 "), 4},
                      LineCase{"limited_edit_crlf_counts_one", 5, QString(), 0,
                               QStringLiteral("甲\r\n乙"), QStringLiteral("甲 乙"), 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OneLineEdit, ClipboardPasteOfSeveralLinesIsOneLine) {
    QLineEdit edit;
    // The edit has no keepEditsOnOneLine window here; the blanks expected below come from the
    // byte-limited edit alone.
    limitGbkBytes(&edit, 160);
    // The tab, the "\r\n" and the trailing line feed each become one blank; 160 bytes are room for
    // all of it.
    QApplication::clipboard()->setText(QStringLiteral("第一行\t说明\r\n第二行\n"));
    if (QApplication::clipboard()->text().isEmpty()) {
        GTEST_SKIP() << "no clipboard on this platform";
    }
    edit.paste();
    EXPECT_EQ(edit.text(), QStringLiteral("第一行 说明 第二行 "));
}

// A window's edits that keep a rule of their own (digits only, a date picker's) keep it; the
// others hold their text on one line, and a width set later keeps that.
TEST(OneLineEdit, WindowsEditsWithoutARuleOfTheirOwn) {
    QDialog window;
    auto* plain = new QLineEdit(&window);
    auto* digits = new QLineEdit(&window);
    const auto* digitsOnly =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), digits);
    digits->setValidator(digitsOnly);
    auto* date = new QDateEdit(&window);
    // The date edit's inner line edit already has a validator of its own, kept here to see that
    // keepEditsOnOneLine leaves it in place.
    const QValidator* dateRule = date->findChild<QLineEdit*>()->validator();
    keepEditsOnOneLine(&window);
    EXPECT_FALSE(widgets::hasOwnTextRule(plain));
    EXPECT_EQ(digits->validator(), digitsOnly);
    EXPECT_TRUE(widgets::hasOwnTextRule(digits));
    EXPECT_EQ(date->findChild<QLineEdit*>()->validator(), dateRule);
    limitGbkBytes(plain, 4);
    // Once limited, the plain edit counts as having its own rule, yet it still takes tabs and line
    // breaks as blanks: "a b " fills the 4 bytes and "cd" is dropped.
    EXPECT_TRUE(widgets::hasOwnTextRule(plain));
    plain->insert(QStringLiteral("a\tb\ncd"));
    EXPECT_EQ(plain->text(), QStringLiteral("a b "));
}

}  // namespace
