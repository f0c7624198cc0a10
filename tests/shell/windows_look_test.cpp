// How the program's windows look on any machine: drawn in the faces that scripts/setup installs,
// and every caption of their fixed layouts whole.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "Application.h"
#include "DataDir.h"
#include "ProgramWindows.h"
#include "QtPrinters.h"
#include "Unit1.h"
#include "UnitDM.h"

namespace {

// Whether a layout places widget, rather than the geometry of its window's design.
bool laidOut(const QWidget* widget) {
    // True for a window, or for a widget found among the items of its parent's layout. Every other
    // widget keeps its designed geometry, and only those are width-checked.
    const QWidget* parent = widget->parentWidget();
    return parent == nullptr ||
           (parent->layout() != nullptr && parent->layout()->indexOf(widget) >= 0);
}

// Removes the '&' mnemonic markers, which are not drawn in the caption.
QString plain(QString caption) {
    return caption.remove(QLatin1Char('&'));
}

// The width the caption of widget needs beside what else it shows; 0 for a widget without a
// caption of a fixed width.
int neededWidth(const QWidget* widget) {
    // Check boxes and radio buttons are tested before QAbstractButton, which they also are. Their
    // sizeHint already counts the indicator beside the text.
    const QFontMetrics metrics = widget->fontMetrics();
    if (qobject_cast<const QCheckBox*>(widget) != nullptr ||
        qobject_cast<const QRadioButton*>(widget) != nullptr) {
        const auto* button = static_cast<const QAbstractButton*>(widget);
        return button->text().isEmpty() ? 0 : button->sizeHint().width();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        if (button->text().isEmpty()) {
            return 0;
        }
        // For a plain button, the width is the text advance plus the icon width and 4 when there
        // is an icon, plus 4. For example, "&OK" without an icon, with "OK" 20 pixels wide, needs
        // 24.
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return metrics.horizontalAdvance(plain(button->text())) + icon + 4;
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        // Wrapped labels, empty labels and labels that may be rich text are skipped, since their
        // width does not follow a single plain line.
        if (label->wordWrap() || label->text().isEmpty() || Qt::mightBeRichText(label->text())) {
            return 0;
        }
        int widest = 0;
        for (const QString& line : label->text().split(QLatin1Char('\n'))) {
            widest = std::max(widest, metrics.horizontalAdvance(line));
        }
        // The widest line, plus the frame and margins: the widget's width minus its contents
        // width.
        return widest + label->width() - label->contentsRect().width();
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        return group->title().isEmpty() ? 0 : metrics.horizontalAdvance(plain(group->title())) + 16;
    }
    return 0;
}

class WindowsLook : public ::testing::Test {
protected:
    void SetUp() override {
        // The data module must be created without errors before the windows. Otherwise the first
        // error is shown and the test stops.
        const auto errors = m_program.dataModule().DataModuleCreate();
        ASSERT_TRUE(errors.empty()) << errors.front();
        m_main = &m_program.createWindows();
    }

    // The main window followed by every widget under it.
    std::vector<QWidget*> everyWidget() const {
        std::vector<QWidget*> widgets{m_main};
        for (QWidget* widget : m_main->findChildren<QWidget*>()) {
            widgets.push_back(widget);
        }
        return widgets;
    }

    // Gives "window.widget" object names, so a failure shows where it occurred.
    static std::string where(const QWidget* widget) {
        return (widget->window()->objectName() + QLatin1Char('.') + widget->objectName())
            .toStdString();
    }

    testsupport::ProgramDir m_dir;
    ProgramWindows m_program{m_dir.path()};
    TMainForm* m_main = nullptr;
};

TEST_F(WindowsLook, EveryWindowIsDrawnInTheFirstWindowFace) {
    for (const QWidget* widget : everyWidget()) {
        // QFontInfo gives the family actually matched, not just the one requested. It is compared
        // with the first of the window faces.
        EXPECT_EQ(QFontInfo(widget->font()).family(), widgets::windowFaces().front())
            << where(widget);
    }
}

TEST_F(WindowsLook, EveryCaptionOfAFixedLayoutIsWhole) {
    for (const QWidget* widget : everyWidget()) {
        // Widgets placed by a layout are resized by it, so only widgets with fixed geometry must
        // be as wide as their caption needs.
        if (laidOut(widget)) {
            continue;
        }
        const int needed = neededWidth(widget);
        EXPECT_LE(needed, widget->width()) << where(widget);
    }
}

}  // namespace
