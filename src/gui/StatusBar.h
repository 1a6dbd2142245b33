// A status bar of text panels side by side; the last panel reaches to the
// bar's right edge.
#pragma once

#include <QWidget>

#include <vector>

class QLabel;

namespace ozlo::gui {

class TStatusBar : public QWidget {
    Q_OBJECT
public:
    // One panel per width (in pixels).
    TStatusBar(const std::vector<int>& widths, QWidget* parent = nullptr);

    int PanelCount() const { return static_cast<int>(panels_.size()); }
    QLabel* Panel(int index) const { return panels_[static_cast<size_t>(index)]; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlacePanels();
    std::vector<int> widths_;
    std::vector<QLabel*> panels_;
};

}  // namespace ozlo::gui
