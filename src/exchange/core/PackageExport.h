#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ExportRows.h"
#include "ReplaceQuestion.h"

class TDM;

// The export of chosen records into a package: the records (T_temp_out) with their child rows,
// the registering unit and its discipline leaders are written as exchange text files into a
// folder and packed there into one package.
namespace exchange {

// What an export asks the user and shows while it runs; the export dialog implements it.
class ExportQuestions : public ReplaceQuestion {
public:
    // The positions (0-based, in the dataset's current order) of the chosen records.
    virtual std::vector<int> chosenRows() = 0;
    // No record is chosen: true when the user chose every record instead.
    virtual bool chooseEveryRecord() = 0;
    // The files are written and packed between busy(true) and busy(false).
    virtual void busy(bool writing) = 0;

protected:
    ~ExportQuestions() = default;
};

class PackageExport {
public:
    // The package's name, exactly as written.
    static const char* const PackageName;

    explicit PackageExport(TDM& dm);

    // A new opening of the export window: no export has been made yet. The export marks (a
    // record's ITEM_SJDC "1") of earlier openings are returned to "0" by this opening's first
    // export, in the unit that marks the records it exported, so that the marks tell exactly
    // the records exported since the opening; until then nothing is written.
    void reset();
    // Exports the chosen records into folder (with its trailing separator): asks whether an
    // existing package is to be replaced and, with no record chosen, whether every record is;
    // false when either answer is no and nothing was written. Then writes the files and packs
    // them, the record table's rows and cursor untouched. Only once the package stands, synced to
    // the disk with its folder, are the records' export marks set, the package it replaces
    // removed and the text files with it; a failure throws (ExchangeIoError, ArchiverError, a
    // store error) and leaves any old package as it was. Once packing was tried the record
    // table's filter is cleared.
    bool exportInto(const std::filesystem::path& folder, ExportQuestions& questions);
    // Removes the files of the records and their child rows that the last export left in its
    // folder (after a failure), and forgets that folder.
    void removeLeftovers();

private:
    // Writes the main file of the records at rows (ascending positions in the record table);
    // returns the keys of the records written, in order.
    std::vector<RecordKey> writeMainFile(const std::filesystem::path& path,
                                         const std::vector<int>& rows);
    void writeUnitFile(const std::filesystem::path& path);
    void writeExpertFile(const std::filesystem::path& path);
    void markExported(const std::vector<int>& rows);

    TDM& m_dm;
    // Whether the export marks of earlier openings have been returned to "0".
    bool m_marksCleared = false;
    // The folder of the last export, where leftovers are removed; empty when none was made.
    std::filesystem::path m_folder;
};

}  // namespace exchange
