// The windows' font: the faces that scripts/setup installs, named exactly, in which every
// character of a field name or a path shows at the windows' size.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include "Application.h"

namespace {

TEST(WindowFont, IsTheFirstWindowFaceWhateverElseIsInstalled) {
    const QString face = widgets::windowFaces().front();
    ASSERT_TRUE(QFontDatabase::families().contains(face))
        << face.toStdString() << " is not installed: run scripts/setup";
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), face);
    EXPECT_EQ(QApplication::font().pointSize(), 9);
}

// A line as tall as the font's text, like a row of a folder tree or the last line of a message:
// the underscore of "ITEM_3" lies inside it.
TEST(WindowFont, DrawsTheUnderscoreInsideItsLine) {
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const QString text = QStringLiteral("字段ITEM_3");
    QImage line(metrics.horizontalAdvance(text), metrics.height(), QImage::Format_RGB32);
    line.fill(Qt::white);
    {
        QPainter painter(&line);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(0, metrics.ascent(), text);
    }
    const int left = metrics.horizontalAdvance(QStringLiteral("字段ITEM"));
    const int right = metrics.horizontalAdvance(QStringLiteral("字段ITEM_"));
    bool drawn = false;
    for (int y = metrics.ascent(); y < line.height(); ++y) {
        for (int x = left; x < right; ++x) {
            drawn = drawn || line.pixel(x, y) != QColor(Qt::white).rgb();
        }
    }
    EXPECT_TRUE(drawn);
}

}  // namespace
