#include "Application.h"

#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <exception>

#include "Product.h"
#include "SilentAbort.h"
#include "Warnings.h"

VelmoraApplication::VelmoraApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(product::name());
    setFont(widgets::windowFont());
    // Qt's own widgets in Chinese whatever the machine's locale: the calendars of the date
    // pickers, the numbers, and the texts of message boxes and file dialogs.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    if (m_qtTexts.load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(&m_qtTexts);
    }
}

bool VelmoraApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const SilentAbort&) {
        // The action was cancelled after its message was shown.
    } catch (const std::exception& e) {
        widgets::showException(QString::fromUtf8(e.what()));
    } catch (...) {
        widgets::showException(QStringLiteral("未知错误"));
    }
    return false;
}

namespace widgets {

const QStringList& windowFaces() {
    // The Hei face draws every character of the windows at their size, the underscore of a
    // field name or a path included, which the Song face sets below its line at 11 and 12
    // pixels (9 pt on a 96 dpi screen), where labels, list rows and tree rows cut it off.
    static const QStringList faces = {QStringLiteral("WenQuanYi Micro Hei"),
                                      QStringLiteral("AR PL UMing CN")};
    return faces;
}

QFont windowFont() {
    const QStringList installed = QFontDatabase::families();
    QStringList faces;
    for (const QString& face : windowFaces()) {
        if (installed.contains(face)) {
            faces << face;
        }
    }
    QFont font;
    if (!faces.isEmpty()) {
        font.setFamilies(faces);
    }
    font.setPointSize(9);
    return font;
}

}  // namespace widgets
