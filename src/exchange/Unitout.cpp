/*
 * A modal export dialog: the user picks records of the dm's T_temp_out table in a grid and a
 * target folder in a drive list and folder tree, and exchange::PackageExport writes the package,
 * calling back into this dialog for its questions, the chosen rows and the busy cursor. FormShow
 * resets the range buttons, the export and the table on each opening, so a range must be chosen
 * before "导出" is enabled. Either range button filters the table and selects its rows, and the
 * selection count follows every change. Every way of closing clears the filter, and the finished
 * signal then removes leftovers and refreshes the main window.
 */
#include "Unitout.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QStorageInfo>

#include "Dialogs.h"
#include "RecordGrid.h"
#include "ReplaceQuestionBox.h"
#include "SqlText.h"
#include "UnitDM.h"
#include "Warnings.h"
#include "ui_Unitout.h"

// Null until assigned; nothing in this file sets it.
TFormout* Formout = nullptr;

namespace {

// The title of the message box that asks whether every record should be exported.
const QString kTitle = QStringLiteral("提示信息");

// Fills combo with the distinct first four characters of the trimmed keys of an open query
// over item_4, skipping a prefix equal to the one added last and blank ones; selects the
// first.
void FillYearPrefixes(store::Dataset& query, QComboBox* combo) {
    // The query is ordered newest first, so equal prefixes come next to each other and comparing
    // with the last one added is enough; for keys "2021-03", "2021-01", "2020-12" the list is
    // "2021", "2020".
    combo->clear();
    QString last;
    for (query.first(); !query.eof(); query.next()) {
        const QString prefix =
            QString::fromStdString(query.field("item_4").asText()).trimmed().left(4);
        if (prefix != last && !prefix.trimmed().isEmpty()) {
            combo->addItem(prefix);
            last = prefix;
        }
    }
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

}  // namespace

TFormout::TFormout(TDM& dm, widgets::MainWindowOperations& mainWindow, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_dm(dm),
      m_export(dm),
      m_mainWindow(mainWindow),
      ui(std::make_unique<Ui::TFormout>()) {
    ui->setupUi(this);
    ui->ComboBox2->hide();

    // The grid and its model are bound before the selection signals are connected, because
    // selectionModel() must already exist.
    showRecordNames(*ui->DBGrid1, m_model, 220, 160);
    m_model.setDataset(&m_dm.T_temp_out);
    connect(ui->DBGrid1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFormout::showSelectedCount);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &TFormout::showSelectedCount);

    m_folders = new QFileSystemModel(this);
    // Only folders and drives are listed, so the tree picks a folder, never a file.
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_folders->setRootPath(QDir::rootPath());
    ui->DirectoryListBox1->setModel(m_folders);
    // Column 0 is the name; the size, type and date columns are hidden.
    for (int column = 1; column < m_folders->columnCount(); ++column) {
        ui->DirectoryListBox1->hideColumn(column);
    }
    QStringList drives;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady()) {
            drives << volume.rootPath();
        }
    }
    // Sorted and without repeats, since several volumes can share one root path.
    drives.sort();
    drives.removeDuplicates();
    ui->DriveComboBox1->addItems(drives);
    // The first showing starts at the working folder.
    m_folder = QDir::currentPath();

    // clicked, not toggled, so clicking "全部" again while it is already checked selects every row
    // once more.
    connect(ui->RadioButton5, &QRadioButton::clicked, this, &TFormout::RadioButton5Click);
    connect(ui->RadioButton5, &QRadioButton::toggled, this, &TFormout::showRadioHint);
    connect(ui->RadioButton7, &QRadioButton::clicked, this, &TFormout::RadioButton7Click);
    connect(ui->ComboBox2, &QComboBox::activated, this, &TFormout::ComboBox2Change);
    connect(ui->DriveComboBox1, &QComboBox::activated, this, &TFormout::DriveComboBox1Change);
    connect(ui->DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TFormout::DirectoryListBox1Change);
    connect(ui->Button2, &QPushButton::clicked, this, &TFormout::Button2Click);
    connect(ui->Button1, &QPushButton::clicked, this, &TFormout::Button1Click);
    connect(this, &QDialog::finished, this, &TFormout::FormClose);
}

TFormout::~TFormout() {
    // Detaches the model, so it no longer points at the dm's dataset while the dialog's members
    // are destroyed.
    m_model.setDataset(nullptr);
}

QString TFormout::PackageFolder(const QString& folderText) {
    QString folder = folderText.trimmed();
    // For example, " /data/out " becomes "/data/out/", so a file name can be appended directly.
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder;
}

QString TFormout::FolderText(const QString& path) {
    // cleanPath drops a trailing separator except on the root: "/data/out/" shows as "/data/out",
    // "/" stays "/".
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

int TFormout::showDialog() {
    FormShow();
    return widgets::Dialogs::instance().exec(*this);
}

void TFormout::FormShow() {
    // The year list, which reads every key, is filled when "年份" is first chosen: the opening
    // costs the same in a large installation as in a small one.
    m_yearsListed = false;
    for (QRadioButton* range : {ui->RadioButton5, ui->RadioButton7}) {
        // An auto-exclusive radio button that is checked cannot be unchecked, so exclusivity is
        // turned off while both buttons are cleared.
        range->setAutoExclusive(false);
        range->setChecked(false);
        range->setAutoExclusive(true);
    }
    ui->ComboBox2->hide();

    m_export.reset();
    // Closing the table empties the grid until a range is chosen.
    m_dm.T_temp_out.close();

    ui->Button2->setEnabled(false);
    showFolder(m_folder);
}

void TFormout::selectEveryRow() {
    // An empty filter shows every row of the table.
    SetDataSetFilter(m_dm.T_temp_out, {});
    ui->Button2->setEnabled(true);
    ui->DBGrid1->selectAll();
    showSelectedCount();
}

void TFormout::RadioButton5Click() {
    ui->ComboBox2->hide();
    selectEveryRow();
}

void TFormout::RadioButton7Click() {
    // Reset by FormShow, so the keys are read again on the first "年份" click of each opening.
    if (!m_yearsListed) {
        TDM::OpenQuerySql(m_dm.tempquery, "select distinct item_4 from hvel order by item_4 desc");
        FillYearPrefixes(m_dm.tempquery, ui->ComboBox2);
        m_yearsListed = true;
    }
    ui->ComboBox2->show();
    // Choosing "年份" neither filters the grid nor changes its selection; ComboBox2Change does that
    // once a year is picked.
    ui->Button2->setEnabled(true);
}

void TFormout::ComboBox2Change() {
    // The year is quoted before it goes into the filter text, which compares item_4 with the year
    // followed by "*", for example item_4='2021*'.
    SetDataSetFilter(m_dm.T_temp_out, QStringLiteral("item_4='") +
                                          QuoteSqlText(ui->ComboBox2->currentText()) +
                                          QStringLiteral("*'"));
    ui->Button2->setEnabled(true);
    ui->DBGrid1->selectAll();
    showSelectedCount();
}

void TFormout::showSelectedCount() {
    // Counts whole selected rows; connected to model resets too, because a reset also drops the
    // selection.
    ui->Label1->setText(QStringLiteral("选择了") +
                        QString::number(ui->DBGrid1->selectionModel()->selectedRows().size()) +
                        QStringLiteral("记录！"));
}

void TFormout::showRadioHint() {
    ui->RadioButton5->setToolTip(
        ui->RadioButton5->isChecked() ? QStringLiteral("再次选择全部项目请双击") : QString());
}

void TFormout::showFolder(const QString& path) {
    const QModelIndex folder = m_folders->index(path);
    // A path the folder model does not index leaves the tree where it was, but the folder and the
    // edit still take the path.
    if (folder.isValid()) {
        ui->DirectoryListBox1->setCurrentIndex(folder);
        ui->DirectoryListBox1->scrollTo(folder);
    }
    m_folder = path;
    ui->Edit1->setText(FolderText(path));
}

void TFormout::DriveComboBox1Change() {
    showFolder(ui->DriveComboBox1->currentText());
}

void TFormout::DirectoryListBox1Change() {
    const QModelIndex current = ui->DirectoryListBox1->currentIndex();
    if (current.isValid()) {
        // Also runs when showFolder moves the tree, in which case the model's form of the path
        // replaces the one given.
        m_folder = m_folders->filePath(current);
        ui->Edit1->setText(FolderText(m_folder));
    }
}

bool TFormout::replacePackage() {
    return AskReplacePackage(this);
}

std::vector<int> TFormout::chosenRows() {
    std::vector<int> rows;
    // Row numbers come in selection order, which is not necessarily ascending.
    for (const QModelIndex& index : ui->DBGrid1->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    return rows;
}

bool TFormout::chooseEveryRecord() {
    if (widgets::Dialogs::instance().message(this, widgets::Icon::Information, kTitle,
                                             QStringLiteral("请选择您要导出的项目，是否全部选择？"),
                                             widgets::Yes | widgets::No,
                                             widgets::Yes) != widgets::Yes) {
        return false;
    }
    selectEveryRow();
    return true;
}

void TFormout::busy(bool writing) {
    if (writing) {
        // Override cursors stack, so each true must be followed by one false.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void TFormout::Button2Click() {
    const QString folderText = PackageFolder(ui->Edit1->text());
    // A false return ends here without a message.
    if (!m_export.exportInto(folderText.toStdString(), *this)) {
        return;
    }
    // The grid selected the row its cursor moved to; nothing stays chosen after an export.
    ui->DBGrid1->clearSelection();
    // The package's full path: the folder with its trailing separator followed by the package
    // name.
    widgets::ShowWarning(QStringLiteral("你已打包成功!文件在") + folderText +
                         QString::fromLatin1(exchange::PackageExport::PackageName));
}

void TFormout::Button1Click() {
    // The filter is cleared before closing so the table is not left filtered for the rest of the
    // program.
    SetDataSetFilter(m_dm.T_temp_out, {});
    ui->Edit1->clear();
    // Accepted even when nothing was exported; finished then triggers FormClose.
    done(QDialog::Accepted);
}

void TFormout::reject() {
    Button1Click();
}

void TFormout::FormClose() {
    // Runs on every close, after a successful export as well as after an abandoned one.
    m_export.removeLeftovers();
    m_mainWindow.QueryRecordList();
    m_mainWindow.MarkIncompletePages();
    m_mainWindow.RenumberList();
    m_mainWindow.LockUntilComplete();
}
