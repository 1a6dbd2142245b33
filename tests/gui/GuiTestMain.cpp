// GoogleTest for the windows: one QApplication for every test, on Qt's
// offscreen platform unless another one is asked for. The offscreen screen
// is 1920 x 1080 at scale 1, or what OZLO_TEST_SCREEN says
// ("WIDTHxHEIGHT@SCALE", in device pixels), so the windows keep their first
// size.
//
// With --print-first-place the program instead starts as ozlotar does and
// prints the screen's available area, the main window's frame and its size
// (for the test of the first window's place on other screens).
#include "text/FormatText.h"
#include "Startup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// Writes the offscreen platform's screen description to a file; its name.
std::string WriteScreenConfig()
{
    int width = 1920, height = 1080, scale = 1;
    if (const char* screen = std::getenv("OZLO_TEST_SCREEN"))
        std::sscanf(screen, "%dx%d@%d", &width, &height, &scale);
    const std::string path = "/tmp/ozlo-gui-screen-" + std::to_string(::getpid()) + ".json";
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
        std::fprintf(f,
                     "{\"screens\": [{\"name\": \"Test\", \"x\": 0, \"y\": 0, \"width\": %d, \"height\": %d,"
                     " \"logicalDpi\": %d, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n",
                     width, height, 96 * scale);
        std::fclose(f);
    }
    return path;
}

int PrintFirstPlace()
{
    const auto frmMain = ozlo::gui::StartProgram({}, ozlo::TFormatSettings{});
    frmMain->show();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = frmMain->frameGeometry();
    std::printf("%d %d %d %d  %d %d %d %d  %d %d\n", area.x(), area.y(), area.width(), area.height(), frame.x(),
                frame.y(), frame.width(), frame.height(), frmMain->width(), frmMain->height());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::string config;
    if (platform == nullptr || std::string(platform) == "offscreen") {
        config = WriteScreenConfig();
        ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
    }
    int status;
    {
        QApplication app(argc, argv);
        // What the window remembers goes to a folder of the tests' own.
        QStandardPaths::setTestModeEnabled(true);
        if (argc == 2 && std::string(argv[1]) == "--print-first-place") {
            status = PrintFirstPlace();
        } else {
            ::testing::InitGoogleTest(&argc, argv);
            status = RUN_ALL_TESTS();
        }
    }
    if (!config.empty())
        std::remove(config.c_str());
    return status;
}
