/*
 * Builds the program's tables, then the data module and every window over them through
 * ProgramWindows, and shows the main window with its generated form exposed as ui. Call start
 * before any other helper.
 */
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <memory>
#include <string>
#include <vector>

#include "DataModuleFixture.h"
#include "FixedClock.h"
#include "GlyphButton.h"
#include "ProgramWindows.h"
#include "Unit1.h"
#include "UnitDM.h"
#include "ui_Unit1.h"

namespace testsupport {

// The tables of DataModuleTest with the program's data module and every window over them, as
// the program makes them (ProgramWindows), and the main window shown.
class MainWindowTest : public DataModuleTest {
protected:
    void start(const std::vector<Row>& records, const std::vector<Row>& persons = {},
               bool withUnit = true) {
        prepareTables(records, persons, withUnit);
        m_windows = std::make_unique<ProgramWindows>(m_program.path());
        const auto errors = m_windows->dataModule().DataModuleCreate();
        // A data module that failed to open stops the test here, before any window is built over
        // it.
        ASSERT_TRUE(errors.empty()) << errors.front();
        m_form = &m_windows->createWindows();
        m_form->show();
        ui = m_form->form();
    }

    // ui and m_form point into windows owned by m_windows, so they are cleared before it is
    // destroyed; the base teardown finds its m_dm empty.
    void TearDown() override {
        ui = nullptr;
        m_form = nullptr;
        m_windows.reset();
        DataModuleTest::TearDown();
    }

    QStringList items(QComboBox* combo) const {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i) {
            list << combo->itemText(i);
        }
        return list;
    }

    QStringList listColumn(const char* field) const {
        QStringList values;
        store::Query& list = DM->Qryhvel;
        // Leaves the shared query's cursor at eof.
        for (list.first(); !list.eof(); list.next()) {
            values << QString::fromStdString(list.field(field).asText());
        }
        return values;
    }

    bool complete(GlyphButton* button) const { return button->kind() == GlyphButton::Kind::Yes; }

    std::unique_ptr<ProgramWindows> m_windows;
    TMainForm* m_form = nullptr;
    Ui::TMainForm* ui = nullptr;
    // Installed when the fixture is built, before start, and removed when it is destroyed.
    testsupport::FixedClock m_clock{QDate(2026, 12, 10)};
};

}  // namespace testsupport
