#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "Dialogs.h"

namespace testsupport {

// The dialogs of a test, installed for its life. Message boxes are recorded and answered from
// answers (the default button when the queue is empty); modal windows are handed to onExec
// (which may act on the window and close it) and otherwise return their current result without
// blocking; file dialogs answer from fileNames.
class ScriptedDialogs : public widgets::Dialogs {
public:
    struct Box {
        widgets::Icon icon;
        QString title;
        QString text;
        int buttons;
    };

    ScriptedDialogs() { install(this); }
    ~ScriptedDialogs() override { install(nullptr); }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    int message(QWidget* parent, widgets::Icon icon, const QString& title, const QString& text,
                int buttons, int defaultButton) override;
    int exec(QDialog& dialog) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& directory,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& directory,
                         const QString& filter) override;
    QString directory(QWidget* parent, const QString& title, const QString& start) override;

    std::vector<Box> boxes;
    std::deque<int> answers;
    std::deque<QString> fileNames;
    std::function<void(QDialog&)> onExec;
    std::vector<QDialog*> shown;

private:
    QString nextFileName();
};

}  // namespace testsupport
