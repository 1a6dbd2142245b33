// Dialogs for the benchmark programs: Yes (or OK) to every box, counted;
// Cancel to the open dialog; the given folder to the folder dialog, or
// Cancel when no folder was given.
#pragma once

#include "Dialogs.h"

#include <optional>
#include <string>
#include <utility>

namespace ozlo::bench {

class TAnsweringDialogs : public gui::TDialogs {
public:
    TAnsweringDialogs() = default;
    explicit TAnsweringDialogs(std::string folder) : folder_(std::move(folder)) {}
    int boxes = 0;
    gui::TModalResult MessageBox(QWidget*, const gui::TMessageBox& box) override
    {
        ++boxes;
        if (box.Buttons & gui::mbYes)
            return gui::TModalResult::mrYes;
        return gui::TModalResult::mrOk;
    }
    bool OpenFile(QWidget*, gui::TOpenDialog&) override { return false; }
    bool OpenDocument(const std::string&) override { return false; }
    bool SelectDirectory(QWidget*, std::string& directory) override
    {
        if (!folder_)
            return false;
        directory = *folder_;
        return true;
    }

private:
    std::optional<std::string> folder_;
};

}  // namespace ozlo::bench
