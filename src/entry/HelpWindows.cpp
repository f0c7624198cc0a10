/*
 * Opens one of the two help windows modally through the shared dialogs seam.
 */
#include "HelpWindows.h"

#include "Dialogs.h"
#include "Unit2.h"
#include "yyPrintUnit13.h"

void HelpWindows::show(bool applied) const {
    if (applied) {
        widgets::Dialogs::instance().exec(*m_applied);
    } else {
        widgets::Dialogs::instance().exec(*m_others);
    }
}
