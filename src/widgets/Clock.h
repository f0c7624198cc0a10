#pragma once

#include <QDate>

namespace widgets {

// Today's date, replaceable in tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDate today() const { return QDate::currentDate(); }

    static const Clock& instance();
    // Installs clock (not owned) in place of the system's; nullptr restores it.
    static void install(const Clock* clock);
};

}  // namespace widgets
