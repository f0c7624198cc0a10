#pragma once

#include "CgwcrManage.h"
#include "Finto11Unit.h"
#include "Finto8Unit.h"
#include "HelpWindows.h"
#include "MemoEditors.h"
#include "Unitpage10.h"
#include "Unitpage11.h"
#include "Unitpage12.h"
#include "Unitpage4a.h"

namespace testsupport {

// The registering unit's page "单位情况" with every window it opens and they open in turn, made
// over the data module as the program makes them, each before the one that opens it.
struct UnitWindows {
    UnitWindows(TDM& dm, widgets::MainWindowOperations& mainWindow, widgets::ClassPicker& picker,
                const HelpWindows& help)
        : personDialog(dm),
          knownPersons(dm),
          persons(dm, mainWindow, help, personDialog, knownPersons),
          subUnits(dm, mainWindow, picker, persons),
          leaderDialog(dm),
          leaders(dm, mainWindow, leaderDialog),
          study(dm),
          advantage(dm),
          introduction(dm),
          unitPage(dm, mainWindow, picker, {subUnits, leaders, study, advantage, introduction}) {}

    TFinto8 personDialog;
    TFormWcr knownPersons;
    TFpage12 persons;
    TFpage10 subUnits;
    TFinto11 leaderDialog;
    TFpage11 leaders;
    TFormstudy study;
    Tformadvantage advantage;
    Tformunitintrod introduction;
    TFpage4a unitPage;
};

}  // namespace testsupport
