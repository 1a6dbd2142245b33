/*
 * Builds the main window: the entry table, a side panel with Open and Extract, a hidden find box,
 * a status bar and a context menu whose actions also carry window-wide shortcuts. TfrmMain is the
 * view of TMainWindowLogic. The logic reaches the widgets through ClearEntries, AddEntry,
 * EndEntries, the status setters and the message boxes, and each handler wraps its body in
 * Guarded. Extraction, opening an entry and dragging entries out all run through dlgExtract. The
 * last two write into numbered subfolders of one private temporary folder, which lives as long as
 * the window.
 */
#include "Main.h"

#include "AppTexts.h"
#include "DragOut.h"
#include "Application.h"
#include "Extract.h"
#include "extract/ArchiveCheck.h"
#include "extract/ChosenEntries.h"
#include "text/FormatText.h"
#include "Guard.h"
#include "platform/Platform.h"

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
#include <QTemporaryFile>
#include <QDir>
#include <QStyle>
#include <QWindow>
#include <QUrl>

namespace ozlo::gui {

namespace {

// Width of the right-hand panel; the table and the find box take the window's width minus this.
constexpr int kPanelWidth = 90;
// Height of the status bar, which PlaceControls takes from the bottom of the window.
constexpr int kStatusHeight = 20;

// Uses Qt's file-name encoding, so the result is a path in the bytes the file system takes.
std::string ToLocal(const QString& text)
{
    const QByteArray bytes = QFile::encodeName(text);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString FromLocal(const std::string& text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// Where the window keeps what it remembers between runs of the program.
QSettings Remembered()
{
    // Each call opens the same store under one organisation and application name, so a value set
    // through one call is read back through the next.
    return QSettings(QStringLiteral("Ozlo"), QStringLiteral("Ozlo Tar Extractor"));
}
// Key of the remembered Keep dates and permissions choice. It is read once in the constructor and
// written at each toggle.
constexpr const char* kKeepSetting = "extract/keepDatesAndPermissions";

}  // namespace

// Widgets come first, then the table's starting rows, the caption, the layout and FormCreate, and
// dlgExtract is made last. The window's first show then runs FormShow, which starts the logic.
TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent), app::TMainWindowLogic(static_cast<app::TMainView&>(*this))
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

    // A child of the window, not of the panel; PlaceControls pins it 83 pixels from the right
    // edge, inside the panel's area.
    Button1 = new QPushButton(QStringLiteral("Open..."), this);
    Button1->setObjectName(QStringLiteral("Button1"));

    FindEdit = new QLineEdit(this);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    FindEdit->setPlaceholderText(QString::fromUtf8(app::kFindHint));
    FindEdit->setClearButtonEnabled(true);
    // Hidden until Find. Its event filter routes Escape, Down and Enter to FindKeyPressed.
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
    // Kept hidden, though PopupMenu1Popup still enables it along with Extract....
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
    Properties1 = PopupMenu1->addAction(QStringLiteral("Properties"));
    Properties1->setObjectName(QStringLiteral("Properties1"));
    Properties1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    addAction(Properties1);
    PopupMenu1->addSeparator();
    KeepDatesAndPermissions1 = PopupMenu1->addAction(QStringLiteral("Keep dates and permissions"));
    KeepDatesAndPermissions1->setObjectName(QStringLiteral("KeepDatesAndPermissions1"));
    KeepDatesAndPermissions1->setCheckable(true);
    // Off when nothing is stored; the field mirrors the checkbox so the logic can read it without
    // the action.
    KeepDatesAndPermissions1->setChecked(Remembered().value(QLatin1String(kKeepSetting), false).toBool());
    KeepDatesAndPermissions = KeepDatesAndPermissions1->isChecked();
    connect(KeepDatesAndPermissions1, &QAction::toggled, this, [this](bool keep) {
        KeepDatesAndPermissions = keep;
        Remembered().setValue(QLatin1String(kKeepSetting), keep);
    });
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
    // Escape calls StopOpen through StopOpen1Click; the find box handles its own Escape in
    // FindKeyPressed.
    StopOpen1->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(StopOpen1);
    connect(StopOpen1, &QAction::triggered, this, [this] { StopOpen1Click(); });
    // A child of the table's viewport, so it lies over the empty rows; eventFilter keeps it the
    // viewport's size.
    EmptyHint = new QLabel(QString::fromUtf8(app::kEmptyHint), StringGrid->viewport());
    EmptyHint->setObjectName(QStringLiteral("EmptyHint"));
    EmptyHint->setAlignment(Qt::AlignCenter);
    EmptyHint->setEnabled(false);  // drawn in the style's quieter colour
    StringGrid->viewport()->installEventFilter(this);
    DescribeForScreenReaders();

    OpenDialog.DefaultExt = app::kOpenDefaultExt;
    OpenDialog.Filter = app::kOpenFilter;
    OpenDialog.FilterIndex = app::kOpenFilterIndex;

    setTabOrder(Button2, Button1);
    setTabOrder(Button1, StringGrid);

    connect(Button1, &QPushButton::clicked, this, [this] { OpenFile1Click(); });
    connect(OpenFile1, &QAction::triggered, this, [this] { OpenFile1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { ExtractAll1Click(); });
    connect(ExtractAll1, &QAction::triggered, this, [this] { ExtractAll1Click(); });
    connect(ExtractSelected1, &QAction::triggered, this, [this] { ExtractSelected1Click(); });
    connect(Find1, &QAction::triggered, this, [this] { Find1Click(); });
    connect(TestArchive1, &QAction::triggered, this, [this] { TestArchive1Click(); });
    connect(Properties1, &QAction::triggered, this, [this] { Properties1Click(); });
    // A view row is mapped through the current sort and filter to the entry's number in archive
    // order before opening.
    connect(StringGrid, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { OpenEntry(StringGrid->Rows().EntryOfRow(index.row())); });
    connect(FindEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QByteArray bytes = text.toLocal8Bit();
        FindEditChange(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
    });
    // The table asks for the drag's contents only when a drag starts, and DragOutData extracts the
    // selection at that moment.
    StringGrid->DragData = [this] { return DragOutData(); };
    // The items' enabling is worked out each time the menu opens, so it follows the current
    // archive and selection.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });

    // The table starts with its title row fixed and one empty row.
    StringGrid->Rows().SetRowCount(2);
    // The count is set first, so one ordinary row exists below the fixed title row.
    StringGrid->Rows().SetFixedRows(1);

    SetCaption(app::kCaption);
    resize(856, 484);
    PlaceControls();
    FormCreate();
    // Made last; until it exists, ExtractionRunning reports no run.
    dlgExtract = new TdlgExtract(this);
}

TfrmMain::~TfrmMain() = default;

// ---- layout -----------------------------------------------------------

void TfrmMain::PlaceControls()
{
    // Example: an 856 by 484 window with the find box hidden gives a table of 766 by 464, the
    // panel at x 766 and the status bar at y 464. The clamps at 0 keep a very small window from
    // giving negative sizes.
    const int w = width(), h = height();
    const int body = std::max(0, h - kStatusHeight);
    // The panel keeps to the right edge, the table fills the rest, the status
    // bar keeps to the bottom; Button1 is anchored top right.
    const int findHeight = FindEdit->isVisible() ? FindEdit->sizeHint().height() : 0;
    // With the box hidden its height is 0 and the table starts at the top; once Find shows it, the
    // table starts below it.
    FindEdit->setGeometry(0, 0, std::max(0, w - kPanelWidth), findHeight);
    StringGrid->setGeometry(0, findHeight, std::max(0, w - kPanelWidth), std::max(0, body - findHeight));
    Panel5->setGeometry(w - kPanelWidth, 0, kPanelWidth, body);
    Button1->setGeometry(w - 83, 8, 76, 25);
    StatusBar->setGeometry(0, body, w, kStatusHeight);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Keeps the empty hint covering the whole viewport as the table is resized.
    if (watched == StringGrid->viewport() && event->type() == QEvent::Resize)
        EmptyHint->setGeometry(StringGrid->viewport()->rect());
    // Only keys the find box handles itself are consumed; they never reach the line edit.
    if (watched == FindEdit && FindKeyPressed(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::ShowEmptyHint(bool Visible)
{
    EmptyHint->setGeometry(StringGrid->viewport()->rect());
    EmptyHint->setVisible(Visible);
}

void TfrmMain::TakeFocusBack()
{
    // Nothing happens while the window is hidden. Otherwise the window is activated and the table
    // gets the keyboard.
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
    // A panel number outside the bar gives an empty text and nothing fails.
    if (panel < 0 || panel >= StatusBar->PanelCount())
        return {};
    const QByteArray bytes = StatusBar->Panel(panel)->text().toLocal8Bit();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void TfrmMain::SetStatusText(int panel, const std::string& text)
{
    if (panel < 0 || panel >= StatusBar->PanelCount())
        return;
    // A long status (a damaged archive's) is cut at the window's edge; the
    // panel's tip shows all of it.
    const QString shown = FromLocal(text);
    StatusBar->Panel(panel)->setText(shown);
    StatusBar->Panel(panel)->setToolTip(shown);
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
    app::TMainWindowLogic::SetFormatSettings(settings);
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
        // Files dropped onto the window arrive at dropEvent.
        setAcceptDrops(true);
    });
}

void TfrmMain::FormShow()
{
    Guarded([this] {
        TEntryTableModel& rows = StringGrid->Rows();
        // The title and one empty row are set before the logic starts with the program's
        // parameters.
        rows.SetRowCount(2);
        // Only the grid's three columns take titles here, read from kColumnTitles at indices 0 to
        // 2.
        for (int column = 0; column < 3; ++column)
            rows.SetTitle(column, app::kColumnTitles[column]);
        Start(Application().Params);
    });
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;  // the window manager restoring the window, not a show
    // Fitted and centred at the first show only; later shows keep the window where the user put
    // it.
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
    // Example: an 856 by 484 window on a 1280 by 720 area starting at (0, 0), with a 30-pixel
    // title bar, fits the bound of 1280 by 690 and keeps its size. The framed 856 by 514 rectangle
    // is centred with its top left at (212, 103).
    resize(size().boundedTo(area.size().shrunkBy(frame)));
    QRect outer = QRect(QPoint(), size()).marginsAdded(frame);
    outer.moveCenter(area.center());
    move(outer.topLeft());  // a window's position is its frame's
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Only an accepted close goes on to stop a run and quit.
    if (!event->isAccepted())
        return;
    // The main window's end is the program's end. A run stops as Cancel
    // stops it, and the program ends once the run has returned; a listing
    // in progress runs to its end first.
    if (ExtractionRunning())
        dlgExtract->Button1Click();
    QCoreApplication::quit();
}

// ---- the list and the rest of app::TMainView ----------------------------

void TfrmMain::ClearEntries()
{
    // Back to the title row alone (the view keeps it as its header).
    StringGrid->Rows().SetRowCount(1);
}

void TfrmMain::ShowEntries(bool Visible)
{
    if (Visible) {
        // Published before showing, so the view learns of every row appended during the listing in
        // one step.
        StringGrid->Rows().Publish();
        StringGrid->show();
    } else {
        StringGrid->hide();
    }
}

void TfrmMain::AddEntry(const TTarDirRec& Entry)
{
    StringGrid->Rows().AddEntry(Entry);
}

void TfrmMain::EndEntries()
{
    TEntryTableModel& rows = StringGrid->Rows();
    // An empty listing still gets one blank row, so the fixed title row always has an ordinary row
    // below it.
    if (rows.RowCount() == 1)
        rows.SetRowCount(2);
    rows.SetFixedRows(1);
    ShowEntries(true);
}

void TfrmMain::EnableExtract(bool Enabled)
{
    Button2->setEnabled(Enabled);
}

void TfrmMain::ProcessMessages()
{
    Application().ProcessMessages();
}

bool TfrmMain::ExtractionRunning() const
{
    // A visible dialog is taken as a run under way; a null one, before the constructor has
    // finished, as no run.
    return dlgExtract != nullptr && dlgExtract->isVisible();
}

bool TfrmMain::AskYesNo(const std::string& Text)
{
    return MessageDlg(Text, TMsgDlgType::mtWarning, mbYes | mbNo) == TModalResult::mrYes;
}

void TfrmMain::Warn(const std::string& Text)
{
    MessageDlg(Text, TMsgDlgType::mtWarning, mbOK);
}

void TfrmMain::Inform(const std::string& Text)
{
    MessageDlg(Text, TMsgDlgType::mtInformation, mbOK);
}

bool TfrmMain::ChooseArchive(const std::string& InitialDir, std::string& FileName)
{
    OpenDialog.InitialDir = InitialDir;
    // A cancelled choice leaves FileName as it was.
    if (!OpenDialog.Execute(this))
        return false;
    FileName = OpenDialog.FileName;
    return true;
}

bool TfrmMain::ChooseFolder(std::string& Folder)
{
    return Dialogs().SelectDirectory(this, Folder);
}

TExtractRun& TfrmMain::Extraction()
{
    return dlgExtract->Run();
}

bool TfrmMain::OverwriteDeclined() const
{
    return dlgExtract->OverwriteDeclined();
}

std::vector<std::string> TfrmMain::NotExtracted() const
{
    return dlgExtract->NotExtracted();
}

// Gives an empty text both for a folder where a file can be made and for one that does not exist
// yet. Only an existing folder that refuses the file gives Qt's reason. The probe file is removed
// when probe goes out of scope.
std::string TfrmMain::WriteProblem(const std::string& Folder)
{
    // Tried with a temporary file, removed at once: the folder's mode, a
    // read-only file system and the user's rights all show in that one answer.
    const QString dir = QFile::decodeName(Folder.c_str());
    if (!QFileInfo(dir).isDir())
        return {};
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".ozlotar-XXXXXX")));
    if (probe.open())
        return {};
    const QByteArray why = probe.errorString().toLocal8Bit();
    return std::string(why.constData(), static_cast<size_t>(why.size()));
}

void TfrmMain::WarnWithList(const std::string& Text, const std::vector<std::string>& Lines)
{
    TMessageBox box;
    box.Text = Text;
    box.Caption = Application().Title;
    box.Type = TMsgDlgType::mtWarning;
    box.Buttons = mbOK;
    // Each line ends with a newline, so the details text ends with one too.
    for (const std::string& line : Lines)
        box.Details += line + "\n";
    Dialogs().MessageBox(DialogParent(), box);
}

// ---- commands -------------------------------------------------------------

void TfrmMain::OpenFile1Click()
{
    Guarded([this] { OpenCommand(); });
}

void TfrmMain::StopOpen1Click()
{
    Guarded([this] { StopOpen(); });
}

void TfrmMain::PopupMenu1Popup()
{
    Guarded([this] {
        // Extract needs an archive with listed entries, and Extract selected also needs at least
        // one selected row; Test and Properties need only the archive.
        const bool enabled = Archive != nullptr && HasEntries();
        ExtractAll1->setEnabled(enabled);
        ExtractFile1->setEnabled(enabled);
        ExtractSelected1->setEnabled(enabled && !StringGrid->SelectedEntries().empty());
        TestArchive1->setEnabled(Archive != nullptr);
        Properties1->setEnabled(Archive != nullptr);
    });
}

void TfrmMain::WMDropFiles(const std::vector<std::string>& Files)
{
    Guarded([&] { DropCommand(Files); });
}

void TfrmMain::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu1->popup(event->globalPos());
    event->accept();
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    // Rows dragged from this window are no archive to open.
    if (event->mimeData()->hasUrls() && event->source() == nullptr)
        event->acceptProposedAction();
}

// The drop is accepted again at each move, so it stays allowed as the pointer crosses the window's
// children.
void TfrmMain::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls() && event->source() == nullptr)
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event)
{
    // A drop from this window's own drag does nothing.
    if (event->source() != nullptr)
        return;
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
    Guarded([this] { ExtractCommand(); });
}

// ---- Extract selected, Find, Test archive ----------------------------------

void TfrmMain::ExtractSelected1Click()
{
    Guarded([this] {
        TChosenEntries chosen;
        const TEntryTableModel& rows = StringGrid->Rows();
        // SelectedEntries gives archive numbers in ascending order, so chosen lists them in
        // archive order whatever the current sort.
        for (const int entry : StringGrid->SelectedEntries())
            chosen.Add(entry, std::string(rows.EntryName(entry)), rows.IsFolderEntry(entry));
        ExtractSelectedCommand(chosen);
    });
}

void TfrmMain::Find1Click()
{
    Guarded([this] {
        FindEdit->show();
        // The layout is redone at once so the table moves below the newly shown box.
        PlaceControls();
        FindEdit->setFocus();
        FindEdit->selectAll();
    });
}

void TfrmMain::FindEditChange(const std::string& text)
{
    Guarded([&] {
        TEntryTableModel& rows = StringGrid->Rows();
        // Records whether a filter was on before the change. rowCount is the number of rows the
        // filter leaves, and EntryCount is every entry.
        const bool wasFiltering = !rows.Order().Filter().empty();
        rows.SetNameFilter(text);
        ShowFindCount(wasFiltering, rows.Order().Filter(), rows.rowCount(), rows.EntryCount());
    });
}

bool TfrmMain::FindKeyPressed(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Clearing the text runs FindEditChange with an empty filter before the box hides and the
        // table takes back the room.
        if (key->key() == Qt::Key_Escape) {
            FindEdit->clear();
            FindEdit->hide();
            PlaceControls();
            StringGrid->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            StringGrid->setFocus();
            // With no current row, the first shown row becomes current, so the keyboard starts at
            // the top of the list; a filter that leaves no rows sets no current row.
            if (StringGrid->Rows().rowCount() > 0 && !StringGrid->currentIndex().isValid())
                StringGrid->setCurrentIndex(StringGrid->Rows().index(0, 0));
            return true;
        }
    }
    // Every other event goes on to the line edit.
    return false;
}

void TfrmMain::Properties1Click()
{
    Guarded([this] {
        // Ignored during an extraction, as Test archive is.
        if (!ExtractionRunning())
            PropertiesCommand();
    });
}

void TfrmMain::TestArchive1Click()
{
    Guarded([this] {
        if (ExtractionRunning())
            return;
        if (!Archive)
            throw EOzloError("There is no archive to test.");
        const std::shared_ptr<TTarArchive> archive = Archive;
        // Rewound so the check reads from the first header. The shared pointer keeps the archive
        // alive even if a command run during the check's event processing replaces Archive.
        archive->Rewind();
        QProgressDialog progress(QStringLiteral("Testing the archive..."), QStringLiteral("Cancel"), 0, 1000, this);
        progress.setObjectName(QStringLiteral("dlgTest"));
        progress.setWindowTitle(QStringLiteral("Test archive"));
        progress.setWindowModality(Qt::WindowModal);
        // The progress window appears only once the test has taken 300 ms, so a quick test shows
        // none.
        progress.setMinimumDuration(300);
        TArchiveCheck check(*archive, FormatSettings());
        SetStatusText(1, "Testing the archive...");
        check.Run([&](int64_t position, int64_t total) {
            // Example: at position 250 of a total of 1000 the bar shows 250; with no known total
            // it stays at 0. Returning false after Cancel stops the check.
            progress.setValue(total > 0 ? static_cast<int>(position * 1000 / total) : 0);
            Application().ProcessMessages();
            return !progress.wasCanceled();
        });
        progress.reset();
        // Damage reported by TestedDamage is added as one more problem at the archive's current
        // position.
        if (!TestedDamage().empty()) {
            int64_t position = 0, total = 0;
            archive->GetPosition(position, total);
            check.AddProblem(position, TestedDamage());
        }
        // A stopped test is never counted as sound, yet its summary is shown as information, not
        // as a warning.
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
    // A target that starts with '/' never names an entry inside the archive.
    if (!target.empty() && target.front() == '/')
        return {};
    std::vector<std::string> parts;
    const size_t slash = link.rfind('/');
    // Example: link "a/b/c" with target "../d/./e" gives the path "a/b/../d/./e", whose parts
    // reduce to "a/d/e".
    const std::string path = (slash == std::string::npos ? std::string() : link.substr(0, slash + 1)) + target;
    size_t start = 0;
    // The <= test gives a path ending in '/' one last empty part; empty parts, such as those from
    // doubled slashes, are skipped.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            // A ".." above the archive's top leads outside its names, so no name is given.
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
    // Example: a symbolic link to a hard link is followed twice. A link whose target is its own
    // name finds itself each time and stops after 16 hops.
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
        // Searched from the last entry back, so the first match is the last entry of that name.
        for (int e = rows.EntryCount(); e-- > 0 && found < 0;) {
            const std::string_view name = rows.EntryName(e);
            if (name == target || (name.size() == target.size() + 2 && name.substr(0, 2) == "./" && name.substr(2) == target))
                found = e;
        }
        // A target not in the archive leaves the last link reached as the entry to open.
        if (found < 0)
            return Entry;
        Entry = found;
    }
    return Entry;
}

std::string TfrmMain::OpenFolder() const
{
    // Empty until FreshPrivateFolder has made the folder.
    return openFolder_ ? ToLocal(openFolder_->path()) : std::string();
}

std::string TfrmMain::FreshPrivateFolder(const std::string& Purpose)
{
    // One temporary folder per window, made at the first opening or drag and reused afterwards.
    if (!openFolder_) {
        // Made with only the user's permissions; removed with the window.
        openFolder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ozlotar-XXXXXX"));
        if (!openFolder_->isValid()) {
            const std::string why = ToLocal(openFolder_->errorString());
            openFolder_.reset();
            // The failed folder object is dropped, so the next call tries to make one again.
            throw EOzloError("Cannot make a private temporary folder to " + Purpose + ": " + why);
        }
    }
    // Each call gives a new numbered path under the folder, 1 on the first call and 2 on the next;
    // the subfolder itself is not made here.
    return OpenFolder() + PathDelim + std::to_string(++openedEntries_);
}

QMimeData* TfrmMain::DragOutData()
{
    QMimeData* data = nullptr;
    Guarded([&] {
        // No drag during a run or without an archive: data stays null.
        if (ExtractionRunning() || !Archive)
            return;
        const TEntryTableModel& rows = StringGrid->Rows();
        TChosenEntries chosen;
        std::vector<app::TDraggedEntry> dragged;
        for (const int entry : StringGrid->SelectedEntries()) {
            dragged.push_back({std::string(rows.EntryName(entry)), rows.IsFolderEntry(entry)});
            chosen.Add(entry, dragged.back().Name, dragged.back().IsFolder);
        }
        // An empty list of paths extracts nothing and drags nothing.
        const std::vector<std::string> paths = app::DraggedPaths(dragged, PathDelim);
        if (paths.empty())
            return;
        const std::string folder = FreshPrivateFolder("drag the entries out");
        // The selection is extracted before the drag begins, so the receiver is handed files
        // already written.
        RunExtractionInto(folder, &chosen);
        if (dlgExtract->ModalResult() != TModalResult::mrOk)
            return;  // stopped: nothing is dragged
        QList<QUrl> urls;
        for (const std::string& path : paths) {
            const QString written = QFile::decodeName(QByteArray::fromStdString(folder + PathDelim + path));
            const QFileInfo info(written);
            // isSymLink also keeps a written link whose target is missing; a path with nothing
            // written there is not offered.
            if (info.exists() || info.isSymLink())
                urls.push_back(QUrl::fromLocalFile(written));
        }
        if (urls.empty())
            return;
        data = new QMimeData;
        data->setUrls(urls);
    });
    return data;
}

void TfrmMain::OpenEntry(int Entry)
{
    Guarded([&] {
        // Calls during a run, without an archive or with an entry number outside the list are
        // ignored.
        if (ExtractionRunning() || !Archive || Entry < 0 || Entry >= StringGrid->Rows().EntryCount())
            return;
        const TEntryTableModel& rows = StringGrid->Rows();
        // Links are followed first, so opening a link opens the entry it leads to inside the
        // archive.
        Entry = LinkedEntry(Entry);
        const std::string name(rows.EntryName(Entry));
        // Folders and names ending in '/' have no document to open.
        if (rows.IsFolderEntry(Entry) || name.empty() || name.back() == '/')
            return;
        // A folder of its own for each opening, so that no question about
        // files already there comes up.
        const std::string folder = FreshPrivateFolder("open \"" + name + "\"");
        TChosenEntries chosen;
        chosen.Add(Entry, name, false);
        RunExtractionInto(folder, &chosen);
        const std::string path = folder + PathDelim + CleanEntryName(name);
        // A stopped run or a file missing after the run becomes an error shown in the error box.
        if (dlgExtract->ModalResult() != TModalResult::mrOk || !FileExists(path))
            throw EOzloError("\"" + name + "\" could not be written to be opened.");
        if (!Dialogs().OpenDocument(path))
            throw EOzloError("No application could open \"" + name + "\". Its copy is in " + folder + ".");
        SetStatusText(1, "Opened " + name);
    });
}

}  // namespace ozlo::gui
