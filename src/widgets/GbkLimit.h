#pragma once

#include <QValidator>

class QComboBox;
class QLineEdit;
class QWidget;

namespace widgets {

// The length of text in GBK bytes (a Chinese character takes two), or -1 when GBK cannot hold
// some character of it.
int gbkByteLength(const QString& text);

// Holds an edit's text the way the program stores it: on one line, every tab and line break a
// blank (a CR LF pair one blank), whether typed, pasted or dropped (a tab or line break stored in a
// column would show as a second line in a grid and split a column of an exchange file); and, with a
// limit, to at most maxBytes GBK bytes, the way an edit's maximum length holds it to a number of
// characters: a character typed beyond the limit is refused, and of a pasted text only the part
// that fits, cut at a whole character, goes in. Text that GBK cannot hold is refused whole. One
// validator serves one edit.
class EntryTextValidator : public QValidator {
    Q_OBJECT

public:
    static constexpr int kNoLimit = -1;

    explicit EntryTextValidator(int maxBytes = kNoLimit, QObject* parent = nullptr);
    int maxBytes() const { return m_maxBytes; }
    void setMaxBytes(int maxBytes) { m_maxBytes = maxBytes; }
    State validate(QString& input, int& pos) const override;

private:
    int m_maxBytes;
    // The text last accepted: a change cut back to it is refused rather than rewritten, so
    // that the edit keeps its undo history.
    mutable QString m_accepted;
};

// Limits edit (or an editable combo box's edit) to maxBytes GBK bytes, on one line.
void limitGbkBytes(QLineEdit* edit, int maxBytes);
void limitGbkBytes(QComboBox* combo, int maxBytes);
// Digits only, at most maxLength of them (postcodes, years, months).
void digitsOnly(QLineEdit* edit, int maxLength);
// Every edit of window (editable combo boxes' included) that has no rule of its own holds its
// text on one line. Called once a window's controls are made.
void keepEditsOnOneLine(QWidget* window);
// Whether edit holds its text by a rule beyond the one line every edit keeps: a byte limit, or
// a validator of its own (digits only).
bool hasOwnTextRule(const QLineEdit* edit);

}  // namespace widgets
