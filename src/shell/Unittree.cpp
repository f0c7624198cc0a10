/*
 * Runs the classification picker. Each edit that can take a class is registered under the address
 * of a selector buffer and a byte index, together with the table that holds its classes. showFor
 * takes the first nonzero byte of the caller's selector to find the target, loads that table into
 * the tree through the data module's Table1, and runs the dialog modally. "确认" writes the chosen
 * node's text into the target's edit, and "取消" leaves the edit alone. Both buttons, and any
 * failure while the dialog is showing, clear the tree; m_current is set only while one showing
 * lasts.
 */
#include "Unittree.h"

#include <QLineEdit>
#include <QTreeWidget>
#include <map>
#include <stdexcept>

#include "Dataset.h"
#include "Dialogs.h"
#include "UnitDM.h"
#include "ValueText.h"
#include "ui_Unittree.h"

using widgets::fieldText;

TFormTree* FormTree = nullptr;

namespace {

const QString kRootText = QStringLiteral("详细分类");

// Field 0, trimmed, must parse as an integer. Otherwise the error names the table (its file name
// when the dataset is a store::Table, a generic label otherwise), the record number and the text
// that was read.
int levelOf(store::Dataset& table) {
    const QString text = fieldText(table, 0).trimmed();
    bool ok = false;
    const int level = text.toInt(&ok);
    if (!ok) {
        const auto* file = dynamic_cast<const store::Table*>(&table);
        const QString name =
            file != nullptr ? QString::fromStdString(file->tableName()) : QStringLiteral("分类表");
        throw std::runtime_error(QStringLiteral("%1 第%2行的级别“%3”不是整数，无法显示分类树！")
                                     .arg(name)
                                     .arg(table.recNo())
                                     .arg(text)
                                     .toStdString());
    }
    return level;
}

}  // namespace

TFormTree::TFormTree(TDM& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm), ui(std::make_unique<Ui::TFormTree>()) {
    ui->setupUi(this);
    connect(ui->Button1, &QPushButton::clicked, this, &TFormTree::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TFormTree::Button2Click);
}

TFormTree::~TFormTree() = default;

// A target is matched by the selector buffer's address and the byte index, never by the buffer's
// contents. Registering the same pair again replaces its edit and table name instead of adding a
// second entry.
void TFormTree::registerTarget(std::span<const unsigned char> selector, int byte, QLineEdit* edit,
                               QString tableName) {
    for (Target& target : m_targets) {
        if (target.selector == selector.data() && target.byte == byte) {
            target.edit = edit;
            target.tableName = std::move(tableName);
            return;
        }
    }
    m_targets.push_back({selector.data(), byte, edit, std::move(tableName)});
}

size_t TFormTree::targetFor(std::span<const unsigned char> selector) const {
    // Only the first nonzero byte decides: for {0, 2, 1}, byte 1 is looked up and byte 2 is never
    // looked at. A nonzero byte with no target for this buffer and index is a logic error, and so
    // is an all-zero or empty selector.
    for (size_t byte = 0; byte < selector.size(); ++byte) {
        if (selector[byte] == 0) {
            continue;
        }
        for (size_t i = 0; i < m_targets.size(); ++i) {
            if (m_targets[i].selector == selector.data() &&
                m_targets[i].byte == static_cast<int>(byte)) {
                return i;
            }
        }
        throw std::logic_error(
            QStringLiteral("分类选择：选择字节%1没有对应的编辑框").arg(byte).toStdString());
    }
    throw std::logic_error("分类选择：选择字节没有指明编辑框");
}

int TFormTree::showFor(std::span<const unsigned char> selector) {
    m_current = targetFor(selector);
    // Clears any acceptance left from an earlier showing, so a failure before exec still leaves
    // the dialog's result Rejected.
    setResult(QDialog::Rejected);
    int result = QDialog::Rejected;
    try {
        FormShow();
        result = widgets::Dialogs::instance().exec(*this);
    } catch (...) {
        ui->TreeView1->clear();
        m_current.reset();
        throw;
    }
    m_current.reset();
    return result;
}

void TFormTree::FormShow() {
    store::Table& table = m_dm.Table1;
    // Table1 is shared, so it is closed, pointed at the target's table and reopened. value()
    // throws unless showFor has set m_current.
    table.close();
    table.setTableName(m_targets.at(m_current.value()).tableName.toStdString());
    table.open();
    LoadClassTree(table, ui->TreeView1);
    ui->TreeView1->setCurrentItem(ui->TreeView1->topLevelItem(0));
}

void TFormTree::LoadClassTree(store::Dataset& table, QTreeWidget* tree) {
    if (!table.active()) {
        table.open();
    }
    table.first();
    tree->clear();
    auto* root = new QTreeWidgetItem(tree, QStringList{kRootText});
    // Maps each level to the last node placed at it, with level 0 mapped to the root. For levels
    // 1, 2, 2, 1, both level-2 rows go under the first level-1 row, and the second level-1 row
    // goes under the root. A level-2 row read before any level-1 row becomes a top-level item
    // beside the root.
    std::map<int, QTreeWidgetItem*> lastAtLevel{{0, root}};
    try {
        for (; !table.eof(); table.next()) {
            const int level = levelOf(table);
            if (level <= 0) {
                continue;
            }
            const QStringList text{fieldText(table, 1).trimmed() + QStringLiteral("  ") +
                                   fieldText(table, 2).trimmed()};
            const auto parent = lastAtLevel.find(level - 1);
            lastAtLevel[level] = parent != lastAtLevel.end()
                                     ? new QTreeWidgetItem(parent->second, text)
                                     : new QTreeWidgetItem(tree, text);
        }
    } catch (...) {
        // A non-integer level thrown by levelOf still leaves the table closed.
        table.close();
        throw;
    }
    table.close();
    root->setExpanded(true);
}

void TFormTree::Button1Click() {
    QTreeWidgetItem* node = ui->TreeView1->currentItem();
    if (node != nullptr) {
        // Picking the root writes empty text, which clears the target's edit.
        if (node->text(0) == kRootText) {
            node->setText(0, QString());
        }
        // m_current is set only inside showFor, so a click at any other time just closes the
        // dialog.
        if (m_current) {
            if (QLineEdit* edit = m_targets[*m_current].edit) {
                edit->setText(node->text(0));
                edit->setCursorPosition(0);  // the code first, however long the name
            }
        }
    }
    ui->TreeView1->clear();
    accept();
}

void TFormTree::Button2Click() {
    ui->TreeView1->clear();
    QDialog::reject();
}

// Esc and the window's close go through Button2Click, so they clear the tree as well.
void TFormTree::reject() {
    Button2Click();
}
