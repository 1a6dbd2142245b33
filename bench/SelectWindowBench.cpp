// Lists an archive in the real main window (every question answered Yes),
// then sorts by each column with a click on its title and types a text into
// the find box one key at a time, each step timed until the window is drawn
// again. Prints the times, the table's storage and the peak memory after the
// listing and at the end. Used by bench/select_window.sh.
#include "AnsweringDialogs.h"
#include "Application.h"
#include "Main.h"
#include "Startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>

#include <cstdio>
#include <fstream>
#include <string>

using namespace ozlo::gui;
using ozlo::bench::TAnsweringDialogs;

namespace {

// The peak resident memory so far, in MB (Linux).
double PeakMegabytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

template <typename Step>
double Timed(QApplication& app, TfrmMain& w, Step step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    app.processEvents();
    w.repaint();
    return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: ozlotar-bench-select ARCHIVE FIND-TEXT\n");
        return 2;
    }
    TAnsweringDialogs dialogs;
    SetDialogs(&dialogs);
    const auto w = StartProgram({argv[1]}, FormatSettingsOf(QLocale::system()));
    w->show();
    app.processEvents();
    w->repaint();
    const double listedPeak = PeakMegabytes();
    std::printf("rows %d, table storage %.1f MB, peak after the listing %.1f MB\n", w->StringGrid->RowCount() - 1,
                w->StringGrid->Rows().MemoryUsed() / 1048576.0, listedPeak);

    QHeaderView* titles = w->StringGrid->horizontalHeader();
    const char* names[] = {"name", "size", "date"};
    for (int col : {0, 1, 2}) {
        for (const char* click : {"ascending", "descending", "archive order"})
            std::printf("sort by %s, %s: %.0f ms\n", names[col], click,
                        Timed(app, *w, [&] { emit titles->sectionClicked(col); }));
    }
    {
        // The filter alone, without the view's reset and drawing.
        ozlo::app::TEntryOrder order;
        QElapsedTimer clock;
        clock.start();
        order.SetFilter(argv[2], w->StringGrid->Rows());
        std::printf("filter alone over every name: %.0f ms\n", clock.nsecsElapsed() / 1e6);
        clock.restart();
        order.SetFilter("", w->StringGrid->Rows());
        order.SetFilter("f", w->StringGrid->Rows());
        std::printf("filter alone, \"f\": %.0f ms\n", clock.nsecsElapsed() / 1e6);
    }
    w->Find1->trigger();
    const std::string text = argv[2];
    for (size_t i = 1; i <= text.size(); ++i) {
        const double ms = Timed(app, *w, [&] { w->FindEdit->setText(QString::fromStdString(text.substr(0, i))); });
        std::printf("find \"%s\": %.0f ms, %s\n", text.substr(0, i).c_str(), ms, w->StatusText(1).c_str());
    }
    for (size_t i = text.size(); i-- > 0;) {
        const double ms = Timed(app, *w, [&] { w->FindEdit->setText(QString::fromStdString(text.substr(0, i))); });
        std::printf("find \"%s\" (erasing): %.0f ms\n", text.substr(0, i).c_str(), ms);
    }
    emit titles->sectionClicked(0);  // sorted and filtered at once
    w->FindEdit->setText(QString::fromStdString(text.substr(0, 1)));
    app.processEvents();
    const double endPeak = PeakMegabytes();
    std::printf("peak at the end %.1f MB (%+.1f %% over the listing's)\n", endPeak,
                (endPeak / listedPeak - 1) * 100);
    return 0;
}
