#include "Dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTreeView>

namespace widgets {

namespace {

Dialogs* g_installed = nullptr;

QMessageBox::Icon toQt(Icon icon) {
    switch (icon) {
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::Warning:
            return QMessageBox::Warning;
        case Icon::Critical:
            return QMessageBox::Critical;
        case Icon::Question:
            return QMessageBox::Question;
        case Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

constexpr std::pair<Button, QMessageBox::StandardButton> kButtons[] = {
    {Ok, QMessageBox::Ok},
    {Cancel, QMessageBox::Cancel},
    {Yes, QMessageBox::Yes},
    {No, QMessageBox::No}};

// What a window manager puts beside the title: the window's icon and its buttons.
constexpr int kTitleBarRoom = 160;

// A message box at least as wide as its title beside the window manager's buttons: a short
// message would otherwise cut its title to "V…".
void makeRoomForTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) {
        return;
    }
    const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarRoom;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// The columns of the file dialog's list in Chinese: the file system model writes a folder's
// type from a text that Qt's Chinese catalogue lacks, and sizes and dates in the machine's
// locale.
class ChineseFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files == nullptr || role != Qt::DisplayRole) {
            return QIdentityProxyModel::data(index, role);
        }
        const QFileInfo info = files->fileInfo(mapToSource(index));
        switch (index.column()) {
            case kSizeColumn:
                if (info.isFile()) {
                    return QLocale().formattedDataSize(info.size());
                }
                break;
            case kTypeColumn:
                if (info.isDir()) {
                    return info.isRoot() ? QStringLiteral("驱动器") : QStringLiteral("文件夹");
                }
                break;
            case kDateColumn:
                return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
            default:
                break;
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int kSizeColumn = 1;
    static constexpr int kTypeColumn = 2;
    static constexpr int kDateColumn = 3;
};

// Qt's own file dialog, whatever the desktop (a desktop's native dialog speaks the machine's
// language), with its list in Chinese; an empty text when the user cancels.
QString chooseFile(QWidget* parent, const QString& title, const QString& start,
                   const QString& filter, QFileDialog::FileMode mode,
                   QFileDialog::AcceptMode accept) {
    QFileDialog dialog(parent, title, start,
                       filter.isEmpty() ? QStringLiteral("所有文件 (*)") : filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new ChineseFileColumns(&dialog));
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    }
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    if (mode == QFileDialog::Directory) {
        dialog.setOption(QFileDialog::ShowDirsOnly);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

}  // namespace

Dialogs& Dialogs::instance() {
    static QtDialogs qtDialogs;
    return g_installed != nullptr ? *g_installed : qtDialogs;
}

void Dialogs::install(Dialogs* dialogs) {
    g_installed = dialogs;
}

int QtDialogs::message(QWidget* parent, Icon icon, const QString& title, const QString& text,
                       int buttons, int defaultButton) {
    QMessageBox box(toQt(icon), title, text, QMessageBox::NoButton, parent);
    for (auto [ours, theirs] : kButtons) {
        if (buttons & ours) {
            QPushButton* button = box.addButton(theirs);
            if (ours == defaultButton) {
                box.setDefaultButton(button);
            }
        }
    }
    makeRoomForTitle(box);
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    for (auto [ours, theirs] : kButtons) {
        if (clicked == theirs) {
            return ours;
        }
    }
    // Closed with Esc or the window's close box: the cancelling answer.
    return (buttons & Cancel) ? Cancel : (buttons & No) ? No : Ok;
}

int QtDialogs::exec(QDialog& dialog) {
    return dialog.exec();
}

QString QtDialogs::openFileName(QWidget* parent, const QString& title, const QString& directory,
                                const QString& filter) {
    return chooseFile(parent, title, directory, filter, QFileDialog::ExistingFile,
                      QFileDialog::AcceptOpen);
}

QString QtDialogs::saveFileName(QWidget* parent, const QString& title, const QString& directory,
                                const QString& filter) {
    return chooseFile(parent, title, directory, filter, QFileDialog::AnyFile,
                      QFileDialog::AcceptSave);
}

QString QtDialogs::directory(QWidget* parent, const QString& title, const QString& start) {
    return chooseFile(parent, title, start, QString(), QFileDialog::Directory,
                      QFileDialog::AcceptOpen);
}

}  // namespace widgets
