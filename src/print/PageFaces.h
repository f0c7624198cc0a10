#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace print {

// The fonts the page layouts name ("宋体", "黑体", "楷体_GB2312") and, for each, the faces
// that stand in for it, best first: families of the fonts that scripts/setup installs, and only
// those, so that a page prints alike on every machine whatever else the machine has.
const std::vector<std::pair<QString, QStringList>>& pageFaceOrder();

// The stand-ins of formFont that installed holds, in their order: the face the text is set in,
// then those that supply a character it lacks. Empty for a font no layout names or when none of
// its stand-ins is installed.
QStringList pageFaces(const QString& formFont, const QStringList& installed);

}  // namespace print
