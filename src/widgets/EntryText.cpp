/*
 * Moves stored text into line edits and checks what comes back. It enforces required text,
 * cancelling the action when it is missing, and turns tabs into spaces. It reorders dates and
 * spreads ";"-joined lists and stored periods over several edits. An empty period falls back to
 * Clock's today, which tests can replace.
 */
#include "EntryText.h"

#include <QDate>
#include <QLineEdit>

#include "Clock.h"
#include "Warnings.h"

namespace widgets {

namespace {

// "yyyy.mm" -> the year before the "." and the month after it.
void splitYearMonth(const QString& text, QLineEdit* year, QLineEdit* month) {
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // Without a dot, mid(0) gives the whole text to the month: "2023" leaves the year empty and
    // the month "2023".
    year->setText(dot < 0 ? QString() : text.left(dot));
    month->setText(text.mid(dot + 1));
}

}  // namespace

QString RequireText(const QString& text, const QString& message) {
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        // This throws SilentAbort, so a return always carries non-empty trimmed text.
        ShowWarningAndAbort(message);
    }
    return trimmed;
}

QString TabsToSpaces(QString text) {
    return text.replace(QLatin1Char('\t'), QLatin1Char(' '));
}

QString IsoDateText(const QString& text) {
    // Fixed positions, whatever the separators: "2024.03.15" becomes "2024-03-15".
    return text.mid(0, 4) + QLatin1Char('-') + text.mid(5, 2) + QLatin1Char('-') + text.mid(8, 2);
}

void SplitToControls(const QString& text, QLineEdit* e1, QLineEdit* e2, QLineEdit* e3) {
    e1->clear();
    e2->clear();
    e3->clear();
    QLineEdit* const edits[] = {e1, e2, e3};
    QString rest = text;
    for (QLineEdit* edit : edits) {
        const qsizetype end = rest.indexOf(QLatin1Char(';'));
        // At most three parts: "a;b;c;d" gives a, b, c, and "d" is dropped. "a" leaves the second
        // and third edits empty.
        if (end < 0) {
            edit->setText(rest);
            return;
        }
        edit->setText(rest.left(end));
        rest = rest.mid(end + 1);
    }
}

void SplitPeriod(const QString& period, QLineEdit* startYear, QLineEdit* startMonth,
                 QLineEdit* endYear, QLineEdit* endMonth) {
    const QString s = period.trimmed();
    // Under 16 characters counts as no period. Otherwise the first and last 7 characters are each
    // "yyyy.mm", as in "2023.01 -2023.12".
    if (s.size() < 16) {
        // No period stored yet: this month.
        const QDate today = Clock::instance().today();
        const QString year = QString::number(today.year());
        // Without a leading zero, so March shows "3".
        const QString month = QString::number(today.month());
        startYear->setText(year);
        startMonth->setText(month);
        endYear->setText(year);
        endMonth->setText(month);
        return;
    }
    splitYearMonth(s.left(7).trimmed(), startYear, startMonth);
    splitYearMonth(s.right(7).trimmed(), endYear, endMonth);
}

}  // namespace widgets
