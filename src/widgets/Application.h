#pragma once

#include <QApplication>
#include <QFont>
#include <QStringList>
#include <QTranslator>

// The application object. Its notify() is the default error handler: an exception that
// escapes an event handler is shown in a message box titled with the application title, and
// the program goes on. It draws every window in windowFont() and in Chinese, whatever the
// machine's fonts and locale.
class VelmoraApplication : public QApplication {
public:
    VelmoraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QTranslator m_qtTexts;
};

namespace widgets {

// The faces the windows are drawn in, best first: families of the fonts that scripts/setup
// installs, and only those.
const QStringList& windowFaces();
// The windows' font: 9 pt in those of windowFaces() that are installed, named exactly, so that
// the machine's own font preferences never pick another face.
QFont windowFont();

}  // namespace widgets
