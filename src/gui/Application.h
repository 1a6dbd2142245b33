// What the program as a whole keeps: its title (the caption of the error
// boxes), its command-line arguments, and the locale's text settings.
#pragma once

#include <string>
#include <vector>

class QLocale;
class QWidget;

namespace ozlo::gui {

struct TApplication {
    // Names the program as a whole; the caption of its error boxes.
    std::string Title;
    // The command-line arguments after the program's name, as 8-bit texts.
    std::vector<std::string> Params;

    // Takes the arguments (those Qt used for itself are already removed) and
    // fills the number and date settings from the user's locale.
    void Initialize(int argc, char** argv);
    // Runs the handlers of every event that is waiting, then returns.
    void ProcessMessages();
};

TApplication& Application();

// Fills the global format settings (FormatSettings()) from a locale: the
// thousands and decimal separators, the abbreviated month names and the
// separator between hours and minutes.
void LoadFormatSettings(const QLocale& locale);

// The look every window of the program shares: Tahoma 11 pixels high on the
// face colour of buttons.
void ApplyFormLook(QWidget& form);

}  // namespace ozlo::gui
