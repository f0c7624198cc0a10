#pragma once

#include <QString>

class QWidget;

// The program's shared message boxes. They stand over the main window, the parent of every
// other window.
namespace widgets {

// Message box with the product name as title, the exclamation icon and OK.
void ShowWarning(const QString& text);
// ShowWarning, then cancels the calling action (SilentAbort).
[[noreturn]] void ShowWarningAndAbort(const QString& text);
// "是否删除该项目？!" over parent (captioned "提示信息", Yes and No): true when Yes is chosen.
bool ConfirmDeletion(QWidget* parent);
// The default error handler's box: the text under the application title, the error icon.
void showException(const QString& text);
// The program's main window, or null while there is none.
QWidget* mainWindow();

}  // namespace widgets
