#include "Extract.h"

namespace ozlo::gui {

TdlgExtract* dlgExtract = nullptr;

TdlgExtract::TdlgExtract(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgExtract"));
    setWindowTitle(QStringLiteral("Extracting files"));
    // Closing the dialog never ends the program; only the main window does.
    setAttribute(Qt::WA_QuitOnClose, false);
}

}  // namespace ozlo::gui
