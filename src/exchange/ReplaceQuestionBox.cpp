/*
 * Asks through the shared dialogs whether an existing report package in the folder may be
 * overwritten; only Yes, also the default button, counts as consent.
 */
#include "ReplaceQuestionBox.h"

#include <QString>

#include "Dialogs.h"

bool AskReplacePackage(QWidget* parent) {
    return widgets::Dialogs::instance().message(
               parent, widgets::Icon::Information, QStringLiteral("提示信息"),
               QStringLiteral("该路径存在上报文件！选择“是”该文件将被覆盖；选择“否”放弃操作。如果"
                              "需要保存现存文件，需要把该文件保存到到别的文件夹内，再执行该操作！"),
               widgets::Yes | widgets::No, widgets::Yes) == widgets::Yes;
}
