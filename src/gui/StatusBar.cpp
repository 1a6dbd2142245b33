/*
 * Lays out one sunken plain-text label per given width, left to right with a two-pixel gap, and
 * lays them all out again on every resize.
 */
#include "StatusBar.h"

#include <QLabel>

#include <algorithm>

namespace ozlo::gui {

TStatusBar::TStatusBar(const std::vector<int>& widths, QWidget* parent) : QWidget(parent), widths_(widths)
{
    for (size_t i = 0; i < widths_.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setIndent(2);
        panel->setTextFormat(Qt::PlainText);
        panels_.push_back(panel);
    }
    PlacePanels();
}

void TStatusBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlacePanels();
}

void TStatusBar::PlacePanels()
{
    constexpr int kGap = 2;
    int x = 0;
    for (size_t i = 0; i < panels_.size(); ++i) {
        const bool last = i + 1 == panels_.size();
        // The last panel stretches to the bar's right edge but never shrinks below its own width.
        // With widths {100, 80} on a 300-pixel bar, it starts at x=102 and is max(80, 198) = 198
        // wide.
        const int w = last ? std::max(widths_[i], width() - x) : widths_[i];
        panels_[i]->setGeometry(x, kGap, w, std::max(0, height() - kGap));
        x += w + kGap;
    }
}

}  // namespace ozlo::gui
