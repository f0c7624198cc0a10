// The print dialog driven as a user drives it: its panels by the record's family, the custom
// print previews, direct print with the jobs the printer receives (recorded by a stand-in
// printer and read back from their PDF files), the printer's failures and the Word buttons.

#include <gtest/gtest.h>

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <set>

#include "PdfText.h"
#include "PrintFixture.h"
#include "PrintUnit.h"
#include "Printers.h"
#include "RecordingPrinters.h"
#include "ScratchFolder.h"
#include "ScriptedDialogs.h"
#include "ui_PrintUnit.h"

namespace {

using print::Family;
using testsupport::PrintedJob;
using testsupport::PrintTest;
using testsupport::Row;

// Turns a UTF-8 literal into a QString, so the Chinese captions and messages written in this
// source compare correctly with widget texts; a Latin-1 decode would garble every multi-byte
// character.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Gives the type code a record of the family is stored with: "1" for Yy and "3" for any other
// family. The family cases below show that types "2", "3" and "" all open the same panels, so "3"
// is enough to reach them.
const char* typeOf(Family family) {
    return family == Family::Yy ? "1" : "3";
}

// A job as a test expects it: the form and the label of each page.
struct Job {
    // Name of the report form that produced the job, compared against PrintedJob::form.
    QString form;
    QStringList labels;
};

// Found by gtest through argument-dependent lookup, because Job sits in this same unnamed
// namespace. A failing comparison then prints readable jobs such as TyyPrint10[6--1] instead of
// raw bytes.
void PrintTo(const Job& job, std::ostream* os) {
    *os << job.form.toStdString() << '[' << job.labels.join(u',').toStdString() << ']';
}

// Compares only the form and the page labels. This is what EXPECT_EQ on vectors of Job relies on,
// and it lets expected lists leave out page ranges and PDF paths.
bool operator==(const Job& a, const Job& b) {
    return a.form == b.form && a.labels == b.labels;
}

// Reduces each recorded PrintedJob to its form and labels, keeping the printer's order, so a whole
// print run can be checked against one expected vector.
std::vector<Job> recorded(const std::vector<PrintedJob>& jobs) {
    std::vector<Job> list;
    for (const PrintedJob& job : jobs) {
        list.push_back({job.form, job.labels});
    }
    return list;
}

class PrintDialogTest : public PrintTest {
protected:
    // A record of the family with persons and committee members, and the dialog shown on it.
    void show(Family family, int persons = 3, int members = 3, Row fields = {}) {
        // emplace never overwrites a key that is already present. Fields passed by the caller,
        // such as a long ITEM_13_1 summary in the notice cases, therefore win over these defaults,
        // and only the missing keys are filled.
        fields.emplace("ITEM_3", "稀土永磁电机");
        fields.emplace("ITEM_9", "华东电机研究所");
        fields.emplace("ITEM_8", "2001.03   至2004.12");
        fields.emplace("ITEM_121", "2005-06-08");
        append("hvel.DBF", {record(typeOf(family), fields)});
        // The number of person rows decides how the persons list splits. In the list cases, 17
        // persons print as one page labelled "6", while 18 print as two, "6--1" and "6--2".
        append("cgwcr.DBF", numbered(persons, "ITEM_180", "ITEM_187"));
        append("jdwyhmd.DBF", numbered(members, "ITEM_192", "ITEM_190"));
        showDialog();
    }

    // Opens the data first, then points the global DM at the fixture's data module, and only then
    // builds the dialog on it. TearDown undoes these steps in the reverse order.
    void showDialog() {
        open();
        DM = m_dm.get();
        m_dialog = std::make_unique<TPrintForm>(*m_dm);
        ui = m_dialog->form();
        m_dialog->showDialog();
    }

    // Destroys the dialog while DM still points at the data, and clears DM only afterwards.
    void TearDown() override {
        m_dialog.reset();
        DM = nullptr;
    }

    // isVisibleTo answers whether the widget would show if the dialog were shown. Panel checks
    // therefore work on a dialog that was never put on screen.
    bool visible(QWidget* widget) const { return widget->isVisibleTo(m_dialog.get()); }

    // The one visible panel (1 to 5), or 0.
    int visiblePanel() const {
        // Counts the visible panels as well as remembering the last one seen. If Panel2 and Panel5
        // both show, count becomes 2 and the result is 0, so a test expecting a single panel
        // fails.
        int shown = 0;
        int count = 0;
        const QWidget* panels[] = {ui->Panel1, ui->Panel2, ui->Panel3, ui->Panel4, ui->Panel5};
        for (int k = 1; k <= 5; ++k) {
            // The cast only meets visible(), which takes a non-const pointer; the widget is only
            // read.
            if (visible(const_cast<QWidget*>(panels[k - 1]))) {
                shown = k;
                ++count;
            }
        }
        return count == 1 ? shown : 0;
    }

    // The visible Word buttons, by name.
    QStringList wordButtons() const {
        // Names come out in the fixed order YY_Button, RJ_Button, YY_SButton, RJ_SButton, whatever
        // order they appear on screen. The expected lists in the family cases follow that order.
        QStringList shown;
        for (QWidget* button :
             {static_cast<QWidget*>(ui->YY_Button), static_cast<QWidget*>(ui->RJ_Button),
              static_cast<QWidget*>(ui->YY_SButton), static_cast<QWidget*>(ui->RJ_SButton)}) {
            if (visible(button)) {
                shown << button->objectName();
            }
        }
        return shown;
    }

    // Looks the button up by object name. A missing name is recorded as a failure that names it,
    // and null is returned.
    QAbstractButton* button(const char* name) const {
        auto* found = m_dialog->findChild<QAbstractButton*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Clicks a print button; the error of a print that stops is returned, "" when none.
    QString clickPrint(const char* name) {
        // A print that stops throws print::PrintError out of click(); the error is caught here and
        // its message returned. A click that returns normally gives an empty QString, and that
        // includes a cancelled choice of printer.
        try {
            button(name)->click();
        } catch (const print::PrintError& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

    // Keeps only boxes with the Information icon, so confirmations and critical errors are not
    // mistaken for the notice about what the pages cannot show.
    std::vector<testsupport::ScriptedDialogs::Box> informationBoxes() const {
        std::vector<testsupport::ScriptedDialogs::Box> boxes;
        for (const auto& box : m_dialogs.boxes) {
            if (box.icon == widgets::Icon::Information) {
                boxes.push_back(box);
            }
        }
        return boxes;
    }

    // What the previews opened by the clicks showed: the number of pages and the label of
    // each page, read when the preview painted.
    struct Preview {
        // Read from the preview widget after it has been made to paint, so it counts the pages the
        // dialog actually produced.
        int pages = 0;
        QStringList labels;
        size_t boxesBefore = 0;  // message boxes shown before the preview opened
    };
    // Lets every preview paint, records it and, when print is set, prints it on the preview
    // printer (a PDF file) as its print button does once the user has chosen.
    void watchPreviews(const QString& formName, bool print = false) {
        // Replaces the hook for every dialog exec'd from now on, with formName and print captured
        // by value. The ASSERTs inside leave only this lambda, not the test, so a preview that is
        // not found shows up later as an empty m_previews.
        m_dialogs.onExec = [this, formName, print](QDialog& dialog) {
            auto* preview = dynamic_cast<QPrintPreviewDialog*>(&dialog);
            ASSERT_NE(preview, nullptr);
            auto* widget = preview->findChild<QPrintPreviewWidget*>();
            ASSERT_NE(widget, nullptr);
            // updatePreview makes the widget emit paintRequested now. The dialog therefore draws
            // its form before pageCount and the page labels are read.
            widget->updatePreview();
            Preview seen;
            seen.pages = widget->pageCount();
            // Taken when the preview opens. Notice compares it with the information boxes to prove
            // every notice came before the preview and none came from printing in it.
            seen.boxesBefore = m_dialogs.boxes.size();
            // The labels come from the dialog's own form of that name, one per page from 1 to
            // pages. They are what the custom print shows, not any numbering left over from a
            // direct print.
            print::ReportForm& form = m_dialog->state().form(formName);
            for (int page = 1; page <= seen.pages; ++page) {
                seen.labels << form.pageLabel(page);
            }
            m_previews.push_back(seen);
            if (print) {
                // Prints on the preview's own printer, which writes the PDF read back through
                // previewPdf(). Page foots are checked from that file.
                widget->print();
            }
        };
    }

    // Path of the PDF that a print from a preview writes; each test reads it right after the print
    // it checks.
    QString previewPdf() const {
        return QString::fromStdString((m_printers.folder() / "preview.pdf").string());
    }

    testsupport::ScriptedDialogs m_dialogs;
    testsupport::ScratchFolder m_scratch;
    // Built from m_scratch's path, which works only because m_scratch is declared, and so
    // constructed, before m_printers.
    testsupport::RecordingPrinters m_printers{m_scratch.path() / "printed"};
    // Reset in TearDown before DM is cleared; ui points into it and is no longer valid after that.
    std::unique_ptr<TPrintForm> m_dialog;
    Ui::TPrintForm* ui = nullptr;
    // Filled by watchPreviews and never cleared within a test, so index 0 is the first preview
    // opened after the hook was set.
    std::vector<Preview> m_previews;
};

// ---- the window and its panels -----------------------------------------------------------

TEST_F(PrintDialogTest, OpensOnTheStartPanelAtItsDesignSize) {
    show(Family::Yy);
    EXPECT_EQ(m_dialog->windowTitle(), u("数据打印"));
    // The dialog keeps its design size when shown; it is not resized to its contents.
    EXPECT_EQ(m_dialog->size(), QSize(353, 251));
    // Panel 5 is the start panel, whichever family the record has.
    EXPECT_EQ(visiblePanel(), 5);
    // Exactly one dialog was shown, and it is the print dialog itself; no other window opened on
    // the way.
    EXPECT_EQ(m_dialogs.shown, std::vector<QDialog*>{m_dialog.get()});
    EXPECT_EQ(ui->Label6->text(), u("打印科技成果登记表请使用“直接打印”或“自定义打印”  "));
    EXPECT_EQ(ui->Label5->text(), u("输出文档(Word文档不是正式上报文档)"));
    EXPECT_EQ(ui->Label3->text(), u("注意：此页用于打印登记表或生成Word文档，"));
    EXPECT_EQ(ui->Label4->text(), u("生成管理机构认可的上报文件需使用“导出”功能"));
    // Both families' Word buttons carry the same caption in the same place. Only one of each pair
    // is shown, depending on the record's type, as the family cases check.
    for (QAbstractButton* word : {static_cast<QAbstractButton*>(ui->YY_Button),
                                  static_cast<QAbstractButton*>(ui->RJ_Button)}) {
        EXPECT_EQ(word->text(), u("科技成果登记表(Word)"));
        EXPECT_EQ(word->geometry(), ui->YY_Button->geometry());
    }
    for (QAbstractButton* word : {static_cast<QAbstractButton*>(ui->YY_SButton),
                                  static_cast<QAbstractButton*>(ui->RJ_SButton)}) {
        EXPECT_EQ(word->text(), u("打印科技成果登记表(Word)正文"));
        EXPECT_EQ(word->geometry(), ui->YY_SButton->geometry());
    }
    EXPECT_EQ(ui->Button5->text(), u("科学技术成果鉴定申请表(Word)"));
    EXPECT_EQ(ui->Button6->text(), u("科学技术成果鉴定证书(Word)"));
    // Any other panel number changes nothing.
    m_dialog->ShowPrintPanel(0);
    m_dialog->ShowPrintPanel(6);
    EXPECT_EQ(visiblePanel(), 5);
}

// Every button of every panel lies inside the panel's rounded shape, clear of the others, with
// its whole caption (and glyph) inside the button's contents; the direct panels keep their
// order and full width, and the largest height that fits.
struct PanelCase {
    const char* name;
    int panel;
    const char* shape;
    std::vector<const char*> column;  // the direct panels' full-width buttons, top to bottom
    // Height each full-width button must have: 24 on the applied panel, which has nine buttons,
    // and 25 on the other, which has eight. It is unused when column is empty.
    int columnHeight;
};

// Names each case after its panel, so a failure reads as DirectYy rather than a byte dump.
void PrintTo(const PanelCase& c, std::ostream* os) {
    *os << c.name;
}

class PanelGeometry : public PrintDialogTest, public ::testing::WithParamInterface<PanelCase> {
protected:
    // The place a button's style leaves for its caption and glyph.
    static QRect contents(QAbstractButton* button) {
        // Fills a style option from the button as its own painting would, so subElementRect gives
        // the contents rectangle the style actually draws the caption in.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }

    // What the caption and glyph take, side by side.
    static QSize needed(QAbstractButton* button) {
        // TextShowMnemonic keeps an '&' from being counted as a character. A glyph adds its width
        // plus a 4-pixel gap, and the height becomes the taller of text and glyph; a 60x14 caption
        // with a 16x16 glyph needs 80x16.
        const QFontMetrics metrics(button->font());
        QSize size = metrics.size(Qt::TextShowMnemonic, button->text());
        if (!button->icon().isNull()) {
            size.rwidth() += button->iconSize().width() + 4;
            size.setHeight(std::max(size.height(), button->iconSize().height()));
        }
        return size;
    }
};

TEST_P(PanelGeometry, EveryButtonFitsTheShapeWithItsWholeCaption) {
    const PanelCase& c = GetParam();
    show(Family::Yy);
    // The dialog is shown first and then switched to the panel of the case.
    m_dialog->show();
    m_dialog->ShowPrintPanel(c.panel);
    // The shape is found by object name, and the buttons are taken from its parent, so each case
    // checks only the buttons of the panel that holds that shape.
    auto* shape = m_dialog->findChild<QWidget*>(QString::fromLatin1(c.shape));
    ASSERT_NE(shape, nullptr);
    // Inside the shape's border of one pixel.
    const QRect inside = shape->geometry().adjusted(1, 1, -1, -1);
    const QList<QAbstractButton*> buttons = shape->parentWidget()->findChildren<QAbstractButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (QAbstractButton* b : buttons) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_TRUE(inside.contains(b->geometry()))
            << b->x() << "," << b->y() << " " << b->width() << "x" << b->height();
        const QRect room = contents(b);
        const QSize caption = needed(b);
        EXPECT_LE(caption.width(), room.width()) << b->text().toStdString();
        EXPECT_LE(caption.height(), room.height()) << b->text().toStdString();
        for (QAbstractButton* other : buttons) {
            // The Word buttons of the two families share their place; only one of them shows.
            const bool samePlace = other->geometry() == b->geometry() && other->text() == b->text();
            if (other != b && !samePlace) {
                EXPECT_FALSE(b->geometry().intersects(other->geometry()))
                    << "overlaps " << other->objectName().toStdString();
            }
        }
    }
    // Starts at -1 so a first button at y 0 still passes. Each later button must then sit strictly
    // lower than the one before, keeping the designed order.
    int top = -1;
    for (const char* name : c.column) {
        QAbstractButton* b = button(name);
        // Every full-width button is 250 pixels wide and exactly the panel's column height, which
        // the direct-button test also checks for width.
        EXPECT_EQ(b->size(), QSize(250, c.columnHeight)) << name;
        EXPECT_GT(b->y(), top) << name << " keeps its place in the order";
        top = b->y();
    }
}

// Panels 1 and 2 are the custom panels, 3 and 4 the direct ones and 5 the start panel. Only the
// direct panels list a column of full-width buttons.
INSTANTIATE_TEST_SUITE_P(
    Panels, PanelGeometry,
    ::testing::Values(PanelCase{"CustomRj", 1, "Shape1", {}, 0},
                      PanelCase{"CustomYy", 2, "Shape2", {}, 0},
                      PanelCase{"DirectYy",
                                3,
                                "Shape3",
                                {"zBitBtn4", "zBitBtn5", "zBitBtn6", "zBitBtn7", "zBitBtn8",
                                 "zBitBtn9", "zBitBtn10", "zBitBtn2", "zBitBtn11"},
                                24},
                      PanelCase{"DirectRj",
                                4,
                                "Shape4",
                                {"zBitBtn12", "zBitBtn13", "zBitBtn14", "zBitBtn42", "zBitBtn43",
                                 "zBitBtn44", "zBitBtn45", "zBitBtn46"},
                                25},
                      PanelCase{"Start", 5, "Shape5", {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct FamilyCase {
    const char* name;
    const char* type;
    int direct;  // the panel "直接打印" opens
    int custom;  // the panel "自定义打印" opens
    // Names of the Word buttons the start panel shows for the type, in the order wordButtons()
    // returns them.
    QStringList words;
};

void PrintTo(const FamilyCase& c, std::ostream* os) {
    *os << c.name;
}

class PanelsByFamily : public PrintDialogTest, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(PanelsByFamily, StartDirectCustomAndBack) {
    const FamilyCase& c = GetParam();
    // A record with only its type set, so the panels are chosen by the type alone and not by any
    // other field.
    append("hvel.DBF", {record(c.type)});
    showDialog();
    EXPECT_EQ(visiblePanel(), 5);
    EXPECT_EQ(wordButtons(), c.words);

    // "返回" of a direct panel changes no Word button.
    ui->Button4->click();
    EXPECT_EQ(visiblePanel(), c.direct);
    // The back button differs by panel: zBitBtn3 on panel 3 and zBitBtn1 on panel 4.
    button(c.direct == 3 ? "zBitBtn3" : "zBitBtn1")->click();
    EXPECT_EQ(visiblePanel(), 5);
    EXPECT_EQ(wordButtons(), c.words);

    // "返回" of a custom panel shows the Word button of that panel's family and hides the
    // other; the speed buttons stay as they were.
    ui->YY_Button->setVisible(true);
    ui->RJ_Button->setVisible(true);
    ui->Button7->click();
    EXPECT_EQ(visiblePanel(), c.custom);
    // The back button of panel 2 is Button1 and that of panel 1 is Button2.
    button(c.custom == 2 ? "Button1" : "Button2")->click();
    EXPECT_EQ(visiblePanel(), 5);
    EXPECT_EQ(wordButtons(), c.words);
}

// Only type "1" gets panels 3 and 2 and the YY buttons. Types "2" and "3", and a record with no
// type, all get panels 4 and 1 and the RJ buttons.
INSTANTIATE_TEST_SUITE_P(
    Types, PanelsByFamily,
    ::testing::Values(FamilyCase{"AppliedTechnology", "1", 3, 2, {u("YY_Button"), u("YY_SButton")}},
                      FamilyCase{"SoftScience", "2", 4, 1, {u("RJ_Button"), u("RJ_SButton")}},
                      FamilyCase{"BasicTheory", "3", 4, 1, {u("RJ_Button"), u("RJ_SButton")}},
                      FamilyCase{"NoType", "", 4, 1, {u("RJ_Button"), u("RJ_SButton")}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ExitCase {
    const char* name;
    const char* type;
    const char* open;  // the start panel's button to the panel, or ""
    // Object name of the panel's own exit button, which must show and read "退出".
    const char* exit;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class Exits : public PrintDialogTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(Exits, CloseTheDialogFromEveryPanel) {
    const ExitCase& c = GetParam();
    append("hvel.DBF", {record(c.type)});
    showDialog();
    // The dialog is really shown here because the final check uses isVisible(), which turns false
    // only when the window itself closes.
    m_dialog->show();
    // An empty name keeps the start panel, whose exit button is reached without a click.
    if (*c.open != '\0') {
        button(c.open)->click();
    }
    ASSERT_TRUE(button(c.exit)->isVisible());
    EXPECT_EQ(button(c.exit)->text(), u("退出"));
    button(c.exit)->click();
    EXPECT_FALSE(m_dialog->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Panels, Exits,
                         ::testing::Values(ExitCase{"Start", "1", "", "Button3"},
                                           ExitCase{"CustomRj", "2", "Button7", "BitBtn3"},
                                           ExitCase{"CustomYy", "1", "Button7", "BitBtn2"},
                                           ExitCase{"DirectYy", "1", "Button4", "BitBtn4a"},
                                           ExitCase{"DirectRj", "3", "Button4", "zBitBtn4z"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- custom print ------------------------------------------------------------------------

struct CustomCase {
    // Object name of the page button; it also names the test case.
    const char* button;
    Family family;
    const char* caption;
    int column;  // 0 left, 1 middle, 2 right
    int row;     // from 0
    bool glyph;  // the page shows data of the record
    const char* form;
    const char* label;  // the page label of its first page
};

void PrintTo(const CustomCase& c, std::ostream* os) {
    *os << c.button;
}

class CustomButtons : public PrintDialogTest, public ::testing::WithParamInterface<CustomCase> {
protected:
    // The column and row of a page button among the page buttons of its panel.
    static std::pair<int, int> place(QAbstractButton* pageButton) {
        // Collects the distinct x and y positions of the panel's page buttons, leaving out "返回"
        // and "退出". A button's column is the index of its x in the sorted set: with xs {10, 90,
        // 170}, a button at x 90 is column 1. A button off the grid by one pixel adds a value and
        // shifts the others.
        std::set<int> xs;
        std::set<int> ys;
        for (auto* other : pageButton->parentWidget()->findChildren<QAbstractButton*>()) {
            if (other->text() != u("返回") && other->text() != u("退出")) {
                xs.insert(other->x());
                ys.insert(other->y());
            }
        }
        return {static_cast<int>(std::distance(xs.begin(), xs.find(pageButton->x()))),
                static_cast<int>(std::distance(ys.begin(), ys.find(pageButton->y())))};
    }
};

TEST_P(CustomButtons, PrepareTheirPageWithItsOwnLabelAndPreviewIt) {
    const CustomCase& c = GetParam();
    show(c.family);
    ui->Button7->click();
    QAbstractButton* pageButton = button(c.button);
    ASSERT_TRUE(visible(pageButton));
    EXPECT_EQ(pageButton->text(), u(c.caption));
    EXPECT_EQ(place(pageButton), std::make_pair(c.column, c.row));
    EXPECT_EQ(!pageButton->icon().isNull(), c.glyph);

    const QString formName = QString::fromLatin1(c.form);
    // The hook must be set before the click, because the preview is exec'd inside the click.
    watchPreviews(formName);
    pageButton->click();
    // The form is made by the click itself; the dialog does not have it ready beforehand.
    EXPECT_TRUE(m_dialog->state().isCreated(formName));
    ASSERT_EQ(m_previews.size(), 1u);
    EXPECT_GE(m_previews[0].pages, 1);
    // value(0) gives an empty string when no page was painted, so the comparison fails instead of
    // reading out of range.
    EXPECT_EQ(m_previews[0].labels.value(0), u(c.label));
    // Previewing leaves the dialog on its custom panel: 2 for Yy and 1 otherwise.
    EXPECT_EQ(visiblePanel(), c.family == Family::Yy ? 2 : 1);
}

// Each expected label is the page's own number, such as "3" for page 3, or empty for pages that
// show none. It is not the numbering a direct print gives the same form.
INSTANTIATE_TEST_SUITE_P(
    Pages, CustomButtons,
    ::testing::Values(CustomCase{"BitBtn15", Family::Rj, "封面1", 0, 0, true, "Trjfm1", ""},
                      CustomCase{"BitBtn18", Family::Rj, "封面2", 1, 0, false, "Trjfm2", ""},
                      CustomCase{"BitBtn19", Family::Rj, "1", 2, 0, false, "TrjPrint01", ""},
                      CustomCase{"BitBtn16", Family::Rj, "2", 0, 1, false, "TrjPrint02", ""},
                      CustomCase{"BitBtn17", Family::Rj, "3", 1, 1, true, "TrjPrint03", "3"},
                      CustomCase{"BitBtn20", Family::Rj, "4", 2, 1, false, "TrjPrint04", ""},
                      CustomCase{"BitBtn21", Family::Rj, "5", 0, 2, true, "TrjPrint05", "5"},
                      CustomCase{"BitBtn22", Family::Rj, "6", 1, 2, true, "TrjPrint06", "6"},
                      CustomCase{"BitBtn23", Family::Rj, "7", 2, 2, true, "TrjPrint07", "7"},
                      CustomCase{"BitBtn24", Family::Rj, "8", 0, 3, true, "TrjPrint08", "8"},
                      CustomCase{"BitBtn25", Family::Rj, "9", 1, 3, true, "TrjPrint09", "9"},
                      CustomCase{"BitBtn27", Family::Rj, "10", 2, 3, false, "TrjPrint10", ""},
                      CustomCase{"BitBtn26", Family::Rj, "11", 0, 4, false, "TrjPrint11", ""},
                      CustomCase{"BitBtn28", Family::Yy, "封面1", 0, 0, true, "Tyyfm1", ""},
                      CustomCase{"BitBtn31", Family::Yy, "封面2", 1, 0, false, "Tyyfm2", ""},
                      CustomCase{"BitBtn32", Family::Yy, "1", 2, 0, false, "TyyPrint01", ""},
                      CustomCase{"BitBtn29", Family::Yy, "2", 0, 1, false, "TyyPrint02", ""},
                      CustomCase{"BitBtn30", Family::Yy, "3", 1, 1, true, "TyyPrint03", "3"},
                      CustomCase{"BitBtn33", Family::Yy, "4", 2, 1, false, "TyyPrint04", ""},
                      CustomCase{"BitBtn34", Family::Yy, "5", 0, 2, true, "TyyPrint05", "5"},
                      CustomCase{"BitBtn35", Family::Yy, "6", 1, 2, false, "TyyPrint06", ""},
                      CustomCase{"BitBtn36", Family::Yy, "7", 2, 2, true, "TyyPrint07", "7"},
                      CustomCase{"BitBtn37", Family::Yy, "8", 0, 3, true, "TyyPrint08", "8"},
                      CustomCase{"BitBtn38", Family::Yy, "9", 1, 3, true, "TyyPrint09", "9"},
                      CustomCase{"BitBtn40", Family::Yy, "10", 2, 3, true, "TyyPrint10", "10"},
                      CustomCase{"BitBtn39", Family::Yy, "11", 0, 4, true, "TyyPrint11", "11"},
                      CustomCase{"BitBtn41", Family::Yy, "12", 1, 4, false, "TyyPrint12", ""},
                      CustomCase{"BitBtn1", Family::Yy, "13", 2, 4, false, "TyyPrint14", ""}),
    [](const auto& info) { return std::string(info.param.button); });

TEST_F(PrintDialogTest, CustomPrintAfterDirectPrintShowsTheFormsOwnLabels) {
    // 18 persons split the persons list into two pages, so both numberings show a "--" suffix.
    show(Family::Yy, 18);
    ui->Button4->click();
    ui->zBitBtn2->click();
    ui->zBitBtn6->click();
    // The direct print labels the list as section 6 and the overview page as section 1,
    // overwriting the form labels that custom print must later restore.
    ASSERT_EQ(recorded(m_printers.jobs), (std::vector<Job>{{u("TyyPrint10"), {u("6--1")}},
                                                           {u("TyyPrint10"), {u("6--2")}},
                                                           {u("TyyPrint03"), {u("1")}}}));
    // Back to the start panel, then on to custom print.
    ui->zBitBtn3->click();
    ui->Button7->click();

    // Printed from the preview: the whole list, with the running numbers of page 10.
    watchPreviews(u("TyyPrint10"), true);
    ui->BitBtn40->click();
    ASSERT_EQ(m_previews.size(), 1u);
    // The list is labelled again by its own page number 10, "10--1" and "10--2", not the 6 that
    // direct print left on it.
    EXPECT_EQ(m_previews[0].labels, (QStringList{u("10--1"), u("10--2")}));
    // The printed PDF carries the same foots as the preview, so what is previewed is what prints.
    EXPECT_EQ(testsupport::pageFoots(testsupport::pdfText(previewPdf())),
              (QStringList{u("10--1"), u("10--2")}));

    watchPreviews(u("TyyPrint03"), true);
    ui->BitBtn30->click();
    EXPECT_EQ(testsupport::pageFoots(testsupport::pdfText(previewPdf())), QStringList{u("3")});
    // Direct print afterwards renumbers again.
    ui->Button1->click();
    ui->Button4->click();
    ui->zBitBtn6->click();
    // Direct print sets the label back to its section number "1" after custom print had set "3".
    EXPECT_EQ(m_printers.jobs.back().labels, QStringList{u("1")});
}

TEST_F(PrintDialogTest, CustomPrintAfterTheWholeFormShowsPage5AndThePersonsOfPage8) {
    // 23 persons split this family's persons list over two pages, as the final check shows.
    show(Family::Rj, 23);
    ui->Button4->click();
    ui->zBitBtn12->click();
    // The third job of the whole form is the evaluation page, labelled section "2", after the
    // cover and the overview page.
    ASSERT_EQ(m_printers.jobs.at(2).labels, QStringList{u("2")});
    ui->zBitBtn1->click();
    ui->Button7->click();
    watchPreviews(u("TrjPrint05"), true);
    ui->BitBtn21->click();
    EXPECT_EQ(testsupport::pageFoots(testsupport::pdfText(previewPdf())), QStringList{u("5")});
    watchPreviews(u("TrjPrint08"), true);
    ui->BitBtn24->click();
    // Custom print shows the list under its own page 8, split over two pages.
    EXPECT_EQ(testsupport::pageFoots(testsupport::pdfText(previewPdf())),
              (QStringList{u("8--1"), u("8--2")}));
}

TEST_F(PrintDialogTest, APageRangeChosenInOnePreviewDoesNotLimitTheNext) {
    show(Family::Yy, 18);
    ui->Button7->click();
    // The hook is replaced outright, so this first preview is not recorded; it only narrows the
    // preview's printer to page 2 and prints.
    m_dialogs.onExec = [](QDialog& dialog) {
        auto& preview = dynamic_cast<QPrintPreviewDialog&>(dialog);
        // The user prints page 2 only from the preview's print dialog.
        preview.printer()->setPrintRange(QPrinter::PageRange);
        preview.printer()->setFromTo(2, 2);
        preview.findChild<QPrintPreviewWidget*>()->print();
    };
    ui->BitBtn40->click();
    // Only page 2 reached the PDF, showing that the range was applied to that print.
    EXPECT_EQ(testsupport::pageFoots(testsupport::pdfText(previewPdf())), QStringList{u("10--2")});

    // The second preview gets a printer with the full range again: two pages previewed and both
    // printed.
    watchPreviews(u("TyyPrint10"), true);
    ui->BitBtn40->click();
    ASSERT_EQ(m_previews.size(), 1u);
    EXPECT_EQ(m_previews[0].pages, 2);
    EXPECT_EQ(testsupport::pageFoots(testsupport::pdfText(previewPdf())),
              (QStringList{u("10--1"), u("10--2")}));
}

TEST_F(PrintDialogTest, PrintingFromThePreviewOnAPrinterThatDoesNotStartSaysSo) {
    show(Family::Yy, 18);
    ui->Button7->click();
    // The folder "missing" is never created, so the PDF output cannot be opened and the printer
    // cannot begin.
    const QString unwritable =
        QString::fromStdString((m_scratch.path() / "missing" / "list.pdf").string());
    // Captured by reference: the lambda runs during the click below, while unwritable is still in
    // scope.
    m_dialogs.onExec = [&](QDialog& dialog) {
        auto& preview = dynamic_cast<QPrintPreviewDialog&>(dialog);
        preview.printer()->setOutputFileName(unwritable);
        preview.findChild<QPrintPreviewWidget*>()->print();
    };
    ui->BitBtn40->click();
    // From the preview the failure appears as a single critical box. It names both pages of the
    // list, the reason, and the printer with its output file.
    ASSERT_EQ(m_dialogs.boxes.size(), 1u);
    EXPECT_EQ(m_dialogs.boxes[0].icon, widgets::Icon::Critical);
    EXPECT_EQ(m_dialogs.boxes[0].text, u("打印停止：第10--1页、第10--2页没有送到打印机。\n"
                                         "原因：无法开始打印：打印机不可用，或输出文件不能写入。\n"
                                         "打印机：PDF 文件 ") +
                                           unwritable + u("\n没有任何一页送到打印机。"));
}

// What the pages cannot show, told once in one message: the rows left out and the values cut
// short (imported values longer than the entry pages take, a summary longer than its page),
// before a preview opens (printing from it says nothing more) and after a direct print.
struct NoticeCase {
    const char* name;
    Family family;
    const char* panelButton;  // "Button7" custom print, "Button4" direct print
    const char* button;
    const char* previewed;  // the form a custom-print button previews
    // Merged into the record's fields by show(), overriding its defaults of the same name.
    Row fields;
    // Number of patent rows appended before the dialog opens; with 5, the notice says only the
    // first 4 print.
    int patents;
    // Number of completing-unit rows; 24 exceed the 23 the applied form prints, while 13 fit the
    // other family's form.
    int units;
    const char* notice;  // "" for none
};

void PrintTo(const NoticeCase& c, std::ostream* os) {
    *os << c.name;
}

class Notice : public PrintDialogTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(Notice, TellsOnceWhatThePagesCannotShow) {
    const NoticeCase& c = GetParam();
    // The child rows are appended before show() opens the data, so the dialog sees them from the
    // start.
    append("zlqk.DBF", numbered(c.patents, "PATENT_NAM", "ITEM_NO"));
    append("cgwcdw.DBF", numbered(c.units, "ITEM_170", "ITEM_176"));
    show(c.family, 3, 3, c.fields);
    button(c.panelButton)->click();
    // A case with a previewed form goes through custom print, and one without goes through direct
    // print.
    const bool custom = *c.previewed != '\0';
    if (custom) {
        watchPreviews(u(c.previewed), true);
    }
    // A notice never stops the print; the click must return without an error.
    EXPECT_EQ(clickPrint(c.button), QString());
    const auto boxes = informationBoxes();
    if (*c.notice == '\0') {
        EXPECT_TRUE(boxes.empty());
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, u("提示信息"));
        EXPECT_EQ(boxes[0].text, u(c.notice));
    }
    if (custom) {
        ASSERT_EQ(m_previews.size(), 1u);
        // Equal counts mean every notice was shown before the preview opened, and printing from
        // the preview added none.
        EXPECT_EQ(m_previews[0].boxesBefore, boxes.size());
    } else {
        // After a direct print the notice comes in addition to the jobs, not in place of them.
        EXPECT_FALSE(m_printers.jobs.empty());
    }
}

// A summary of about that many characters, in sentences of 13.
std::string summary(int characters) {
    // Integer division drops the remainder, so the text is at most the asked length.
    // summary(20000) gives 1538 sentences, 19994 characters, and summary(3000) gives 230
    // sentences, 2990 characters. Each character takes three bytes of UTF-8 in the string.
    std::string text;
    for (int i = 0; i < characters / 13; ++i) {
        text += "稀土永磁电机的研制与推广。";
    }
    return text;
}

// Pages are named by the print that shows them. The preview of custom page 5 names "第5页", while
// the whole form's direct print puts the saved amount on section 2 and the summary on section 5.
// The same summary of 20000 characters is cut on section 4 of the other family's form.
INSTANTIATE_TEST_SUITE_P(
    Prints, Notice,
    ::testing::Values(
        NoticeCase{"PreviewWithRowsLeftOut",
                   Family::Yy,
                   "Button7",
                   "BitBtn34",
                   "TyyPrint05",
                   {},
                   5,
                   0,
                   "专利共 5 项，表中只能印出前 4 项。"},
        NoticeCase{"PreviewWithAnAmountCut",
                   Family::Yy,
                   "Button7",
                   "BitBtn34",
                   "TyyPrint05",
                   {{"ITEM_154", "899999999999.99"}},
                   5,
                   0,
                   "专利共 5 项，表中只能印出前 4 项。\n"
                   "下列内容太长，在表中印不下，只印出了前一部分（以“…”结尾）：\n"
                   "第5页“节约资金”"},
        NoticeCase{"PreviewWithTheSummaryCut",
                   Family::Rj,
                   "Button7",
                   "BitBtn23",
                   "TrjPrint07",
                   {{"ITEM_13_1", summary(20000)}},
                   0,
                   0,
                   "下列内容太长，在表中印不下，只印出了前一部分（以“…”结尾）：\n第7页“成果简介”"},
        NoticeCase{"PreviewWithRoomForEverything",
                   Family::Yy,
                   "Button7",
                   "BitBtn38",
                   "TyyPrint09",
                   {{"ITEM_13_1", summary(3000)}},
                   5,
                   24,
                   ""},
        NoticeCase{"WholeForm",
                   Family::Yy,
                   "Button4",
                   "zBitBtn4",
                   "",
                   {{"ITEM_154", "899999999999.99"}, {"ITEM_13_1", summary(20000)}},
                   5,
                   24,
                   "专利共 5 项，表中只能印出前 4 项。\n"
                   "合作完成单位共 24 项，表中只能印出前 23 项。\n"
                   "下列内容太长，在表中印不下，只印出了前一部分（以“…”结尾）：\n"
                   "第2页“节约资金”\n第5页“成果简介”"},
        NoticeCase{"OneSection",
                   Family::Rj,
                   "Button4",
                   "zBitBtn44",
                   "",
                   {{"ITEM_13_1", summary(20000)}},
                   0,
                   0,
                   "下列内容太长，在表中印不下，只印出了前一部分（以“…”结尾）：\n第4页“成果简介”"},
        NoticeCase{"WholeFormWithRoomForEverything",
                   Family::Rj,
                   "Button4",
                   "zBitBtn12",
                   "",
                   {{"ITEM_13_1", summary(3000)}},
                   0,
                   13,
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- direct print ------------------------------------------------------------------------

struct DirectCase {
    const char* button;
    Family family;
    const char* caption;
    // The jobs this section alone must print, each labelled with the section's place in the whole
    // form.
    std::vector<Job> jobs;
};

void PrintTo(const DirectCase& c, std::ostream* os) {
    *os << c.button;
}

class DirectButtons : public PrintDialogTest, public ::testing::WithParamInterface<DirectCase> {};

TEST_P(DirectButtons, PrintExactlyTheirStepRenumbered) {
    const DirectCase& c = GetParam();
    show(c.family);
    ui->Button4->click();
    ASSERT_TRUE(visible(button(c.button)));
    EXPECT_EQ(button(c.button)->text(), u(c.caption));
    // Every direct button has the column's full width of 250 pixels.
    EXPECT_EQ(button(c.button)->width(), 250);

    button(c.button)->click();
    // One click opens one printer session, however many jobs the section prints.
    EXPECT_EQ(m_printers.sessions, 1);
    // A single section is renumbered by its place in the whole form. The summary, TyyPrint09,
    // prints as "5" whether printed alone or as part of the whole.
    EXPECT_EQ(recorded(m_printers.jobs), c.jobs);
    // After printing, the dialog stays on the direct panel of the family: 3 for Yy and 4
    // otherwise.
    EXPECT_EQ(visiblePanel(), c.family == Family::Yy ? 3 : 4);
}

// The cover's label is empty, and the numbering starts at 1 on the first page after it.
INSTANTIATE_TEST_SUITE_P(
    Sections, DirectButtons,
    ::testing::Values(
        DirectCase{"zBitBtn5", Family::Yy, "封面", {{u("Tyyfm1"), {u("")}}}},
        DirectCase{"zBitBtn6", Family::Yy, "成果概况，立项情况", {{u("TyyPrint03"), {u("1")}}}},
        DirectCase{"zBitBtn7",
                   Family::Yy,
                   "评价情况，知识产权状况，成果应用情况",
                   {{u("TyyPrint05"), {u("2")}}}},
        DirectCase{"zBitBtn8", Family::Yy, "成果完成单位情况", {{u("TyyPrint07"), {u("3")}}}},
        DirectCase{"zBitBtn9", Family::Yy, "批准登记单位意见", {{u("TyyPrint08"), {u("4")}}}},
        DirectCase{"zBitBtn10", Family::Yy, "成果简介", {{u("TyyPrint09"), {u("5")}}}},
        DirectCase{"zBitBtn2", Family::Yy, "成果完成人员名单", {{u("TyyPrint10"), {u("6")}}}},
        DirectCase{"zBitBtn11", Family::Yy, "评价委员会名单", {{u("TyyPrint11"), {u("7")}}}},
        DirectCase{"zBitBtn13", Family::Rj, "封面", {{u("Trjfm1"), {u("")}}}},
        DirectCase{"zBitBtn14", Family::Rj, "成果概况，立项情况", {{u("TrjPrint03"), {u("1")}}}},
        DirectCase{
            "zBitBtn42", Family::Rj, "评价情况，成果完成单位情况", {{u("TrjPrint05"), {u("2")}}}},
        DirectCase{"zBitBtn43", Family::Rj, "批准登记单位意见", {{u("TrjPrint06"), {u("3")}}}},
        DirectCase{"zBitBtn44", Family::Rj, "成果简介", {{u("TrjPrint07"), {u("4")}}}},
        DirectCase{"zBitBtn45", Family::Rj, "成果完成人员名单", {{u("TrjPrint08"), {u("5")}}}},
        DirectCase{"zBitBtn46", Family::Rj, "评价委员会名单", {{u("TrjPrint09"), {u("6")}}}}),
    [](const auto& info) { return std::string(info.param.button); });

struct ListCase {
    const char* name;
    int persons;
    std::vector<PrintedJob> jobs;  // form, labels, first and last page
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class PersonsListJobs : public PrintDialogTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(PersonsListJobs, OneJobPerPageEachShowingItsLabel) {
    const ListCase& c = GetParam();
    show(Family::Yy, c.persons);
    ui->Button4->click();
    ui->zBitBtn2->click();
    ASSERT_EQ(m_printers.jobs.size(), c.jobs.size());
    for (size_t i = 0; i < c.jobs.size(); ++i) {
        const PrintedJob& job = m_printers.jobs[i];
        EXPECT_EQ(job.form, c.jobs[i].form);
        EXPECT_EQ(job.labels, c.jobs[i].labels);
        // Each job covers exactly its own page: the second list job prints page 2 only, not the
        // whole list again.
        EXPECT_EQ(std::make_pair(job.first, job.last),
                  std::make_pair(c.jobs[i].first, c.jobs[i].last));
        // The labels are checked again in the PDF the printer received, not only in what the
        // dialog reported.
        EXPECT_EQ(testsupport::pageFoots(testsupport::pdfText(job.pdf)), c.jobs[i].labels);
    }
}

// One person more than a page holds, 18 against 17, turns the single job "6" into two jobs "6--1"
// and "6--2".
INSTANTIATE_TEST_SUITE_P(
    Sizes, PersonsListJobs,
    ::testing::Values(ListCase{"OnePage", 17, {{u("TyyPrint10"), {u("6")}, 1, 1, {}}}},
                      ListCase{"TwoPages",
                               18,
                               {{u("TyyPrint10"), {u("6--1")}, 1, 1, {}},
                                {u("TyyPrint10"), {u("6--2")}, 2, 2, {}}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct WholeFormCase {
    const char* name;
    Family family;
    const char* button;
    std::vector<Job> jobs;
};

void PrintTo(const WholeFormCase& c, std::ostream* os) {
    *os << c.name;
}

class WholeForm : public PrintDialogTest, public ::testing::WithParamInterface<WholeFormCase> {};

TEST_P(WholeForm, PrintsTheMainTextRenumberedInOrder) {
    const WholeFormCase& c = GetParam();
    // 18 persons make the persons list take two jobs within the whole form.
    show(c.family, 18);
    ui->Button4->click();
    button(c.button)->click();
    EXPECT_EQ(m_printers.sessions, 1);
    ASSERT_EQ(recorded(m_printers.jobs), c.jobs);
    // Cover 2, the filling instructions and the annexes are for custom print only.
    const std::set<QString> customOnly{
        u("Tyyfm2"),     u("TyyPrint01"), u("TyyPrint02"), u("TyyPrint04"), u("TyyPrint06"),
        u("TyyPrint12"), u("TyyPrint14"), u("Trjfm2"),     u("TrjPrint01"), u("TrjPrint02"),
        u("TrjPrint04"), u("TrjPrint10"), u("TrjPrint11")};
    // No job of the whole form may use a form reserved for custom print.
    for (const PrintedJob& job : m_printers.jobs) {
        EXPECT_EQ(customOnly.count(job.form), 0u) << job.form.toStdString();
    }

    // What the printer received, read back: the cover, then the pages with their labels.
    QString text;
    // The PDFs of all jobs are joined in printing order; pages within the text are separated by
    // form feeds.
    for (const PrintedJob& job : m_printers.jobs) {
        text += testsupport::pdfText(job.pdf);
    }
    QStringList labels;
    for (const Job& job : c.jobs) {
        labels << job.labels;
    }
    const QStringList foots = testsupport::pageFoots(text);
    // There is one page foot per expected label, cover included.
    ASSERT_EQ(foots.size(), labels.size());
    // The text before the first form feed is the cover, which must carry the record's title.
    EXPECT_TRUE(text.section(u'\f', 0, 0).contains(u("稀土永磁电机")));
    // The cover's label is empty, so its foot is left out, and only the numbered pages are
    // compared.
    EXPECT_EQ(foots.mid(1), labels.mid(1));
}

// The same section may print as several jobs: the persons list appears twice, "6--1" and "6--2"
// for Yy and "5--1" and "5--2" for Rj.
INSTANTIATE_TEST_SUITE_P(Families, WholeForm,
                         ::testing::Values(WholeFormCase{"AppliedTechnology",
                                                         Family::Yy,
                                                         "zBitBtn4",
                                                         {{u("Tyyfm1"), {u("")}},
                                                          {u("TyyPrint03"), {u("1")}},
                                                          {u("TyyPrint05"), {u("2")}},
                                                          {u("TyyPrint07"), {u("3")}},
                                                          {u("TyyPrint08"), {u("4")}},
                                                          {u("TyyPrint09"), {u("5")}},
                                                          {u("TyyPrint10"), {u("6--1")}},
                                                          {u("TyyPrint10"), {u("6--2")}},
                                                          {u("TyyPrint11"), {u("7")}}}},
                                           WholeFormCase{"BasicTheory",
                                                         Family::Rj,
                                                         "zBitBtn12",
                                                         {{u("Trjfm1"), {u("")}},
                                                          {u("TrjPrint03"), {u("1")}},
                                                          {u("TrjPrint05"), {u("2")}},
                                                          {u("TrjPrint06"), {u("3")}},
                                                          {u("TrjPrint07"), {u("4")}},
                                                          {u("TrjPrint08"), {u("5--1")}},
                                                          {u("TrjPrint08"), {u("5--2")}},
                                                          {u("TrjPrint09"), {u("6")}}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the printer's failures --------------------------------------------------------------

struct RefusalCase {
    const char* name;
    // Number of jobs the recording printer accepts before it refuses the next; the test checks
    // that exactly this many were recorded.
    int refuseFrom;
    const char* failed;  // the pages named as not printed
    const char* sent;    // the last line of the message
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class PrinterRefuses : public PrintDialogTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PrinterRefuses, TheMessageNamesThePrinterThePagesAndWhatWasSent) {
    const RefusalCase& c = GetParam();
    m_printers.refuseFrom = c.refuseFrom;
    show(Family::Yy);
    ui->Button4->click();
    const QString error = clickPrint("zBitBtn4");
    EXPECT_EQ(m_printers.jobs.size(), static_cast<size_t>(c.refuseFrom));
    const QStringList lines = error.split(u'\n');
    // The message has exactly four lines: the pages not printed, the reason, the printer, and what
    // was sent.
    ASSERT_EQ(lines.size(), 4) << error.toStdString();
    EXPECT_EQ(lines[0], u("打印停止：") + u(c.failed) + u("没有送到打印机。"));
    EXPECT_EQ(lines[1], u("原因：无法开始打印：打印机不可用，或输出文件不能写入。"));
    EXPECT_EQ(lines[2], u("打印机：") + testsupport::RecordingPrinters::name());
    EXPECT_EQ(lines[3], u(c.sent));
    // After the failure the dialog stays on the direct panel it printed from.
    EXPECT_EQ(visiblePanel(), 3);
}

// With 0 accepted, the cover fails first and nothing is sent. With 1, the cover is sent and the
// first numbered page is named as failed.
INSTANTIATE_TEST_SUITE_P(
    Jobs, PrinterRefuses,
    ::testing::Values(RefusalCase{"NoPrinter", 0, "封面1", "没有任何一页送到打印机。"},
                      RefusalCase{"StopsPartWay", 1, "第1页", "已送到打印机的页：封面1。"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrintDialogTest, CancellingTheChoiceOfPrinterPrintsNothingAndSaysNothing) {
    // The choice of printer is cancelled, and the click must return quietly with no jobs, no box
    // and no error.
    m_printers.cancel = true;
    show(Family::Yy);
    ui->Button4->click();
    EXPECT_EQ(clickPrint("zBitBtn4"), QString());
    EXPECT_TRUE(m_printers.jobs.empty());
    EXPECT_TRUE(m_dialogs.boxes.empty());
}

// The system's printers: without a default printer the print dialog asks for one.
class SystemPrinters : public PrintDialogTest {
protected:
    void SetUp() override {
        // Skipped on a machine with real printers, so a run never sends pages to one.
        if (!QPrinterInfo::availablePrinterNames().isEmpty()) {
            GTEST_SKIP() << "this machine has printers; the test would print on them";
        }
        // Removing the recording printers makes printing go through the system's print dialog and
        // printers.
        print::Printers::install(nullptr);
    }
    void TearDown() override {
        // The base teardown runs first, then the recording printers are put back for the tests
        // that follow.
        PrintDialogTest::TearDown();
        print::Printers::install(&m_printers);
    }
};

TEST_F(SystemPrinters, DirectPrintAsksForAPrinterAndWritesAChosenFileWhole) {
    show(Family::Yy, 18);
    ui->Button4->click();
    const QString pdf = QString::fromStdString((m_scratch.path() / "list.pdf").string());
    int asked = 0;
    // Answers the system print dialog by choosing a PDF file as output and accepting, counting how
    // often it is asked.
    m_dialogs.onExec = [&](QDialog& dialog) {
        auto& choice = dynamic_cast<QPrintDialog&>(dialog);
        ++asked;
        choice.printer()->setOutputFileName(pdf);
        choice.done(QDialog::Accepted);
    };
    ui->zBitBtn2->click();
    // One choice of printer serves both jobs of the list; the user is not asked once per job.
    EXPECT_EQ(asked, 1);
    // Both jobs of the list in the one file.
    EXPECT_EQ(testsupport::pageFoots(testsupport::pdfText(pdf)),
              (QStringList{u("6--1"), u("6--2")}));
}

TEST_F(SystemPrinters, NoPrinterChosenSaysSoAndCancelSaysNothing) {
    show(Family::Yy);
    ui->Button4->click();
    // Accepting without any printer to choose makes the print stop with an error naming the cover
    // and "no printer available".
    m_dialogs.onExec = [](QDialog& dialog) { dialog.done(QDialog::Accepted); };
    const QString error = clickPrint("zBitBtn5");
    EXPECT_TRUE(error.startsWith(u("打印停止：封面1没有送到打印机。"))) << error.toStdString();
    EXPECT_TRUE(error.contains(u("打印机：（没有可用的打印机）"))) << error.toStdString();

    // Rejecting the dialog is a cancel: no error is returned and no box appears.
    m_dialogs.onExec = [](QDialog& dialog) { dialog.done(QDialog::Rejected); };
    EXPECT_EQ(clickPrint("zBitBtn5"), QString());
    EXPECT_TRUE(m_dialogs.boxes.empty());
}

// ---- the Word buttons --------------------------------------------------------------------

struct WordCase {
    const char* name;
    Family family;
    const char* button;
    const char* firstTemplate;  // of the documents the button writes
};

void PrintTo(const WordCase& c, std::ostream* os) {
    *os << c.name;
}

class WordButtons : public PrintDialogTest, public ::testing::WithParamInterface<WordCase> {};

// Each button exports its own documents: with the templates gone, the export it starts names
// the first template of its set.
TEST_P(WordButtons, ExportTheirDocuments) {
    const WordCase& c = GetParam();
    // Deletes every .dotx template in the data folder, so an export stops at the first template it
    // needs and names it.
    for (const auto& entry : std::filesystem::directory_iterator(m_program.data())) {
        if (entry.path().extension() == ".dotx") {
            std::filesystem::remove(entry.path());
        }
    }
    show(c.family);
    ASSERT_TRUE(visible(button(c.button)));
    // Confirms the first question, so the export goes on until it finds a template missing.
    m_dialogs.answers = {widgets::Ok};
    button(c.button)->click();
    // Two boxes in order: the confirmation, then the missing template with its full path in the
    // data folder.
    ASSERT_EQ(m_dialogs.boxes.size(), 2u);
    EXPECT_TRUE(m_dialogs.boxes[0].text.startsWith(u("您确定输出word文档吗？")));
    EXPECT_EQ(m_dialogs.boxes[1].text,
              u("您的电脑上没有相应的报表\n") +
                  QString::fromStdString((m_program.data() / c.firstTemplate).string()));
    // A failed export leaves the dialog on its start panel.
    EXPECT_EQ(visiblePanel(), 5);
}

// The family picks a record whose start panel shows the button under test. Button5 and Button6 are
// tested with one family each.
INSTANTIATE_TEST_SUITE_P(
    Buttons, WordButtons,
    ::testing::Values(WordCase{"YY_Button", Family::Yy, "YY_Button", "应用技术封面.dotx"},
                      WordCase{"RJ_Button", Family::Rj, "RJ_Button", "基础、软科学封面.dotx"},
                      WordCase{"YY_SButton", Family::Yy, "YY_SButton", "应用技术封面(正文).dotx"},
                      WordCase{"RJ_SButton", Family::Rj, "RJ_SButton",
                               "基础、软科学封面(正文).dotx"},
                      WordCase{"Button5", Family::Yy, "Button5", "科学技术成果鉴定申请表.dotx"},
                      WordCase{"Button6", Family::Rj, "Button6", "科学技术成果鉴定证书.dotx"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
