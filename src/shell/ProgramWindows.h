#pragma once

#include <filesystem>
#include <memory>

class ArchiverProgress;
class TDM;
class TMainForm;

// The owner of the program's data module and windows for the whole run. The data module comes
// first; then the main window and every other window, created once, hidden, in start-up order,
// each handed what it uses (the data module, the main window's operations, the picker, the
// windows it opens). Each is published under its program-wide name (DM, MainForm, FormTree,
// Fpage1, ...) while it lives, for the program entry and the tests; the windows go in the
// reverse order, their names cleared first.
class ProgramWindows {
public:
    // The data module over programDir + "data", published as DM; its tables are not opened yet.
    explicit ProgramWindows(const std::filesystem::path& programDir);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    TDM& dataModule() const { return *m_dataModule; }

    // The main window, then every further window as the children of the main window: TFormTree,
    // TFormout, TFormNew, Tdw_Form, TFinto8, TFinto7, TFinto6, TFinto5, TFormin, TPrintForm,
    // TFpage1 to TFpage9, the help pages, ...; and the archiver's progress window is installed.
    // Returns the main window.
    TMainForm& createWindows();

private:
    struct Windows;

    std::unique_ptr<TDM> m_dataModule;
    std::unique_ptr<Windows> m_windows;
    std::unique_ptr<ArchiverProgress> m_archiverProgress;
};
