#pragma once

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <string>

#include "ProgramWindows.h"
#include "Unit1.h"
#include "UnitDM.h"

// What the benchmarks that time a user's action in a process of their own share: the program
// started as its entry starts it, and the process's peak memory.
namespace benchdata {

// The program over programDir + "data", started as at its entry: the tables packed where
// needed, the datasets open, every window created and the main window shown (offscreen).
class StartedProgram {
public:
    explicit StartedProgram(const std::filesystem::path& programDir) : m_program(programDir) {
        m_errors = m_program.dataModule().PackTables().size() +
                   m_program.dataModule().OpenDatasets().size();
        m_program.createWindows().show();
        QCoreApplication::processEvents();
    }

    // How many of the tables and datasets failed to open.
    size_t errors() const { return m_errors; }

private:
    ProgramWindows m_program;
    size_t m_errors = 0;
};

// The peak of the process's resident memory in KB, since its start or the last resetPeak().
inline long peakKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// The peak starts again from the memory the process holds now.
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace benchdata
