// Lists an archive in the real main window, as the program does with an
// archive named on its command line, answers Yes to every question (the
// 10,000-entry question among them), waits until the window is drawn and
// ends. Prints the time and the number of rows. Used by bench/list_window.sh.
#include "AnsweringDialogs.h"
#include "Application.h"
#include "Main.h"
#include "Startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <cstdio>

using namespace ozlo::gui;
using ozlo::bench::TAnsweringDialogs;

int main(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ozlotar-bench-list ARCHIVE\n");
        return 2;
    }
    TAnsweringDialogs dialogs;
    SetDialogs(&dialogs);
    const auto frmMain = StartProgram(ArgumentsOf(argc, argv), FormatSettingsOf(QLocale::system()));
    frmMain->show();  // lists the archive
    const qint64 listed = clock.elapsed();
    app.processEvents();
    frmMain->repaint();  // draws the first screen of rows
    const qint64 drawn = clock.elapsed();
    std::printf("rows %d, boxes %d, listed %.3f s, drawn %.3f s, table storage %.1f MB, status \"%s\"\n",
                frmMain->StringGrid->RowCount() - 1, dialogs.boxes, listed / 1000.0, drawn / 1000.0,
                frmMain->StringGrid->Rows().MemoryUsed() / 1048576.0, frmMain->StatusText(1).c_str());
    return 0;
}
