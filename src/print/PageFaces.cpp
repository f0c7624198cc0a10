#include "PageFaces.h"

#include <algorithm>

namespace print {

const std::vector<std::pair<QString, QStringList>>& pageFaceOrder() {
    // A Song face for 宋体 and a Kai face for 楷体_GB2312; the Hei face stands in for 黑体 and
    // supplies what the others lack.
    static const std::vector<std::pair<QString, QStringList>> order = {
        {QStringLiteral("宋体"),
         {QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Micro Hei")}},
        {QStringLiteral("黑体"),
         {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("AR PL UMing CN")}},
        {QStringLiteral("楷体_GB2312"),
         {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UMing CN"),
          QStringLiteral("WenQuanYi Micro Hei")}},
    };
    return order;
}

QStringList pageFaces(const QString& formFont, const QStringList& installed) {
    const auto& order = pageFaceOrder();
    const auto entry = std::find_if(order.begin(), order.end(),
                                    [&](const auto& face) { return face.first == formFont; });
    QStringList faces;
    if (entry != order.end()) {
        for (const QString& face : entry->second) {
            if (installed.contains(face)) {
                faces << face;
            }
        }
    }
    return faces;
}

}  // namespace print
