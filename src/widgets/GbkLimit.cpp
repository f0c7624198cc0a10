/*
 * Holds edits' text on one line and within a GBK byte budget through EntryTextValidator; helpers
 * attach it to line edits or combo boxes, or attach a digits-only validator instead. validate
 * flattens line breaks first, then encodes through GbkCodec, and text GBK cannot hold is refused.
 * Over the limit, it keeps the text after the cursor and shortens the part before it to fit.
 * keepEditsOnOneLine passes over edits that already have a validator, so byte limits and digit
 * rules must be set before it runs; hasOwnTextRule tells the two kinds apart.
 */
#include "GbkLimit.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <algorithm>
#include <optional>
#include <string>

#include "GbkCodec.h"

namespace widgets {

namespace {

std::optional<std::string> toGbk(const QString& text) {
    // The text goes to GbkCodec as UTF-8 from toStdString. An empty optional means some character
    // has no GBK form.
    return store::GbkCodec::encode(text.toStdString());
}

bool breaksTheLine(QChar c) {
    return c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
           c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// input on one line: every tab and line break a blank, a CR LF pair one blank; pos moves along.
void keepOnOneLine(QString& input, int& pos) {
    QString line;
    line.reserve(input.size());
    int newPos = pos;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input[i];
        // The CR is dropped and the LF becomes the blank: "a\r\nb" with the cursor at 4 becomes "a
        // b" with the cursor at 3.
        if (c == QLatin1Char('\r') && i + 1 < input.size() && input[i + 1] == QLatin1Char('\n')) {
            if (i < pos) {
                --newPos;  // the pair becomes one blank
            }
            continue;
        }
        line += breaksTheLine(c) ? QChar(QLatin1Char(' ')) : c;
    }
    input = line;
    pos = newPos;
}

}  // namespace

int gbkByteLength(const QString& text) {
    const auto gbk = toGbk(text);
    return gbk ? static_cast<int>(gbk->size()) : -1;
}

EntryTextValidator::EntryTextValidator(int maxBytes, QObject* parent)
    : QValidator(parent), m_maxBytes(maxBytes) {}

QValidator::State EntryTextValidator::validate(QString& input, int& pos) const {
    keepOnOneLine(input, pos);
    const auto whole = toGbk(input);
    if (!whole) {
        return Invalid;
    }
    // With kNoLimit only flattening and encodability apply.
    if (m_maxBytes == kNoLimit || whole->size() <= static_cast<size_t>(m_maxBytes)) {
        m_accepted = input;
        return Acceptable;
    }
    // What was just typed or pasted ends at the cursor: keep the text after the cursor and as
    // much of the text before it as fits, dropping the tail of the insertion.
    pos = std::clamp(pos, 0, static_cast<int>(input.size()));
    const QString after = input.mid(pos);
    const auto before = toGbk(input.left(pos));
    const int afterBytes = gbkByteLength(after);
    // When the text after the cursor alone exceeds the limit, nothing before it can fit.
    if (!before || afterBytes < 0 || afterBytes > m_maxBytes) {
        return Invalid;
    }
    const size_t kept =
        store::GbkCodec::fitPrefix(*before, static_cast<size_t>(m_maxBytes - afterBytes));
    const QString keptBefore =
        QString::fromStdString(store::GbkCodec::decode(before->substr(0, kept)));
    const QString cut = keptBefore + after;
    // One character typed at the limit cuts back to the text already accepted; that keystroke is
    // refused outright.
    if (cut == m_accepted) {
        return Invalid;
    }
    input = cut;
    pos = static_cast<int>(keptBefore.size());
    m_accepted = input;
    return Acceptable;
}

void limitGbkBytes(QLineEdit* edit, int maxBytes) {
    auto* own = edit->findChild<EntryTextValidator*>(QString(), Qt::FindDirectChildrenOnly);
    // Reuses only a validator of this type that is a direct child and actually installed, so a
    // second call changes the limit instead of stacking another. The combo overload always makes a
    // new one.
    if (own != nullptr && edit->validator() == own) {
        own->setMaxBytes(maxBytes);
        return;
    }
    edit->setValidator(new EntryTextValidator(maxBytes, edit));
}

void limitGbkBytes(QComboBox* combo, int maxBytes) {
    combo->setValidator(new EntryTextValidator(maxBytes, combo));
}

void digitsOnly(QLineEdit* edit, int maxLength) {
    edit->setMaxLength(maxLength);
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The pattern also accepts an empty text, so the field can be cleared.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
}

void keepEditsOnOneLine(QWidget* window) {
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        // A date picker's edit is the picker's own.
        if (edit->validator() == nullptr &&
            qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) == nullptr) {
            edit->setValidator(new EntryTextValidator(EntryTextValidator::kNoLimit, edit));
        }
    }
}

bool hasOwnTextRule(const QLineEdit* edit) {
    const auto* own = qobject_cast<const EntryTextValidator*>(edit->validator());
    // A plain unlimited EntryTextValidator does not count; a foreign validator such as the
    // digits-only one does.
    return edit->validator() != nullptr &&
           (own == nullptr || own->maxBytes() != EntryTextValidator::kNoLimit);
}

}  // namespace widgets
