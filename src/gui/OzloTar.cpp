// The program: start-up and the message loop.
#include "Application.h"
#include "Main.h"
#include "Startup.h"

#include <QApplication>
#include <QLocale>

#include <cstdio>
#include <cstdlib>

using namespace ozlo::gui;

namespace {

// Without a display Qt aborts with a message about plugins; say what to do.
bool HaveDisplay()
{
#if defined(__linux__) || defined(__FreeBSD__)
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
#else
    return true;
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    bool platformArgument = false;
    for (int i = 1; i < argc; ++i)
        platformArgument = platformArgument || std::string_view(argv[i]) == "-platform";
    if (!HaveDisplay() && !platformArgument) {
        std::fprintf(stderr,
                     "ozlotar: there is no display to show the window on; run it under a virtual one: "
                     "xvfb-run -a %s [ARCHIVE]\n",
                     argv[0]);
        return 1;
    }

    QApplication app(argc, argv);  // takes Qt's own arguments out of argv
    QGuiApplication::setDesktopFileName(QStringLiteral("ozlotar"));
    // Closing the main window ends the program.
    const std::unique_ptr<TfrmMain> frmMain = StartProgram(ArgumentsOf(argc, argv), FormatSettingsOf(QLocale::system()));

    // Showing the main window lists the archive named on the command line
    // before the window is drawn.
    frmMain->show();
    if (!frmMain->isVisible())
        return 0;
    return app.exec();
}
