// The extraction dialog. For now an empty dialog of the right name and
// caption; the extraction run fills it.
#pragma once

#include <QDialog>

namespace ozlo::gui {

class TdlgExtract : public QDialog {
    Q_OBJECT
public:
    explicit TdlgExtract(QWidget* parent = nullptr);
};

// The extraction dialog, created hidden at start-up after the main window.
extern TdlgExtract* dlgExtract;

}  // namespace ozlo::gui
