#pragma once

#include <QString>
#include <QStringList>

#include "MainWindowOperations.h"

namespace testsupport {

// The main window as the windows it opens see it, without its controls: the type is what a
// test sets, and every operation asked of it is counted or recorded.
class RecordingMainWindow final : public widgets::MainWindowOperations {
public:
    int currentType() const override { return type; }
    void markSectionComplete(const QString& page) override { marked << page; }
    void MarkIncompletePages() override { ++markings; }
    bool LockUntilComplete() override {
        ++lockChecks;
        return complete;
    }
    void QueryRecordList() override { ++listRuns; }
    void RenumberList() override { ++renumberings; }
    void FillYearList(store::Dataset& /*query*/) override { ++yearLists; }
    void RefreshRecordFunctions() override { ++refreshes; }

    // The type selector's index plus 1: "1" applied technology.
    int type = 1;
    // What LockUntilComplete() answers.
    bool complete = true;
    // The sections marked complete, in order.
    QStringList marked;
    int markings = 0;
    int lockChecks = 0;
    int listRuns = 0;
    int renumberings = 0;
    int yearLists = 0;
    int refreshes = 0;
};

}  // namespace testsupport
