// Dialogs for the tests: every box and dialog is recorded, and answered
// from a script instead of waiting for a click.
#pragma once

#include "Dialogs.h"

#include <QWidget>
#include <QWindow>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ozlo::test {

class ScriptedDialogs : public gui::TDialogs {
public:
    struct Box {
        gui::TMessageBox box;
        bool mainOnScreen = false;  // whether the main window was on screen then
    };
    std::vector<Box> boxes;
    // Answers to boxes, in order; a box with no scripted answer gets its
    // first button (OK, Yes, ...).
    std::deque<gui::TModalResult> answers;
    // Runs while a box is up, as a user could act at that moment.
    std::function<void(const gui::TMessageBox&)> whileShown;

    std::vector<gui::TOpenDialog> openDialogs;        // the settings each open dialog had
    std::deque<std::optional<std::string>> openAnswers;  // a path, or nullopt for Cancel
    std::vector<std::string> folderDialogs;           // where each folder dialog started
    std::deque<std::optional<std::string>> folderAnswers;

    gui::TModalResult MessageBox(QWidget*, const gui::TMessageBox& box) override
    {
        Box shown{box, false};
        if (QWidget* main = MainWindow(); main != nullptr && main->windowHandle() != nullptr)
            shown.mainOnScreen = main->windowHandle()->isVisible();
        boxes.push_back(shown);
        if (whileShown)
            whileShown(box);
        if (!answers.empty()) {
            const gui::TModalResult r = answers.front();
            answers.pop_front();
            return r;
        }
        if (box.Buttons & gui::mbOK)
            return gui::TModalResult::mrOk;
        if (box.Buttons & gui::mbYes)
            return gui::TModalResult::mrYes;
        return gui::TModalResult::mrCancel;
    }

    bool OpenFile(QWidget*, gui::TOpenDialog& dialog) override
    {
        openDialogs.push_back(dialog);
        if (openAnswers.empty() || !openAnswers.front()) {
            if (!openAnswers.empty())
                openAnswers.pop_front();
            return false;
        }
        dialog.FileName = *openAnswers.front();
        openAnswers.pop_front();
        return true;
    }

    bool SelectDirectory(QWidget*, std::string& directory) override
    {
        folderDialogs.push_back(directory);
        if (folderAnswers.empty() || !folderAnswers.front()) {
            if (!folderAnswers.empty())
                folderAnswers.pop_front();
            return false;
        }
        directory = *folderAnswers.front();
        folderAnswers.pop_front();
        return true;
    }

    // Every file the window asked the desktop to open, and what it found there.
    bool OpenDocument(const std::string& path) override
    {
        openedDocuments.push_back(path);
        return openDocumentAnswer;
    }
    std::vector<std::string> openedDocuments;
    bool openDocumentAnswer = true;

    std::function<QWidget*()> MainWindow = [] { return nullptr; };
};

}  // namespace ozlo::test
