#include "Main.h"

#include "Application.h"
#include "input/ArchiveInput.h"
#include "Extract.h"
#include "extract/ArchiveCheck.h"
#include "extract/ChosenEntries.h"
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
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTemporaryDir>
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

std::string ToLocal(const QString& text)
{
    const QByteArray bytes = QFile::encodeName(text);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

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

    FindEdit = new QLineEdit(this);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    FindEdit->setPlaceholderText(QStringLiteral("Find in names (Escape clears)"));
    FindEdit->setClearButtonEnabled(true);
    FindEdit->hide();
    FindEdit->installEventFilter(this);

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
    ExtractSelected1 = PopupMenu1->addAction(QStringLiteral("Extract selected..."));
    ExtractSelected1->setObjectName(QStringLiteral("ExtractSelected1"));
    ExtractSelected1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    addAction(ExtractSelected1);
    Find1 = PopupMenu1->addAction(QStringLiteral("Find"));
    Find1->setObjectName(QStringLiteral("Find1"));
    Find1->setShortcut(QKeySequence::Find);
    addAction(Find1);
    TestArchive1 = PopupMenu1->addAction(QStringLiteral("Test archive"));
    TestArchive1->setObjectName(QStringLiteral("TestArchive1"));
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
    connect(ExtractSelected1, &QAction::triggered, this, [this] { ExtractSelected1Click(); });
    connect(Find1, &QAction::triggered, this, [this] { Find1Click(); });
    connect(TestArchive1, &QAction::triggered, this, [this] { TestArchive1Click(); });
    connect(StringGrid, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { OpenEntry(StringGrid->Rows().EntryOfRow(index.row())); });
    connect(FindEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QByteArray bytes = text.toLocal8Bit();
        FindEditChange(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
    });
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

TfrmMain::~TfrmMain() = default;

// ---- layout -----------------------------------------------------------

void TfrmMain::PlaceControls()
{
    const int w = width(), h = height();
    const int body = std::max(0, h - kStatusHeight);
    // The panel keeps to the right edge, the table fills the rest, the status
    // bar keeps to the bottom; Button1 is anchored top right.
    const int findHeight = FindEdit->isVisible() ? FindEdit->sizeHint().height() : 0;
    FindEdit->setGeometry(0, 0, std::max(0, w - kPanelWidth), findHeight);
    StringGrid->setGeometry(0, findHeight, std::max(0, w - kPanelWidth), std::max(0, body - findHeight));
    Panel5->setGeometry(w - kPanelWidth, 0, kPanelWidth, body);
    Button1->setGeometry(w - 83, 8, 76, 25);
    StatusBar->setGeometry(0, body, w, kStatusHeight);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == StringGrid->viewport() && event->type() == QEvent::Resize)
        EmptyHint->setGeometry(StringGrid->viewport()->rect());
    if (watched == FindEdit && FindKeyPressed(event))
        return true;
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
    testedDamage_.clear();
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
            StringGrid->Rows().AddEntry(entry);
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
    testedDamage_ = input.DamageMessage("the entries before it were read.");
    const std::string walkEnd = damage.empty() ? WalkEndText(Archive->Outcome()) : damage;
    SetStatusText(1, walkEnd.empty() ? "Ready" : walkEnd);
    ShowListingStatus();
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
        ExtractSelected1->setEnabled(enabled && !StringGrid->SelectedEntries().empty());
        TestArchive1->setEnabled(Archive != nullptr);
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
        if (!Archive && opening_ != 0)
            throw EOzloError("The archive is still being read. Extract it once its entries are listed.");
        if (!Archive)
            throw EOzloError("Nothing to extract!");
        if (StringGrid->RowCount() == 2 && StringGrid->Cells(0, 1).empty())
            throw EOzloError("Nothing to extract!");
        RunExtraction();
    });
}

// ---- Extract selected, Find, Test archive ----------------------------------

void TfrmMain::ExtractSelected1Click()
{
    Guarded([this] {
        if (ExtractionRunning())
            return;
        if (!Archive || !TableHasEntries())
            throw EOzloError("Nothing to extract!");
        TChosenEntries chosen;
        const TEntryTableModel& rows = StringGrid->Rows();
        for (const int entry : StringGrid->SelectedEntries())
            chosen.Add(entry, std::string(rows.EntryName(entry)), rows.IsFolderEntry(entry));
        if (chosen.Empty())
            throw EOzloError("No entry is selected: select the entries to extract first.");
        RunExtraction(&chosen);
    });
}

void TfrmMain::Find1Click()
{
    Guarded([this] {
        FindEdit->show();
        PlaceControls();
        FindEdit->setFocus();
        FindEdit->selectAll();
    });
}

void TfrmMain::FindEditChange(const std::string& text)
{
    Guarded([&] {
        const bool wasFiltering = !StringGrid->Rows().Order().Filter().empty();
        if (!wasFiltering && !text.empty())
            statusBeforeFind_ = StatusText(1);
        StringGrid->Rows().SetNameFilter(text);
        // The status before the find box came back, unless something (a
        // run's outcome) has taken the count's place meanwhile.
        if (wasFiltering && text.empty() && StatusText(1) == countText_)
            SetStatusText(1, statusBeforeFind_);
        ShowListingStatus();
    });
}

void TfrmMain::ShowListingStatus()
{
    TEntryTableModel& rows = StringGrid->Rows();
    if (rows.Order().Filter().empty())
        return;
    const int shown = rows.rowCount(), all = rows.EntryCount();
    countText_ = std::to_string(shown) + " of " + std::to_string(all) + (all == 1 ? " entry" : " entries");
    SetStatusText(1, countText_);
}

bool TfrmMain::FindKeyPressed(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            FindEdit->clear();
            FindEdit->hide();
            PlaceControls();
            StringGrid->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            StringGrid->setFocus();
            if (StringGrid->Rows().rowCount() > 0 && !StringGrid->currentIndex().isValid())
                StringGrid->setCurrentIndex(StringGrid->Rows().index(0, 0));
            return true;
        }
    }
    return false;
}

void TfrmMain::TestArchive1Click()
{
    Guarded([this] {
        if (ExtractionRunning())
            return;
        if (!Archive)
            throw EOzloError("There is no archive to test.");
        const std::shared_ptr<TTarArchive> archive = Archive;
        archive->Rewind();
        QProgressDialog progress(QStringLiteral("Testing the archive..."), QStringLiteral("Cancel"), 0, 1000, this);
        progress.setObjectName(QStringLiteral("dlgTest"));
        progress.setWindowTitle(QStringLiteral("Test archive"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(300);
        TArchiveCheck check(*archive, settings_);
        SetStatusText(1, "Testing the archive...");
        check.Run([&](int64_t position, int64_t total) {
            progress.setValue(total > 0 ? static_cast<int>(position * 1000 / total) : 0);
            Application().ProcessMessages();
            return !progress.wasCanceled();
        });
        progress.reset();
        if (!testedDamage_.empty()) {
            int64_t position = 0, total = 0;
            archive->GetPosition(position, total);
            check.AddProblem(position, testedDamage_);
        }
        const bool sound = check.Problems().empty() && !check.Stopped();
        SetStatusText(1, check.Stopped() ? "Test stopped by user"
                         : sound         ? "Test: no problems found"
                                         : "Test: " + std::to_string(check.Problems().size()) +
                                       (check.Problems().size() == 1 ? " problem found" : " problems found"));
        MessageDlg(check.Summary(), sound || check.Stopped() ? TMsgDlgType::mtInformation : TMsgDlgType::mtWarning,
                   mbOK);
    });
}

// ---- opening an entry --------------------------------------------------------

namespace {

// A symbolic link's target, as a name inside the archive: its folder's name
// and the target, with "." and ".." parts worked out; empty when it leads
// outside the archive's names.
std::string LinkedName(const std::string& link, const std::string& target)
{
    if (!target.empty() && target.front() == '/')
        return {};
    std::vector<std::string> parts;
    const size_t slash = link.rfind('/');
    const std::string path = (slash == std::string::npos ? std::string() : link.substr(0, slash + 1)) + target;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (parts.empty())
                return {};
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string name;
    for (const std::string& part : parts)
        name += (name.empty() ? "" : "/") + part;
    return name;
}

}  // namespace

int TfrmMain::LinkedEntry(int Entry) const
{
    // Links lead on at most this often (a loop of links ends).
    const TEntryTableModel& rows = StringGrid->Rows();
    for (int hops = 0; hops < 16; ++hops) {
        std::string target;
        if (rows.IsSymbolicLink(Entry))
            target = LinkedName(std::string(rows.EntryName(Entry)), std::string(rows.LinkTarget(Entry)));
        else if (rows.IsHardLink(Entry))
            target = std::string(rows.LinkTarget(Entry));
        else
            return Entry;
        if (target.empty())
            return Entry;
        // The last entry of that name (or "./" before it) is the one extracted.
        int found = -1;
        for (int e = rows.EntryCount(); e-- > 0 && found < 0;) {
            const std::string_view name = rows.EntryName(e);
            if (name == target || (name.size() == target.size() + 2 && name.substr(0, 2) == "./" && name.substr(2) == target))
                found = e;
        }
        if (found < 0)
            return Entry;
        Entry = found;
    }
    return Entry;
}

std::string TfrmMain::OpenFolder() const
{
    return openFolder_ ? ToLocal(openFolder_->path()) : std::string();
}

void TfrmMain::OpenEntry(int Entry)
{
    Guarded([&] {
        if (ExtractionRunning() || !Archive || Entry < 0 || Entry >= StringGrid->Rows().EntryCount())
            return;
        const TEntryTableModel& rows = StringGrid->Rows();
        Entry = LinkedEntry(Entry);
        const std::string name(rows.EntryName(Entry));
        if (rows.IsFolderEntry(Entry) || name.empty() || name.back() == '/')
            return;
        if (!openFolder_) {
            // Made with only the user's permissions; removed with the window.
            openFolder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ozlotar-XXXXXX"));
            if (!openFolder_->isValid()) {
                const std::string why = ToLocal(openFolder_->errorString());
                openFolder_.reset();
                throw EOzloError("Cannot make a private temporary folder to open \"" + name + "\": " + why);
            }
        }
        // A folder of its own for each opening, so that no question about
        // files already there comes up.
        const std::string folder = OpenFolder() + PathDelim + std::to_string(++openedEntries_);
        TChosenEntries chosen;
        chosen.Add(Entry, name, false);
        RunExtractionInto(folder, &chosen);
        const std::string path = folder + PathDelim + CleanEntryName(name);
        if (dlgExtract->ModalResult() != TModalResult::mrOk || !FileExists(path))
            throw EOzloError("\"" + name + "\" could not be written to be opened.");
        if (!Dialogs().OpenDocument(path))
            throw EOzloError("No application could open \"" + name + "\". Its copy is in " + folder + ".");
        SetStatusText(1, "Opened " + name);
    });
}

}  // namespace ozlo::gui
