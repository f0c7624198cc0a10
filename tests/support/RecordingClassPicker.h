#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <span>
#include <stdexcept>
#include <vector>

#include "ClassPicker.h"

namespace testsupport {

// The classification picker as the pages see it: it keeps the targets registered with it and,
// shown for a selector, records which edit and table were asked for and writes choice (when
// not empty) into the edit, as a choice in the tree does.
class RecordingClassPicker final : public widgets::ClassPicker {
public:
    struct Target {
        const unsigned char* selector;
        int byte;
        QPointer<QLineEdit> edit;
        QString tableName;
    };

    void registerTarget(std::span<const unsigned char> selector, int byte, QLineEdit* edit,
                        QString tableName) override {
        for (Target& target : targets) {
            if (target.selector == selector.data() && target.byte == byte) {
                target = {selector.data(), byte, edit, std::move(tableName)};
                return;
            }
        }
        targets.push_back({selector.data(), byte, edit, std::move(tableName)});
    }

    int showFor(std::span<const unsigned char> selector) override {
        for (size_t byte = 0; byte < selector.size(); ++byte) {
            if (selector[byte] == 0) {
                continue;
            }
            for (const Target& target : targets) {
                if (target.selector == selector.data() && target.byte == static_cast<int>(byte)) {
                    shown.push_back(target);
                    if (!choice.isEmpty() && target.edit != nullptr) {
                        target.edit->setText(choice);
                    }
                    return QDialog::Accepted;
                }
            }
            throw std::logic_error("no target registered for the selector's byte");
        }
        throw std::logic_error("no byte set in the selector");
    }

    // "code  name" the next showings write into their edit.
    QString choice;
    std::vector<Target> targets;
    // The targets shown for, in order.
    std::vector<Target> shown;
};

}  // namespace testsupport
