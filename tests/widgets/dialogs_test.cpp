// Qt's message boxes and file dialogs as the program shows them: wide enough for their titles
// and in Chinese whatever the machine's locale.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>

#include "Dialogs.h"
#include "Product.h"
#include "QtPrinters.h"

namespace {

// Runs inspect on the modal window that the next show opens, then closes it.
void whenShown(std::function<void(QWidget&)> inspect) {
    // A zero-delay timer fires at the next turn of the event loop, which is inside the modal loop
    // of the show that follows, so the dialog is then the active modal widget.
    QTimer::singleShot(0, [inspect = std::move(inspect)] {
        QWidget* shown = QApplication::activeModalWidget();
        ASSERT_NE(shown, nullptr);
        inspect(*shown);
        // A message box is closed through its first button and any other dialog is rejected, so
        // that the show returns and the test goes on.
        if (auto* box = qobject_cast<QMessageBox*>(shown)) {
            box->buttons().front()->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(shown)) {
            dialog->reject();
        }
    });
}

struct TitleCase {
    const char* name;
    QString title;
    QString text;
};

void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageBoxTitle : public ::testing::TestWithParam<TitleCase> {};

// The window manager sets the title beside its icon and buttons: a short message must not cut
// it to "V…".
TEST_P(MessageBoxTitle, BoxLeavesRoomForItsTitle) {
    const TitleCase& c = GetParam();
    int width = 0;
    int titleWidth = 0;
    whenShown([&](QWidget& box) {
        width = box.width();
        // The title is measured in the shown box's own font. For example, a title 90 pixels wide
        // needs a box at least 250 pixels wide.
        titleWidth = box.fontMetrics().horizontalAdvance(c.title);
    });
    widgets::QtDialogs().message(nullptr, widgets::Icon::Warning, c.title, c.text, widgets::Ok,
                                 widgets::Ok);
    EXPECT_GE(width, titleWidth + 160);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageBoxTitle,
    ::testing::Values(TitleCase{"import_done", product::name(), QStringLiteral("导入完毕！")},
                      TitleCase{"stored", product::name(), QStringLiteral("入库完毕!")},
                      TitleCase{"application_title", product::applicationTitle(),
                                QStringLiteral("未知错误")}),
    [](const auto& info) { return std::string(info.param.name); });

// The list of a folder: types, sizes and dates in Chinese, not in the machine's locale.
TEST(FileDialog, ListsAFolderInChinese) {
    QTemporaryDir dir;
    // One folder and one five-byte file give the two rows the list must reach; the five bytes are
    // the size formatted below.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub_folder")));
    QFile file(dir.filePath(QStringLiteral("DOVAQY.ARJ")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    // The expected texts are formatted with an explicit Chinese locale, so they match whatever the
    // machine's own locale is.
    const QLocale chinese(QLocale::Chinese, QLocale::China);

    std::map<QString, QStringList> rows;
    QString filter;
    whenShown([&](QWidget& shown) {
        auto* dialog = qobject_cast<QFileDialog*>(&shown);
        ASSERT_NE(dialog, nullptr);
        // The dialog must be Qt's own, not the platform's, for its proxy model and its labels to
        // be read here.
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        filter = dialog->selectedNameFilter();
        QAbstractItemModel* list = dialog->proxyModel();
        ASSERT_NE(list, nullptr);
        QModelIndex root;
        // The folder is read in the background.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // The proxy is assumed to sit over a QFileSystemModel; the folder's index is mapped
            // again on every poll because the background read may not have reached it yet.
            const auto* proxy = static_cast<QAbstractProxyModel*>(list);
            const auto* files = qobject_cast<const QFileSystemModel*>(proxy->sourceModel());
            root = proxy->mapFromSource(files->index(dir.path()));
            return list->rowCount(root) == 2;
        }));
        for (int row = 0; row < 2; ++row) {
            QStringList columns;
            // Columns 1 to 3 are the size, type and date; column 0, the name, keys the map.
            for (int column = 1; column < 4; ++column) {
                columns << list->index(row, column, root).data().toString();
            }
            rows[list->index(row, 0, root).data().toString()] = columns;
        }
    });
    // No filter is passed, yet the dialog must still select a Chinese "all files" name filter.
    widgets::QtDialogs().openFileName(nullptr, QStringLiteral("请选择要导入的文件夹"), dir.path(),
                                      QString());
    EXPECT_EQ(filter, QStringLiteral("所有文件 (*)"));
    const QFileInfo arj(dir.filePath(QStringLiteral("DOVAQY.ARJ")));
    const QFileInfo sub(dir.filePath(QStringLiteral("sub_folder")));
    // A folder shows an empty size and the Chinese word for folder as its type.
    EXPECT_EQ(rows[QStringLiteral("sub_folder")],
              (QStringList{QString(), QStringLiteral("文件夹"),
                           chinese.toString(sub.lastModified(), QLocale::ShortFormat)}));
    EXPECT_EQ(rows[QStringLiteral("DOVAQY.ARJ")],
              (QStringList{chinese.formattedDataSize(5), QStringLiteral("ARJ 归档文件"),
                           chinese.toString(arj.lastModified(), QLocale::ShortFormat)}));
}

}  // namespace
