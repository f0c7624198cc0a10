#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <string>
#include <vector>

#include "DataModuleFixture.h"
#include "ui_Unitpage4a.h"

// Records and inputs of the entry pages, shared by their own tests and the shell's tests of the
// main window that opens them.
namespace testsupport {

// A complete overview of applied technology, registered 2004.03.10, with stale values of the
// other types' fields, which its save empties.
inline const Row kApplied = {{"ITEM_3", "水稻育种"},
                             {"ITEM_120", "GL-1"},
                             {"ITEM_128", "省农业厅"},
                             {"ITEM_121", "2004-03-10"},
                             {"ITEM_8", "2003.05   至2004.02"},
                             {"ITEM_1", "1"},
                             {"ITEM_14", "水稻;育种"},
                             {"ITEM_2", "3"},
                             {"ITEM_201", "2"},
                             {"ITEM_15", "11011"},
                             {"ITEM_12", "A1"},
                             {"ITEM_125", "03;"},
                             {"ITEM_13", "公告"},
                             {"ITEM_13_1", "说明"},
                             {"ITEM_123", "A"},
                             {"ITEM_16", "1"},
                             {"ITEM_33", "2"},
                             {"ITEM_124_1", "05;"},
                             {"ITEM_125_1", "1"},
                             {"ITEM_210", "9"},
                             {"ITEM_200", "12;"}};

// A record with patents, in use after a stop, for lack of loans.
inline const Row kPatented = {
    {"ITEM_3", "节水灌溉"}, {"ITEM_51", "1"},      {"ITEM_51_2", "2"},       {"ITEM_51_3", "1"},
    {"ITEM_32", "2"},       {"ITEM_32_1", "1;"},   {"ITEM_160", "12"},       {"ITEM_161", "1;3;"},
    {"ITEM_45", "3"},       {"ITEM_150", "12.5"},  {"ITEM_162", "4"},        {"ITEM_151_1", "100"},
    {"ITEM_152_1", "20"},   {"ITEM_153", "5"},     {"ITEM_154", "6"},        {"ITEM_46", "02"},
    {"ITEM_47", "03"},      {"ITEM_52", "旧软件"}, {"ITEM_53", "2003SR0001"}};

inline Row patent(const char* key, const char* number, const char* status) {
    return {{"ITEM_4", key},       {"ITEM_DQDM", "."},
            {"PATENT_NO", number}, {"PATENT_NAM", std::string("专利") + number},
            {"PATENT_ST", status}, {"PATENT_TY", "1"}};
}

// Of record 2004000001 two applied for and one granted; one more of another record.
inline const std::vector<Row> kPatents = {
    patent("2004000001", "ZL1", "1"), patent("2004000001", "ZL2", "2"),
    patent("2004000002", "ZL9", "1"), patent("2004000001", "ZL3", "1")};

// An enterprise as the record's first completing unit.
inline const Row kUnit = {{"ITEM_9", "华南农业研究所"},
                          {"ITEM_420", "12345678-9"},
                          {"ITEM_37", "广州市五山路1号"},
                          {"ITEM_38", "510640"},
                          {"ITEM_39", "020-85280000"},
                          {"ITEM_40", "020-85280001"},
                          {"ITEM_60", "www.hnny.cn"},
                          {"ITEM_62", "3"},
                          {"ITEM_41_3", "05"},
                          {"ITEM_163", "1"},
                          {"ITEM_64", "44"},
                          {"ITEM_63", "301"},
                          {"ITEM_41", "李明"},
                          {"ITEM_41_2", "13800000000"},
                          {"ITEM_61", "li@hnny.cn"}};

// The reporting unit: a research institute in Beijing without a ministry.
inline const Row kProfile = {{"ITEM_9", "农业科学院"},
                             {"ITEM_420", "87654321-0"},
                             {"ITEM_37", "O'Brien路12号"},
                             {"ITEM_38", "100081"},
                             {"ITEM_39", "010-62180000"},
                             {"ITEM_40", ""},
                             {"ITEM_60", ""},
                             {"ITEM_62", "1"},
                             {"ITEM_41_3", ""},
                             {"ITEM_163", "0"},
                             {"ITEM_64", "11"},
                             {"ITEM_63", ""},
                             {"ITEM_41", "王芳"},
                             {"ITEM_41_2", "010-62180001"},
                             {"ITEM_61", "wang@caas.cn"}};

// dwqk names its columns in lower case.
inline Row lowerCase(const Row& row) {
    Row lower;
    for (const auto& [field, value] : row) {
        std::string name = field;
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        lower[name] = value;
    }
    return lower;
}

// A registering unit row as its page stores it, every required field filled.
inline Row storedUnit(Row more = {}) {
    Row row{{"unitcode", "9990001000"},   {"unitlevel", "1"},         {"item_9", "某研究院"},
            {"item_420", "12345678-9"},   {"item_37", "某市某路1号"}, {"item_38", "100000"},
            {"item_39", "010-1234567"},   {"item_40", "010-7654321"}, {"item_41", "科技处"},
            {"item_41_2", "010-1111111"}, {"item_62", "1"},           {"item_64", "11"},
            {"unitintrod", "简介"}};
    for (auto& [field, value] : more) {
        row[field] = value;
    }
    return row;
}

// Fills every required field of the registering unit's page.
inline void fillUnitRequired(Ui::TFpage4a* p) {
    p->edt_9->setText(QStringLiteral("  某研究院  "));
    p->edt_420->setText(QStringLiteral("12345678-9"));
    p->Edt_37->setText(QStringLiteral("某市某路1号"));
    p->Edt_38->setText(QStringLiteral("100000"));
    p->Edt_39->setText(QStringLiteral("010-1234567"));
    p->Edt_40->setText(QStringLiteral("010-7654321"));
    p->Edt_41->setText(QStringLiteral("科技处"));
    p->Edt_41_2->setText(QStringLiteral("010-1111111"));
    p->Memo3->setPlainText(QStringLiteral("简介"));
}

// Selects the first item of combo that starts with startsWith.
inline void selectItem(QComboBox* combo, const QString& startsWith) {
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(startsWith)) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    FAIL() << "no item " << startsWith.toStdString();
}

}  // namespace testsupport
