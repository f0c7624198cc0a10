#pragma once

#include <QDate>
#include <stdexcept>

#include "ExchangeHost.h"

namespace testsupport {

// A host whose today is one fixed day; counts how often the work let the windows repaint, and
// fails the pause numbered failAt (from 1; 0 for none).
class FixedHost final : public exchange::ExchangeHost {
public:
    explicit FixedHost(QDate day = QDate(2026, 12, 10)) : m_day(day) {}
    QDate today() const override { return m_day; }
    void keepResponsive() override {
        if (++pauses == failAt) {
            throw std::runtime_error("the windows cannot be repainted");
        }
    }

    int pauses = 0;
    int failAt = 0;

private:
    QDate m_day;
};

}  // namespace testsupport
