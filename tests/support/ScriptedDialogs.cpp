/*
 * Answers the widgets' dialog calls from queues a test fills beforehand. Message boxes are
 * recorded and take the next scripted answer, modal windows go to onExec, and all three file
 * dialogs draw from the one fileNames queue in call order.
 */
#include "ScriptedDialogs.h"

#include <QDialog>

namespace testsupport {

int ScriptedDialogs::message(QWidget*, widgets::Icon icon, const QString& title,
                             const QString& text, int buttons, int defaultButton) {
    boxes.push_back({icon, title, text, buttons});
    if (answers.empty()) {
        // With the answers used up, the box answers with its default button, or Ok when it has
        // none.
        return defaultButton != widgets::NoButton ? defaultButton : widgets::Ok;
    }
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

int ScriptedDialogs::exec(QDialog& dialog) {
    shown.push_back(&dialog);
    if (onExec) {
        onExec(dialog);
    }
    // Without onExec, or when onExec leaves the dialog open, the result is whatever the dialog
    // held before, so no window waits on a user.
    return dialog.result();
}

QString ScriptedDialogs::nextFileName() {
    if (fileNames.empty()) {
        return {};
    }
    QString name = fileNames.front();
    fileNames.pop_front();
    return name;
}

QString ScriptedDialogs::openFileName(QWidget*, const QString&, const QString&, const QString&) {
    return nextFileName();
}

QString ScriptedDialogs::saveFileName(QWidget*, const QString&, const QString&, const QString&) {
    return nextFileName();
}

QString ScriptedDialogs::directory(QWidget*, const QString&, const QString&) {
    return nextFileName();
}

}  // namespace testsupport
