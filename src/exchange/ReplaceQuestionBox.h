#pragma once

class QWidget;

// "该路径存在上报文件！…" (title "提示信息", Yes/No): the export's and the conversion's
// question when the folder holds a package already; true for "是", which replaces it.
bool AskReplacePackage(QWidget* parent);
