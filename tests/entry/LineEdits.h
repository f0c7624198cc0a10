#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "GbkLimit.h"

namespace testsupport {

// Lines as a user pastes them from a table or a text: a tab and line breaks.
inline const QString kPastedLines = QStringLiteral("甲\t乙\r\n丙");
// What a one-line edit makes of them, and stores.
inline const QString kOneLine = QStringLiteral("甲 乙 丙");

// Pastes kPastedLines over the text of every edit of window that a user can type text into
// (those that take digits only refuse it whole) and expects each to show it on one line, cut to
// the edit's width. Returns the names of the edits that took the whole line.
inline std::vector<QString> pasteLinesIntoEveryEdit(QWidget& window) {
    std::vector<QString> whole;
    for (QLineEdit* edit : window.findChildren<QLineEdit*>()) {
        if (edit->isReadOnly() || !edit->isEnabled() ||
            qobject_cast<const QRegularExpressionValidator*>(edit->validator()) != nullptr ||
            edit->objectName().startsWith(QLatin1String("qt_"))) {
            continue;
        }
        edit->selectAll();
        edit->insert(kPastedLines);
        EXPECT_TRUE(kOneLine.startsWith(edit->text()) && !edit->text().isEmpty())
            << edit->objectName().toStdString() << ": " << edit->text().toStdString();
        if (edit->text() == kOneLine) {
            whole.push_back(edit->objectName());
        }
    }
    return whole;
}

// Every column of a stored row holds kOneLine.
inline void expectOneLineIn(const std::map<std::string, std::string>& row,
                            const std::vector<std::string>& columns) {
    for (const std::string& column : columns) {
        EXPECT_EQ(row.at(column), kOneLine.toStdString()) << column;
    }
}

}  // namespace testsupport
