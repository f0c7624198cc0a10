#pragma once

class THelpForm;
class THelpForm_rj;

// The two help windows, which the section pages and the lists open by the main window's type.
class HelpWindows {
public:
    HelpWindows(THelpForm& applied, THelpForm_rj& others)
        : m_applied(&applied), m_others(&others) {}

    // Shows the help for applied technology, or the one for the other types, modally.
    void show(bool applied) const;

private:
    THelpForm* m_applied;
    THelpForm_rj* m_others;
};
