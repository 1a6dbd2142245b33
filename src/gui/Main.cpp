#include "Main.h"

#include "Application.h"
#include "input/ArchiveInput.h"
#include "Extract.h"
#include "text/FormatText.h"
#include "Guard.h"
#include "platform/Platform.h"
#include "tar/WalkEnd.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QWindow>
#include <QUrl>

namespace ozlo::gui {

namespace {

constexpr int kPanelWidth = 90;
constexpr int kStatusHeight = 20;

QString FromLocal(const std::string& text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// The endings of the names that a drop opens, in upper case; the archive's
// format is told by its content afterwards.
constexpr const char* kArchiveEndings[] = {".TAR",     ".TAR.GZ", ".TGZ",     ".TAR.XZ", ".TXZ",
                                           ".TAR.ZST", ".TZST",   ".TAR.BZ2", ".TBZ2"};

// Where the window keeps what it remembers between runs of the program.
QSettings Remembered()
{
    return QSettings(QStringLiteral("Ozlo"), QStringLiteral("Ozlo Tar Extractor"));
}
constexpr const char* kKeepSetting = "extract/keepDatesAndPermissions";

// Thrown from the progress of an open to end it: Escape was pressed, or
// another open took over the window.
struct TOpenEnded {};

bool HasArchiveEnding(const std::string& name)
{
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    for (const std::string ending : kArchiveEndings)
        if (upper.size() >= ending.size() && upper.compare(upper.size() - ending.size(), ending.size(), ending) == 0)
            return true;
    return false;
}

}  // namespace

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    ApplyFormLook(*this);

    // Created in this order, so Button1 lies over the top of Panel5.
    StringGrid = new TStringGrid(this);

    Panel5 = new QFrame(this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Button2 = new QPushButton(QStringLiteral("Extract..."), Panel5);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(6, 39, 77, 25);
    Button2->setEnabled(false);

    Button1 = new QPushButton(QStringLiteral("Open..."), this);
    Button1->setObjectName(QStringLiteral("Button1"));

    StatusBar = new TStatusBar({50, 50}, this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->Panel(0)->setText(QStringLiteral("Status  "));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    OpenFile1 = PopupMenu1->addAction(QStringLiteral("Open..."));
    OpenFile1->setObjectName(QStringLiteral("OpenFile1"));
    ExtractFile1 = PopupMenu1->addAction(QStringLiteral("Extract Selected..."));
    ExtractFile1->setObjectName(QStringLiteral("ExtractFile1"));
    ExtractFile1->setVisible(false);
    ExtractAll1 = PopupMenu1->addAction(QStringLiteral("Extract..."));
    ExtractAll1->setObjectName(QStringLiteral("ExtractAll1"));
    PopupMenu1->addSeparator();
    KeepDatesAndPermissions1 = PopupMenu1->addAction(QStringLiteral("Keep dates and permissions"));
    KeepDatesAndPermissions1->setObjectName(QStringLiteral("KeepDatesAndPermissions1"));
    KeepDatesAndPermissions1->setCheckable(true);
    KeepDatesAndPermissions1->setChecked(Remembered().value(QLatin1String(kKeepSetting), false).toBool());
    connect(KeepDatesAndPermissions1, &QAction::toggled, this,
            [](bool keep) { Remembered().setValue(QLatin1String(kKeepSetting), keep); });
    // The shortcuts work anywhere in the window, not only in the menu.
    OpenFile1->setShortcut(QKeySequence::Open);
    addAction(OpenFile1);
    Quit1 = new QAction(QStringLiteral("Quit"), this);
    Quit1->setObjectName(QStringLiteral("Quit1"));
    Quit1->setShortcut(QKeySequence::Quit);
    addAction(Quit1);
    connect(Quit1, &QAction::triggered, this, &QWidget::close);
    StopOpen1 = new QAction(QStringLiteral("Stop"), this);
    StopOpen1->setObjectName(QStringLiteral("StopOpen1"));
    StopOpen1->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(StopOpen1);
    connect(StopOpen1, &QAction::triggered, this, [this] { StopOpen1Click(); });
    EmptyHint = new QLabel(QStringLiteral("Open an archive with Ctrl+O, or drop it here"), StringGrid->viewport());
    EmptyHint->setObjectName(QStringLiteral("EmptyHint"));
    EmptyHint->setAlignment(Qt::AlignCenter);
    EmptyHint->setEnabled(false);  // drawn in the style's quieter colour
    StringGrid->viewport()->installEventFilter(this);
    DescribeForScreenReaders();

    OpenDialog.DefaultExt = "tar";
    OpenDialog.Filter =
        "All files|*.*|Tar Archive Files|*.tar;*.tar.gz;*.tgz;*.tar.xz;*.txz;*.tar.zst;*.tzst;*.tar.bz2;*.tbz2";
    OpenDialog.FilterIndex = 2;

    setTabOrder(Button2, Button1);
    setTabOrder(Button1, StringGrid);

    connect(Button1, &QPushButton::clicked, this, [this] { OpenFile1Click(); });
    connect(OpenFile1, &QAction::triggered, this, [this] { OpenFile1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { ExtractAll1Click(); });
    connect(ExtractAll1, &QAction::triggered, this, [this] { ExtractAll1Click(); });
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });

    // The table starts with its title row fixed and one empty row.
    StringGrid->Rows().SetRowCount(2);
    StringGrid->Rows().SetFixedRows(1);

    SetCaption(kCaption);
    resize(856, 484);
    PlaceControls();
    FormCreate();
    dlgExtract = new TdlgExtract(this);
}

// ---- layout -----------------------------------------------------------

void TfrmMain::PlaceControls()
{
    const int w = width(), h = height();
    const int body = std::max(0, h - kStatusHeight);
    // The panel keeps to the right edge, the table fills the rest, the status
    // bar keeps to the bottom; Button1 is anchored top right.
    StringGrid->setGeometry(0, 0, std::max(0, w - kPanelWidth), body);
    Panel5->setGeometry(w - kPanelWidth, 0, kPanelWidth, body);
    Button1->setGeometry(w - 83, 8, 76, 25);
    StatusBar->setGeometry(0, body, w, kStatusHeight);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == StringGrid->viewport() && event->type() == QEvent::Resize)
        EmptyHint->setGeometry(StringGrid->viewport()->rect());
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::UpdateEmptyHint()
{
    EmptyHint->setGeometry(StringGrid->viewport()->rect());
    EmptyHint->setVisible(Archive == nullptr && opening_ == 0);
}

void TfrmMain::TakeFocusBack()
{
    if (!isVisible())
        return;
    activateWindow();
    StringGrid->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceControls();
}

// ---- status bar and caption -------------------------------------------

std::string TfrmMain::StatusText(int panel) const
{
    if (panel < 0 || panel >= StatusBar->PanelCount())
        return {};
    const QByteArray bytes = StatusBar->Panel(panel)->text().toLocal8Bit();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void TfrmMain::SetStatusText(int panel, const std::string& text)
{
    if (panel >= 0 && panel < StatusBar->PanelCount())
        StatusBar->Panel(panel)->setText(FromLocal(text));
}

void TfrmMain::DescribeForScreenReaders()
{
    Button1->setAccessibleName(QStringLiteral("Open"));
    Button1->setAccessibleDescription(QStringLiteral("Choose a tar archive to list"));
    Button2->setAccessibleName(QStringLiteral("Extract"));
    Button2->setAccessibleDescription(QStringLiteral("Write every entry of the archive into a folder you choose"));
    StatusBar->setAccessibleName(QStringLiteral("Status"));
    StatusBar->setAccessibleDescription(QStringLiteral("What the window is doing"));
}

void TfrmMain::SetFormatSettings(const TFormatSettings& settings)
{
    StringGrid->Rows().SetFormatSettings(settings);
    dlgExtract->SetFormatSettings(settings);
    prompts_.SetFormatSettings(settings);
    settings_ = settings;
}

void TfrmMain::SetCaption(const std::string& text)
{
    caption_ = text;
    // "[*]" in a window title is Qt's mark for unsaved changes; doubled, it
    // shows as it is.
    QString title = FromLocal(text);
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(title);
}

// ---- start-up -----------------------------------------------------------

void TfrmMain::FormCreate()
{
    Guarded([this] {
        ExtractDir = DefaultDestination();
        // Files dropped onto the window arrive at dropEvent.
        setAcceptDrops(true);
    });
}

void TfrmMain::FormShow()
{
    Guarded([this] {
        TEntryTableModel& rows = StringGrid->Rows();
        rows.SetRowCount(2);
        rows.SetTitle(0, "File Name");
        rows.SetTitle(1, "Size");
        rows.SetTitle(2, "Date");
        if (!Application().Params.empty())
            LoadArchive(Application().Params.front());
    });
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;  // the window manager restoring the window, not a show
    if (!centred_) {
        centred_ = true;
        FitToScreen();
    }
    // Runs before the window reaches the screen.
    FormShow();
}

void TfrmMain::FitToScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    // Before the window manager has framed the window its frame is not known
    // yet: count a title bar of the style's height.
    QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull())
        frame = QMargins(0, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this), 0, 0);
    const QRect area = screen->availableGeometry();
    resize(size().boundedTo(area.size().shrunkBy(frame)));
    QRect outer = QRect(QPoint(), size()).marginsAdded(frame);
    outer.moveCenter(area.center());
    move(outer.topLeft());  // a window's position is its frame's
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    // The main window's end is the program's end. A run stops as Cancel
    // stops it, and the program ends once the run has returned; a listing
    // in progress runs to its end first.
    if (ExtractionRunning())
        dlgExtract->Button1Click();
    QCoreApplication::quit();
}

// ---- the listing ------------------------------------------------------

bool TfrmMain::TableHasEntries() const
{
    return StringGrid->RowCount() >= 2 && !StringGrid->Cells(0, 1).empty();
}

void TfrmMain::SetTableVisible(bool visible)
{
    if (visible) {
        StringGrid->Rows().Publish();
        StringGrid->show();
    } else {
        StringGrid->hide();
    }
}

void TfrmMain::RestoreTable()
{
    TEntryTableModel& rows = StringGrid->Rows();
    if (rows.RowCount() == 1)
        rows.SetRowCount(2);
    rows.SetFixedRows(1);
    SetTableVisible(true);
}

void TfrmMain::LoadArchive(const std::string& FileName)
{
    SetStatusText(1, "Loading " + FileName);
    // Back to the title row alone (the view keeps it as its header).
    StringGrid->Rows().SetRowCount(1);
    Archive.reset();
    ArchiveName.clear();
    extractedDamage_.clear();
    const uint64_t listing = ++listings_;
    opening_ = listing;
    stopOpen_ = false;
    EmptyHint->hide();
    // However this open ends, the hint shows again when no archive is open.
    struct TOpenScope {
        TfrmMain& w;
        uint64_t listing;
        ~TOpenScope()
        {
            if (w.opening_ == listing)
                w.opening_ = 0;
            w.UpdateEmptyHint();
        }
    } scope{*this, listing};

    TArchiveInput input(FileName, settings_);
    try {
        PrepareInput(input, FileName, listing);
    } catch (const TOpenEnded&) {
        if (listing == listings_) {  // Escape; not another open
            RestoreTable();
            SetStatusText(1, "Stopped by user");
            SetCaption(kCaption);
            Button2->setEnabled(false);
        }
        return;
    }
    if (listing != listings_)
        return;  // another listing took over the window meanwhile
    Archive = std::make_shared<TTarArchive>(input.ReleaseStream(), true);
    ArchiveName = FileName;
    Archive->SetPrompts(&prompts_);
    Archive->Rewind();
    if (ListEntries(listing))
        ShowListingEnd(input, FileName);
}

void TfrmMain::PrepareInput(TArchiveInput& input, const std::string& FileName, uint64_t listing)
{
    // A compressed archive, or one from a pipe, is first decompressed into a
    // temporary copy; the window stays responsive meanwhile, and its caption
    // names the archive being opened.
    if (input.NeedsCopy())
        SetCaption(std::string(kCaption) + " [" + FileName + "]");
    input.Prepare([&](const TCopyProgress& p) {
        std::string text = "Decompressing " + FileName + " (";
        text += p.Total > 0 ? std::to_string(p.Read * 100 / p.Total) + "%)" : SizeToText(p.Written, settings_) + ")";
        SetStatusText(1, text);
        Application().ProcessMessages();
        // A later open owns the status bar now, or Escape was pressed: the
        // decompression stops.
        if (listing != listings_ || stopOpen_)
            throw TOpenEnded{};
    });
}

void TfrmMain::StopOpen1Click()
{
    Guarded([this] {
        if (opening_ != 0)
            stopOpen_ = true;
    });
}

bool TfrmMain::ListEntries(uint64_t listing)
{
    SetTableVisible(false);
    StringGrid->Tag = 0;
    // A command run at a processing point (the message processing after every
    // 1000th entry, or a box) may have started another listing, which then
    // owns the window: this one ends without touching it, but never leaves
    // the table hidden.
    auto superseded = [&] { return listing != listings_; };
    bool stopped = false;
    TTarDirRec entry;
    try {
        for (;;) {
            if (superseded()) {
                SetTableVisible(true);
                return false;
            }
            const std::shared_ptr<TTarArchive> archive = Archive;
            if (!archive || !archive->ReadNextEntry(entry))
                break;
            if (stopOpen_) {
                stopped = true;  // Escape: the entries listed so far stay
                break;
            }
            if (superseded())
                continue;
            ++StringGrid->Tag;
            if (StringGrid->Tag == 10000) {
                const TModalResult answer =
                    MessageDlg("More than 10,000 files detected, do you want to view all the files in the list?",
                               TMsgDlgType::mtWarning, mbYes | mbNo);
                if (answer == TModalResult::mrNo)
                    break;
                if (superseded())
                    continue;
            }
            StringGrid->Rows().AddEntry(entry.Name, entry.Size, entry.ModTime);
            if (StringGrid->Tag % 1000 == 0) {
                SetCaption(std::string(kCaption) + " [" + std::to_string(StringGrid->Tag) + "]");
                Application().ProcessMessages();
            }
        }
    } catch (...) {
        // The reader failed: show what was read so far, then let the error
        // go on to the error box. Status and caption stay as they are.
        if (!superseded()) {
            RestoreTable();
            Button2->setEnabled(TableHasEntries());
        } else {
            SetTableVisible(true);
        }
        throw;
    }
    if (superseded()) {
        SetTableVisible(true);
        return false;
    }
    if (stopped) {
        RestoreTable();
        SetStatusText(1, "Stopped by user");
        SetCaption(std::string(kCaption) + " [" + ArchiveName + "]");
        Button2->setEnabled(TableHasEntries());
        return false;
    }
    return true;
}

void TfrmMain::ShowListingEnd(const TArchiveInput& input, const std::string& FileName)
{
    RestoreTable();
    // A listing that did not reach the end of the archive says why; damaged
    // compressed data is the reason the tar inside it ends early.
    const std::string damage = input.DamageMessage("the entries before it are listed.");
    extractedDamage_ = input.DamageMessage("the entries before it were extracted.");
    const std::string walkEnd = damage.empty() ? WalkEndText(Archive->Outcome()) : damage;
    SetStatusText(1, walkEnd.empty() ? "Ready" : walkEnd);
    SetCaption(std::string(kCaption) + " [" + FileName + "]");
    Button2->setEnabled(TableHasEntries());
    if (!damage.empty())
        MessageDlg(damage, TMsgDlgType::mtWarning, mbOK);
}

// ---- open commands ----------------------------------------------------

bool TfrmMain::ExtractionRunning() const
{
    return dlgExtract != nullptr && dlgExtract->isVisible();
}

void TfrmMain::OpenFile1Click()
{
    Guarded([this] {
        if (ExtractionRunning())
            return;
        // The open archive's folder first, where there is one.
        OpenDialog.InitialDir.clear();
        if (Archive != nullptr) {
            const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(ArchiveName.c_str())).absolutePath());
            OpenDialog.InitialDir.assign(folder.constData(), static_cast<size_t>(folder.size()));
        }
        if (!OpenDialog.Execute(this))
            return;
        LoadArchive(OpenDialog.FileName);
    });
}

void TfrmMain::PopupMenu1Popup()
{
    Guarded([this] {
        const bool enabled = Archive != nullptr && TableHasEntries();
        ExtractAll1->setEnabled(enabled);
        ExtractFile1->setEnabled(enabled);
    });
}

void TfrmMain::WMDropFiles(const std::vector<std::string>& Files)
{
    Guarded([&] {
        if (ExtractionRunning() || Files.empty())
            return;
        const std::string& name = Files.front();
        if (!FileExists(name))
            return;
        if (HasArchiveEnding(name))
            LoadArchive(name);
    });
}

void TfrmMain::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu1->popup(event->globalPos());
    event->accept();
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfrmMain::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event)
{
    // Every dropped item in order; one that is not a local file gets an empty
    // name, which names no file.
    std::vector<std::string> files;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            const QByteArray name = QFile::encodeName(url.toLocalFile());
            files.emplace_back(name.constData(), static_cast<size_t>(name.size()));
        } else {
            files.emplace_back();
        }
    }
    WMDropFiles(files);
    event->acceptProposedAction();
}

// ---- the Extract command ------------------------------------------------

void TfrmMain::ExtractAll1Click()
{
    Guarded([this] {
        if (ExtractionRunning())
            return;
        if (!Archive && opening_ != 0) {
            MessageDlg("The archive is still being read. Extract it once its entries are listed.",
                       TMsgDlgType::mtInformation, mbOK);
            return;
        }
        if (!Archive)
            throw EOzloError("Nothing to extract!");
        if (StringGrid->RowCount() == 2 && StringGrid->Cells(0, 1).empty())
            throw EOzloError("Nothing to extract!");
        RunExtraction();
    });
}

}  // namespace ozlo::gui
