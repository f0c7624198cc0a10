#include "Warnings.h"

#include <QApplication>
#include <QMainWindow>

#include "Dialogs.h"
#include "Product.h"
#include "SilentAbort.h"

namespace widgets {

QWidget* mainWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(window) != nullptr) {
            // The first QMainWindow among the top-level widgets. With none, the box gets no
            // parent.
            return window;
        }
    }
    return nullptr;
}

void ShowWarning(const QString& text) {
    Dialogs::instance().message(mainWindow(), Icon::Warning, product::name(), text, Ok, Ok);
}

void ShowWarningAndAbort(const QString& text) {
    ShowWarning(text);
    // notify in VelmoraApplication catches SilentAbort without showing a second box.
    throw SilentAbort();
}

bool ConfirmDeletion(QWidget* parent) {
    return Dialogs::instance().message(parent, Icon::Information, QStringLiteral("提示信息"),
                                       QStringLiteral("是否删除该项目？!"), Yes | No, Yes) == Yes;
}

void showException(const QString& text) {
    Dialogs::instance().message(QApplication::activeWindow(), Icon::Critical,
                                product::applicationTitle(), text, Ok, Ok);
}

}  // namespace widgets
