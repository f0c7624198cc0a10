// The faces the pages print in: the fonts that scripts/setup installs, named exactly, whatever
// else the machine has.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <set>

#include "PageFaces.h"
#include "ReportForms.h"
#include "ReportLayout.h"
#include "ReportRenderer.h"

namespace {

// Family names as the font database reports them; the cases below pass them as the installed list
// and expect them back from pageFaces.
const QString kMing = QStringLiteral("AR PL UMing CN");
const QString kKai = QStringLiteral("AR PL UKai CN");
const QString kMicroHei = QStringLiteral("WenQuanYi Micro Hei");
const QString kZenHei = QStringLiteral("WenQuanYi Zen Hei");
const QString kNotoSerif = QStringLiteral("Noto Serif CJK SC");

struct FaceCase {
    const char* name;
    QStringList installed;
    const char* formFont;
    QStringList faces;
};

// Lets gtest print a case by its name alone, not by its raw bytes.
void PrintTo(const FaceCase& c, std::ostream* os) {
    *os << c.name;
}

class PageFaceChoice : public ::testing::TestWithParam<FaceCase> {};

TEST_P(PageFaceChoice, TakesTheSetUpFacesInTheirOrder) {
    const FaceCase& c = GetParam();
    // The whole list is compared, so both which faces stand in and their order must match exactly.
    EXPECT_EQ(print::pageFaces(QString::fromUtf8(c.formFont), c.installed), c.faces);
}

// The results do not follow this order: for 宋体 pageFaces gives {kMing, kMicroHei}, though kMing is
// installed last, so the order comes from the form font.
const QStringList kSetUp = {kMicroHei, kKai, kMing};
// Holds extra families, one of them literally named 宋体; the song case still yields {kMing,
// kMicroHei}, so a family named like the form font is not taken.
const QStringList kCrowded = {
    kZenHei, kNotoSerif, QStringLiteral("SimSun"), QStringLiteral("宋体"), kMicroHei, kKai, kMing};

INSTANTIATE_TEST_SUITE_P(
    Machines, PageFaceChoice,
    ::testing::Values(FaceCase{"song", kSetUp, "宋体", {kMing, kMicroHei}},
                      FaceCase{"hei", kSetUp, "黑体", {kMicroHei, kMing}},
                      FaceCase{"kai", kSetUp, "楷体_GB2312", {kKai, kMing, kMicroHei}},
                      // Other Chinese faces beside them change nothing.
                      FaceCase{"song_among_others", kCrowded, "宋体", {kMing, kMicroHei}},
                      FaceCase{"hei_among_others", kCrowded, "黑体", {kMicroHei, kMing}},
                      FaceCase{
                          "kai_among_others", kCrowded, "楷体_GB2312", {kKai, kMing, kMicroHei}},
                      // Only the installed ones stand in, in their order.
                      FaceCase{"song_face_missing", {kMicroHei, kZenHei}, "宋体", {kMicroHei}},
                      FaceCase{"none_installed", {kZenHei, kNotoSerif}, "黑体", {}},
                      FaceCase{"font_no_layout_names", kSetUp, "仿宋", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// On this machine every font the layouts name prints in its first stand-in, which holds every
// character the layouts print themselves, so that no other face is asked for one.
TEST(PageFaces, LayoutsPrintInTheirFirstStandInWithEveryCharacter) {
    // Runs against the families really installed here, not a made-up list.
    const QStringList installed = QFontDatabase::families();
    for (const auto& [formFont, faces] : print::pageFaceOrder()) {
        ASSERT_TRUE(installed.contains(faces.front()))
            << faces.front().toStdString() << " is not installed: run scripts/setup";
    }
    // Keyed by (font, bold), so the family check runs once per pair while the character check
    // below runs for every element.
    std::set<std::pair<QString, bool>> checked;
    for (const print::ReportFormInfo& info : print::reportForms()) {
        const auto layout = print::ReportLayout::load(info.unit);
        ASSERT_NE(layout, nullptr) << info.unit.toStdString();
        // Only the kinds that print text; other elements have no characters to check.
        for (const print::Element* e : layout->elements(
                 {print::ElementKind::Text, print::ElementKind::Label, print::ElementKind::Check,
                  print::ElementKind::PageNumber, print::ElementKind::Options})) {
            const QFont font = print::reportFont(e->style.font, e->style.sizePx, e->style.bold);
            const QString expected = print::pageFaces(e->style.font, installed).front();
            if (checked.emplace(e->style.font, e->style.bold).second) {
                EXPECT_EQ(QFontInfo(font).family(), expected) << e->style.font.toStdString();
            }
            // The check mark and digits go with every element's own text and option captions, so
            // they are checked whatever that text holds.
            QString text = e->text + QStringLiteral("√0123456789");
            for (const print::OptionItem& option : e->options) {
                text += option.caption;
            }
            // A raw font is the single resolved face with no fallback, so supportsCharacter fails
            // if only another face has the glyph; spaces are skipped.
            const QRawFont raw = QRawFont::fromFont(font);
            for (const QChar c : text) {
                EXPECT_TRUE(c.isSpace() || raw.supportsCharacter(c))
                    << info.unit.toStdString() << " line " << e->sourceLine << ": "
                    << QString(c).toStdString() << " is not in " << expected.toStdString();
            }
        }
    }
}

}  // namespace
