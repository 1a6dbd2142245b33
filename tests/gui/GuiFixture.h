// The fixture that the window tests build on: scripted dialogs that know the
// main window, the default number settings and title at the start, and the
// windows and dialogs gone again at the end.
#pragma once

#include "Application.h"
#include "Extract.h"
#include "FormatText.h"
#include "Main.h"
#include "ScriptedDialogs.h"
#include "TarFixture.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace ozlo::test {

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialogs.MainWindow = [] { return static_cast<QWidget*>(gui::frmMain); };
        gui::SetDialogs(&dialogs);
        FormatSettings() = TFormatSettings{};
        gui::Application().Title = "Ozlo Tar Extractor";
    }

    void TearDown() override
    {
        delete gui::frmMain;  // and dlgExtract with it
        gui::frmMain = nullptr;
        gui::dlgExtract = nullptr;
        gui::SetDialogs(nullptr);
        gui::Application().Params.clear();
    }

    ScriptedDialogs dialogs;
    TempDir tmp;
};

}  // namespace ozlo::test
