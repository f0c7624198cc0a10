#pragma once

#include <QStringList>
#include <string>
#include <vector>

// The exchange data sets in package order: the main table, co-completing units, completing
// persons, evaluation committee, patents, the registering unit and its discipline leaders.
// The export and the import name the package's files after them (NAME.TXT).
inline const QStringList ExchangeTables{QStringLiteral("HVEL"),  QStringLiteral("CGWCDW"),
                                        QStringLiteral("CGWCR"), QStringLiteral("JDWYHMD"),
                                        QStringLiteral("ZLQK"),  QStringLiteral("unit"),
                                        QStringLiteral("expert")};

// The file name of exchange data set table (an index into ExchangeTables) in a package, as the
// export writes it: "HVEL.TXT", ..., "UNIT.TXT", "EXPERT.TXT".
inline std::string PackageFileName(int table) {
    return (ExchangeTables.at(table).toUpper() + QStringLiteral(".TXT")).toStdString();
}

// The file names of every exchange data set, in package order.
inline std::vector<std::string> PackageFileNames() {
    std::vector<std::string> names;
    names.reserve(ExchangeTables.size());
    for (int table = 0; table < ExchangeTables.size(); ++table) {
        names.push_back(PackageFileName(table));
    }
    return names;
}
