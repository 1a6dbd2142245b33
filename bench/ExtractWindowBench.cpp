// Extracts an archive through the real windows, offscreen: the archive is
// listed as the program lists one named on its command line, then the Extract
// command runs with FOLDER as the chosen folder and OK to every question.
// Prints the times of the listing and of the Extract command. Used by
// bench/extract_window.sh.
#include "AnsweringDialogs.h"
#include "Application.h"
#include "Main.h"
#include "Startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QPushButton>

#include <cstdio>
#include <string>

using namespace ozlo::gui;
using ozlo::bench::TAnsweringDialogs;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: ozlotar-bench-extract ARCHIVE FOLDER\n");
        return 2;
    }
    TAnsweringDialogs dialogs(argv[2]);
    SetDialogs(&dialogs);
    // The archive as the only argument.
    const auto frmMain = StartProgram(ArgumentsOf(2, argv), FormatSettingsOf(QLocale::system()));

    QElapsedTimer clock;
    clock.start();
    frmMain->show();  // lists the archive
    app.processEvents();
    const qint64 listed = clock.nsecsElapsed();
    frmMain->Button2->click();  // Extract...
    const qint64 extracted = clock.nsecsElapsed() - listed;
    const std::string status = frmMain->StatusText(1);
    std::printf("listed %.3f s, extracted %.3f s, boxes %d, status \"%s\"\n", listed / 1e9, extracted / 1e9,
                dialogs.boxes, status.c_str());
    return status == "Done" ? 0 : 1;
}
