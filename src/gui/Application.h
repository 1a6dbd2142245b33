// What the program as a whole keeps: its title (the caption of the error
// boxes), its command-line arguments, and the locale's text settings.
#pragma once

#include "text/FormatText.h"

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

    // Runs the handlers of every event that is waiting, then returns.
    void ProcessMessages();
};

TApplication& Application();

// The arguments after the program's name (those Qt used for itself are
// already removed), as 8-bit texts.
std::vector<std::string> ArgumentsOf(int argc, char** argv);

// The number and date settings of a locale: the thousands and decimal
// separators, the abbreviated month names and the separator between hours
// and minutes.
TFormatSettings FormatSettingsOf(const QLocale& locale);

// The look every window of the program shares: Tahoma 11 pixels high on the
// face colour of buttons.
void ApplyFormLook(QWidget& form);

}  // namespace ozlo::gui
