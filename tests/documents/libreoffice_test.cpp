// Every document of the fixture records opens in LibreOffice (headless), and its text holds
// the record's values.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <filesystem>
#include <string>

#include "DocumentCatalog.h"
#include "DocumentFixture.h"
#include "ScratchFolder.h"
#include "WordExport.h"

using namespace documents;
namespace fs = std::filesystem;

namespace {

// The lines of a text as paragraphs show them, control characters other than TAB gone.
std::vector<std::string> shownLines(const std::string& text) {
    // Each "\r" and each "\n" starts a new line, so "a\r\nb" gives "a", "", "b" and an empty text
    // gives one empty line; an empty line is found in any text, because find("") returns 0.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        // Read as unsigned so that the bytes of multi-byte UTF-8 characters, all 0x80 or above,
        // pass the ">= 0x20" test and are kept.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            lines.emplace_back();
        } else if (c == '\t' || c >= 0x20) {
            lines.back() += text[i];
        }
    }
    return lines;
}

class LibreOfficeTest : public ::testing::TestWithParam<std::string> {};

TEST_P(LibreOfficeTest, OpensEachDocumentAndShowsTheValues) {
    // findExecutable searches the PATH and returns an empty string when no "soffice" is found
    // there, which stops the test before any data is set up.
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    ASSERT_FALSE(office.isEmpty()) << "LibreOffice is missing: run scripts/setup";

    testsupport::RecordFixture data;
    data.loadRecord(testsupport::kGoldenRecords / GetParam() / "record.txt");
    testsupport::ScratchFolder scratch;
    const ExportContext context(data.dm());
    // The family of the record's ITEM_CGLB chooses which document sets are filled, saved and
    // converted.
    const Family family = familyOf(context.field("ITEM_CGLB"));

    // One soffice run converts every .docx appended below, writing each as "<stem>.txt" into
    // scratch/text; the list is built before the loop so the paths can follow.
    QStringList arguments = {QStringLiteral("--headless"),
                             // A profile of its own, so that runs side by side do not share one.
                             QStringLiteral("-env:UserInstallation=file://") +
                                 QString::fromStdString((scratch.path() / "profile").string()),
                             QStringLiteral("--convert-to"),
                             QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"),
                             QString::fromStdString((scratch.path() / "text").string())};
    // Pairs each expected text file with the fills that fillsOf gives for the same table, so the
    // converted text is checked against the table's own texts.
    std::vector<std::pair<fs::path, std::vector<Fill>>> documents;
    for (const DocumentSet& set : documentSetsOf(family)) {
        // fillDocuments gives its documents in the order of the set, so filled.documents[i] is the
        // document of set[i].
        FilledSet filled = fillDocuments(data.dm(), set);
        for (size_t i = 0; i < set.size(); ++i) {
            const std::string name = fs::path(set[i].templateName).stem().string();
            const fs::path docx = scratch.path() / (name + ".docx");
            filled.documents[i].document.save(docx);
            arguments << QString::fromStdString(docx.string());
            documents.emplace_back(scratch.path() / "text" / (name + ".txt"),
                                   fillsOf(set[i], context).fills);
        }
    }

    QProcess convert;
    convert.setProcessChannelMode(QProcess::MergedChannels);
    convert.start(office, arguments);
    // The timeout is in milliseconds (three minutes); waitForFinished returns false if the process
    // is still running then.
    ASSERT_TRUE(convert.waitForFinished(180'000)) << "LibreOffice did not finish";
    // With the channels merged, readAll holds both standard output and standard error for the
    // failure message.
    ASSERT_EQ(convert.exitCode(), 0) << convert.readAll().toStdString();

    for (const auto& [textPath, fills] : documents) {
        ASSERT_TRUE(fs::exists(textPath)) << textPath << " was not converted:\n"
                                          << convert.readAll().toStdString();
        const std::string text = testsupport::readFile(textPath);
        for (const Fill& fill : fills) {
            // Each shown line of a fill must occur somewhere in the converted text; neither their
            // order nor their place is checked.
            for (const std::string& line : shownLines(fill.text)) {
                EXPECT_NE(text.find(line), std::string::npos)
                    << textPath.filename() << ": " << fill.bookmark << " \"" << line
                    << "\" is not in the text:\n"
                    << text;
            }
        }
    }
}

// One test per golden record folder, named after that folder.
INSTANTIATE_TEST_SUITE_P(Records, LibreOfficeTest,
                         ::testing::ValuesIn(testsupport::goldenRecords()),
                         testsupport::goldenRecordName);

}  // namespace
