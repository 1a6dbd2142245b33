// The fixture that the window tests build on: scripted dialogs that know the
// main window, the program's start with the default number settings, and the
// windows and dialogs gone again at the end.
#pragma once

#include "Application.h"
#include "Extract.h"
#include "text/FormatText.h"
#include "Main.h"
#include "ScriptedDialogs.h"
#include "Startup.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QWidget>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace ozlo::test {

// A parameterised test's name made from a case's label: letters and digits
// kept, everything else an underscore.
inline std::string CaseName(const std::string& label)
{
    std::string name = label;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialogs.MainWindow = [this] { return static_cast<QWidget*>(frmMain.get()); };
        gui::SetDialogs(&dialogs);
        gui::Application().Title = "Ozlo Tar Extractor";
        // Every test starts as a first run of the program: nothing remembered
        // (the tests' own settings folder, see GuiTestMain).
        QSettings(QStringLiteral("Ozlo"), QStringLiteral("Ozlo Tar Extractor")).clear();
    }

    void TearDown() override
    {
        frmMain.reset();  // and its extraction dialog with it
        gui::SetDialogs(nullptr);
        gui::Application().Params.clear();
    }

    // The program's start with these arguments, English settings and the
    // main window shown (which lists the first argument).
    gui::TfrmMain& StartProgram(const std::vector<std::string>& params)
    {
        frmMain = gui::StartProgram(params, TFormatSettings{});
        BeforeShow(*frmMain);
        frmMain->show();
        return *frmMain;
    }
    // Runs between the window's making and its showing.
    virtual void BeforeShow(gui::TfrmMain&) {}

    gui::TdlgExtract* dlgExtract() const { return frmMain->dlgExtract; }

    ScriptedDialogs dialogs;
    TempDir tmp;
    std::unique_ptr<gui::TfrmMain> frmMain;
};

}  // namespace ozlo::test
