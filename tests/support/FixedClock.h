#pragma once

#include <QDate>

#include "Clock.h"

namespace testsupport {

// A clock standing still on one day; installed for its life.
class FixedClock : public widgets::Clock {
public:
    explicit FixedClock(QDate day) : m_day(day) { install(this); }
    ~FixedClock() override { install(nullptr); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

    QDate today() const override { return m_day; }

private:
    QDate m_day;
};

}  // namespace testsupport
