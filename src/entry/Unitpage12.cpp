/*
 * A TFpage8 built with the same arguments, differing only in its object name.
 */
#include "Unitpage12.h"

TFpage12* Fpage12 = nullptr;

TFpage12::TFpage12(TDM& dm, widgets::MainWindowOperations& mainWindow, const HelpWindows& help,
                   TFinto8& dialog, TFormWcr& knownPersons, QWidget* parent)
    : TFpage8(dm, mainWindow, help, dialog, knownPersons, parent) {
    setObjectName(QStringLiteral("TFpage12"));
}
