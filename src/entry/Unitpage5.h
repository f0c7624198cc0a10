#pragma once

#include <memory>

#include "ListPage.h"

class TFinto5;

namespace Ui {
class TFpage5;
}

// "合作完成单位情况": the record's co-completing units.
class TFpage5 : public ListPage {
    Q_OBJECT

public:
    // dialog: the row dialog of a unit.
    TFpage5(TDM& dm, widgets::MainWindowOperations& mainWindow, const HelpWindows& help,
            TFinto5& dialog, QWidget* parent = nullptr);
    ~TFpage5() override;

    Ui::TFpage5* form() const { return ui.get(); }

protected:
    RowDialog& rowDialog() const override;

private:
    TFinto5& m_dialog;
    std::unique_ptr<Ui::TFpage5> ui;
};

// The program's co-completing unit list, created at start-up.
extern TFpage5* Fpage5;
