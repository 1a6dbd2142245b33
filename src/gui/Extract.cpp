/*
 * Builds the extraction dialog's fixed-size layout and acts as the view that TExtractDialogLogic
 * drives. The layout has two group boxes, two progress bars, name and size labels and a Cancel
 * button. The public calls forward to the logic's run. SetArchive comes before ExtractAll: it
 * hands the archive to the run and routes the archive's progress callback through ArchiveProgress
 * back into the run. During a run the logic calls ShowStarting, then ShowProgress with a mask of
 * changed fields and KeepResponsive, and asks its questions through the message-box methods.
 * Cancel, Escape and the close button all end in Button1Click, which asks the logic to stop.
 */
#include "Extract.h"

#include "Application.h"
#include "Guard.h"

#include <algorithm>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace ozlo::gui {

namespace {

// Converts text in the local 8-bit encoding; the explicit length carries every byte of the string,
// not only those before a zero byte.
QString FromLocal(const std::string& text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// Brings a window to the front. The offscreen platform (tests, benchmarks)
// has no stacking order and would only complain.
void BringToFront(QWidget* window)
{
    // Asked once per process and kept in a static, since the platform cannot change while the
    // program runs.
    static const bool stacking = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (stacking)
        window->raise();
}

// Places a caption at its top-left point and sizes it to its text, so its width follows whatever
// font is in use.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

// Every bar gets one width and height and starts at 0 in a 0 to 100 range with no percentage text.
// ShowStarting later widens the archive bar to 0 to 1000, while the file bar keeps 0 to 100.
QProgressBar* MakeBar(QWidget* parent, const char* name, int left, int top)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setGeometry(left, top, 377, 16);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

}  // namespace

// The hints leave the title bar with only a close button; setFixedSize below makes the size fixed
// on every platform.
TdlgExtract::TdlgExtract(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("dlgExtract"));
    setWindowTitle(QStringLiteral("Extracting files"));
    // Closing the dialog never ends the program; only the main window does.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Modeless, so the main window stays usable while the run pumps events through KeepResponsive.
    setModal(false);
    setFixedSize(428, 268);
    ApplyFormLook(*this);

    GroupBox1 = new QGroupBox(QStringLiteral(" Progress "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 412, 81);
    lblFileOf = MakeLabel(GroupBox1, "lblFileOf", QStringLiteral("Progress"), 16, 24);
    ProgressBar = MakeBar(GroupBox1, "ProgressBar", 16, 50);

    GroupBox2 = new QGroupBox(QStringLiteral(" File Info "), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(8, 95, 412, 138);
    Label1 = MakeLabel(GroupBox2, "Label1", QStringLiteral("File Name:"), 16, 24);
    lblFile = new QLabel(GroupBox2);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->setGeometry(16, 43, 377, 23);
    lblFile->setWordWrap(true);
    lblFile->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2 = MakeLabel(GroupBox2, "Label2", QStringLiteral("File Size:"), 16, 72);
    lblSize = new QLabel(GroupBox2);
    lblSize->setObjectName(QStringLiteral("lblSize"));
    // Where Tahoma is missing a wider font stands in: keep a gap after the
    // caption whatever its width.
    const int sizeLeft = std::max(64, Label2->x() + Label2->sizeHint().width() + 4);
    // Example: a caption at x 16 that is 50 pixels wide gives max(64, 70) = 70, so the size text
    // starts 4 pixels after the caption.
    lblSize->setGeometry(sizeLeft, 72, 84, 13);
    FileProgress = MakeBar(GroupBox2, "FileProgress", 16, 105);

    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(176, 239, 75, 25);
    Button1->setAutoDefault(false);
    // The button's result (Cancel) is set by Button1Click through the run's
    // stop request, before the dialog closes.
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    // Called only after every control exists, since the table it walks reads each widget pointer.
    DescribeForScreenReaders();

    // Tab order: the two group boxes (which take no focus), then the button.
    setTabOrder(GroupBox1, GroupBox2);
    setTabOrder(GroupBox2, Button1);
}

void TdlgExtract::DescribeForScreenReaders()
{
    const struct {
        QWidget* widget;
        const char* name;
        const char* description;
    } parts[] = {
        {lblFileOf, "Position", "How far the extraction has come in the archive"},
        {ProgressBar, "Archive progress", "The part of the archive extracted so far"},
        {lblFile, "File name", "The entry being extracted"},
        {lblSize, "File size", "The size of the entry being extracted"},
        {FileProgress, "File progress", "The part of the entry written so far"},
        {Button1, "Cancel", "Stop extracting; the files written so far stay"},
    };
    for (const auto& p : parts) {
        p.widget->setAccessibleName(QString::fromLatin1(p.name));
        p.widget->setAccessibleDescription(QString::fromLatin1(p.description));
    }
}

// Archive is only borrowed. A null archive is still passed to the run but gets no handler. The
// handler captures this dialog, so each progress report of the archive lands in this dialog's run.
void TdlgExtract::SetArchive(TTarArchive* archive)
{
    Archive = archive;
    logic_.Run().SetArchive(archive);
    if (archive != nullptr)
        archive->SetProgressHandler([this](TTarArchive& sender) { ArchiveProgress(sender); });
}

void TdlgExtract::ExtractAll(const std::string& DestPrefix)
{
    logic_.Run().ExtractAll(DestPrefix);
}

void TdlgExtract::ArchiveProgress(TTarArchive& Sender)
{
    logic_.Run().ArchiveProgress(Sender);
}

// The stop request goes through the logic rather than straight to the run. An error it raises is
// shown in the error box and never passes into Qt's frames.
void TdlgExtract::Button1Click()
{
    Guarded([this] { logic_.Cancel(); });
}

// eoFinished maps to mrOk, eoStopped to mrCancel, and eoNone to mrNone; the return after the
// switch also covers a value outside the enumeration.
TModalResult TdlgExtract::ModalResult() const
{
    switch (logic_.Run().Outcome()) {
    case eoFinished: return TModalResult::mrOk;
    case eoStopped: return TModalResult::mrCancel;
    case eoNone: break;
    }
    return TModalResult::mrNone;
}

// A hidden dialog ignores Escape, and QDialog's own reject, which would hide the dialog and set
// its result, never runs; a visible one stops the run just as the button does.
void TdlgExtract::reject()
{
    if (isVisible())
        Button1Click();
}

// Ignoring the event keeps the window open until the stop request has been handled, so the close
// button cannot hide it while the run still goes on.
void TdlgExtract::closeEvent(QCloseEvent* event)
{
    // Button1Click hides the dialog itself, after the stop request.
    event->ignore();
    reject();
}

// ---- the dialog logic's view ----------------------------------------------

void TdlgExtract::ShowStarting()
{
    // Reset for each run to a range of 0 to 1000, so an Overall value of 500 fills half the bar.
    ProgressBar->setRange(0, 1000);
    ProgressBar->setValue(0);
    lblFileOf->clear();
    // Shrinking the emptied label keeps a later short position text from sitting in an old, wider
    // box.
    lblFileOf->adjustSize();
    lblFile->clear();
    lblSize->clear();
    show();
    BringToFront(this);
    activateWindow();
}

// Changed is a bit mask of dp flags, and only the widgets whose field changed are touched.
// Example: Changed = dpOverall | dpFileProgress moves both bars and leaves the three labels as
// they are.
void TdlgExtract::ShowProgress(const TExtractDisplay& Display, unsigned Changed)
{
    if (Changed & dpOverall)
        ProgressBar->setValue(Display.Overall);
    if (Changed & dpPosition) {
        lblFileOf->setText(FromLocal(Display.Position));
        lblFileOf->adjustSize();
    }
    if (Changed & dpFileName)
        lblFile->setText(FromLocal(Display.FileName));
    if (Changed & dpFileSize)
        lblSize->setText(FromLocal(Display.FileSize));
    if (Changed & dpFileProgress)
        FileProgress->setValue(Display.FileProgress);
}

// Shows the dialog again if something hid it, raises it and lets the event loop run; a click on
// Cancel reaches Button1Click during a run only through this.
void TdlgExtract::KeepResponsive()
{
    if (!isVisible())
        show();
    BringToFront(this);
    Application().ProcessMessages();
}

// Only mrOk counts as yes; every other answer, closing the box included, counts as Cancel.
bool TdlgExtract::AskOkCancel(const std::string& Text)
{
    return MessageDlg(Text, TMsgDlgType::mtWarning, mbOK | mbCancel) == TModalResult::mrOk;
}

// Cancel and any answer not listed, such as closing the box, become TRetryChoice::Cancel.
app::TRetryChoice TdlgExtract::AskRetrySkipAll(const std::string& Text)
{
    switch (MessageDlg(Text, TMsgDlgType::mtWarning, mbCancel | mbRetry | mbSkip | mbSkipAll)) {
    case TModalResult::mrRetry: return app::TRetryChoice::Retry;
    case TModalResult::mrSkip: return app::TRetryChoice::Skip;
    case TModalResult::mrSkipAll: return app::TRetryChoice::SkipAll;
    default: return app::TRetryChoice::Cancel;
    }
}

void TdlgExtract::WarnOk(const std::string& Text)
{
    MessageDlg(Text, TMsgDlgType::mtWarning, mbOK);
}

}  // namespace ozlo::gui
