/*
 * Builds and runs the main Win32 window: an owner-data list of archive entries, a find box, Open
 * and Extract buttons, a status bar and a hidden extraction dialog, with the decisions left to
 * logic_. Entries arrive through AddEntry and are packed into fixed pages of rows and shared name
 * chunks. The list asks for each visible cell through LVN_GETDISPINFOW, which maps the shown row
 * through order_ (sort and filter) to an entry. Commands from buttons, accelerators, the context
 * menu and drops run inside Guarded, which counts nesting in busy_, turns exceptions into error
 * boxes and destroys the window once a close requested during work can go ahead.
 */
#include "MainWindow.h"

#include "AppTexts.h"
#include "WinDialogs.h"
#include "WinWindows.h"
#include "platform/Platform.h"
#include "platform/WideText.h"
#include "tar/EntryText.h"

#include <algorithm>
#include <new>

namespace ozlo::win {

namespace {

constexpr wchar_t kClassName[] = L"OzloTarMainWindow";
// The first size of the client area, the panel of the buttons at the right
// and the columns' first widths (the name column takes what the others
// leave), at 96 dots per inch.
constexpr int kClientWidth = 856, kClientHeight = 484;
constexpr int kPanelWidth = 90;
constexpr int kColumnWidths[3] = {419, 145, 177};

// Turns an exception into box text: a memory shortage gets its own sentence, a standard exception
// its what(), and anything else a general sentence.
std::string ErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return "There is not enough memory to go on with this.";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "An unexpected error stopped this action.";
    }
}

// Takes the system message font and rescales it from the system DPI to the window's. Example: a
// height of -12 at 96 DPI becomes MulDiv(-12, 144, 96) = -18 for a 144-DPI window.
HFONT MessageFont(UINT dpi)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    // The system's size is for its own DPI; the window's monitor may differ.
    metrics.lfMessageFont.lfHeight = ::MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi),
                                              static_cast<int>(DpiOf(nullptr)));
    // The caller owns the returned font: ApplyDpi deletes the old one once it is replaced, and the
    // destructor deletes the last.
    return ::CreateFontIndirectW(&metrics.lfMessageFont);
}

}  // namespace

// The order of steps matters here: the window exists before its DPI is read, the font before the
// controls that take it, and both before the dialog that shares them.
TMainWindow::TMainWindow(const TFormatSettings& Settings) : settings_(Settings)
{
    logic_.SetFormatSettings(Settings);
    logic_.KeepDatesAndPermissions = RememberedSwitch(kKeepDatesSetting, false);
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    static const bool registered = [instance] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = instance;
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kClassName;
        wc.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(kIconId));
        wc.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                                     ::GetSystemMetrics(SM_CXSMICON),
                                                     ::GetSystemMetrics(SM_CYSMICON), 0));
        return ::RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    // The first size is passed unscaled as the outer size; Show calls FitToScreen to set the real,
    // DPI-scaled size before the window appears.
    window_ = ::CreateWindowExW(WS_EX_ACCEPTFILES, kClassName, WideText(app::kCaption).c_str(),
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, kClientWidth,
                                kClientHeight, nullptr, nullptr, instance, this);
    dpi_ = DpiOf(window_);
    font_ = MessageFont(dpi_);
    CreateControls();
    accelerators_ = ::LoadAcceleratorsW(instance, MAKEINTRESOURCEW(kAcceleratorsId));
    dialog_ = std::make_unique<TExtractDialog>(window_, font_, dpi_);
    // Files dropped from Explorer arrive as WM_DROPFILES.
    ::DragAcceptFiles(window_, TRUE);
    // Each queued message goes first to the extraction dialog while it is shown, then to the
    // accelerators unless the main window is disabled (as it is while the dialog is up), then to
    // tab navigation.
    SetMessageFilter([this](MSG& message) {
        if (dialog_->PreTranslate(message))
            return true;
        if (::IsWindowEnabled(window_) && ::TranslateAcceleratorW(window_, accelerators_, &message))
            return true;
        return ::IsDialogMessageW(window_, &message) != FALSE;  // Tab between the controls
    });
}

// The filter goes first because it uses dialog_, and the dialog goes before its owner. Clearing
// GWLP_USERDATA makes WindowProc send the last messages from DestroyWindow to DefWindowProcW
// instead of to this object.
TMainWindow::~TMainWindow()
{
    SetMessageFilter(nullptr);
    dialog_.reset();
    if (window_ != nullptr && ::IsWindow(window_)) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
    // The font is deleted after the window and the dialog that use it are gone.
    if (font_ != nullptr)
        ::DeleteObject(font_);
}

// Every control is made at zero size; PlaceControls gives each one its place once the client size
// is known.
void TMainWindow::CreateControls()
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    auto make = [&](DWORD exStyle, const wchar_t* kind, const wchar_t* text, DWORD style, int id) {
        HWND control = ::CreateWindowExW(exStyle, kind, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0, 0, 0,
                                         window_,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        return control;
    };
    // With LVS_OWNERDATA the list keeps only a row count and asks for each cell's text through
    // LVN_GETDISPINFOW.
    list_ = make(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, 0);
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER |
                                                 LVS_EX_LABELTIP | LVS_EX_INFOTIP);
    for (int column = 0; column < 3; ++column) {
        const std::wstring title = WideText(app::kColumnTitles[column]);
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        c.fmt = column == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;  // sizes line up at the right
        c.cx = Scale(kColumnWidths[column], dpi_);
        c.pszText = const_cast<wchar_t*>(title.c_str());
        ListView_InsertColumn(list_, column, &c);
    }
    ListView_SetItemCountEx(list_, 1, LVSICF_NOSCROLL);  // one empty row at start
    // The find box stays hidden, taking no height, until ShowFind.
    find_ = make(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, kFindBoxId);
    ::SendMessageW(find_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(WideText(app::kFindHint).c_str()));
    ::ShowWindow(find_, SW_HIDE);
    // A sunken backdrop for the buttons. It is sent to the bottom of the sibling order so the
    // buttons paint over it.
    panel_ = make(WS_EX_STATICEDGE, L"STATIC", L"", SS_SUNKEN, 0);
    openButton_ = make(0, L"BUTTON", L"Open...", WS_TABSTOP | BS_PUSHBUTTON, kOpenCommand);
    extractButton_ = make(0, L"BUTTON", L"Extract...", WS_TABSTOP | BS_PUSHBUTTON, kExtractCommand);
    ::EnableWindow(extractButton_, FALSE);
    // The status bar's first part holds a fixed label; ShowStatus writes to the second part.
    status_ = make(0, STATUSCLASSNAMEW, L"", SBARS_SIZEGRIP, 0);
    ::SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L"Status  "));
    // Tab order: Extract..., Open..., the find box, the list.
    ::SetWindowPos(extractButton_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetWindowPos(openButton_, extractButton_, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetWindowPos(find_, openButton_, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetWindowPos(list_, find_, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetWindowPos(panel_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Over the list, in the grey of text that is not the point; it takes no
    // clicks, so a drop or a right click reaches the window below it.
    hint_ = make(0, L"STATIC", WideText(app::kEmptyHint).c_str(), SS_CENTER | SS_NOPREFIX, 0);
    ::SetWindowPos(hint_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Swaps the font for one at the new DPI and rescales the size and date columns; the name column is
// refitted by PlaceControls. The old font is deleted only after every control holds the new one.
void TMainWindow::ApplyDpi(UINT Dpi)
{
    if (Dpi == dpi_)
        return;
    dpi_ = Dpi;
    const HFONT old = font_;
    font_ = MessageFont(dpi_);
    for (HWND control : {list_, status_, openButton_, extractButton_, hint_, find_})
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    for (int column = 1; column < 3; ++column)
        ListView_SetColumnWidth(list_, column, Scale(kColumnWidths[column], dpi_));
    ::DeleteObject(old);
    PlaceControls();
}

void TMainWindow::PlaceControls()
{
    // Sending WM_SIZE makes the status bar size itself to the window's bottom edge, so its height
    // can be read before the rest is laid out.
    RECT client{};
    ::GetClientRect(window_, &client);
    ::SendMessageW(status_, WM_SIZE, 0, 0);
    RECT bar{};
    ::GetWindowRect(status_, &bar);
    const int w = client.right, h = client.bottom;
    // Example: a 484-pixel client with a 22-pixel status bar gives body = 462. At 96 DPI a shown
    // find box takes 23 of it and the list the other 439. max(0) covers a client shorter than the
    // bar.
    const int body = std::max(0, h - static_cast<int>(bar.bottom - bar.top));
    const int panel = Scale(kPanelWidth, dpi_);
    // The panel keeps to the right edge, the find box (while shown) keeps to
    // the top, the list fills the rest, the status bar keeps to the bottom;
    // Open... sits at the panel's top right.
    const int find = findShown_ ? std::min(body, Scale(23, dpi_)) : 0;
    ::MoveWindow(find_, 0, 0, std::max(0, w - panel), find, TRUE);
    ::MoveWindow(list_, 0, find, std::max(0, w - panel), body - find, TRUE);
    ::MoveWindow(panel_, w - panel, 0, panel, body, TRUE);
    ::MoveWindow(openButton_, w - Scale(83, dpi_), Scale(8, dpi_), Scale(76, dpi_), Scale(25, dpi_), TRUE);
    ::MoveWindow(extractButton_, w - panel + Scale(6, dpi_), Scale(39, dpi_), Scale(77, dpi_), Scale(25, dpi_), TRUE);
    // The first part ends at 50 scaled pixels; -1 makes the second part run to the right edge.
    const int parts[2] = {Scale(50, dpi_), -1};
    ::SendMessageW(status_, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
    FitNameColumn();
    PlaceEmptyHint();
}

void TMainWindow::PlaceEmptyHint()
{
    // One line across the list, halfway down the part below the titles.
    RECT list{}, titles{};
    ::GetClientRect(list_, &list);
    ::GetWindowRect(ListView_GetHeader(list_), &titles);
    const int top = titles.bottom - titles.top, line = Scale(20, dpi_);
    // Example: a 300-pixel list client with 24-pixel titles and a 20-pixel line gives y = 24 +
    // (300 - 24 - 20) / 2 = 152 in list coordinates. The point is then mapped into the window's
    // coordinates.
    const int y = top + std::max(0, (static_cast<int>(list.bottom) - top - line) / 2);
    POINT origin{0, y};
    ::MapWindowPoints(list_, window_, &origin, 1);
    ::MoveWindow(hint_, origin.x + Scale(4, dpi_), origin.y, std::max(0, static_cast<int>(list.right) - Scale(8, dpi_)),
                 line, TRUE);
}

void TMainWindow::FitNameColumn()
{
    // The name column takes the room the others leave.
    RECT listClient{};
    ::GetClientRect(list_, &listClient);
    const int others = ListView_GetColumnWidth(list_, 1) + ListView_GetColumnWidth(list_, 2);
    // The name column never gets narrower than its first width, so a narrow list scrolls sideways
    // rather than squeezing the names.
    ListView_SetColumnWidth(list_, 0, std::max(Scale(kColumnWidths[0], dpi_), static_cast<int>(listClient.right) - others));
}

void TMainWindow::FitToScreen()
{
    // The first size where it fits the monitor's work area, else as much as
    // fits; centred in that area with the frame.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT area = monitor.rcWork;
    RECT frame{0, 0, Scale(kClientWidth, dpi_), Scale(kClientHeight, dpi_)};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE)));
    // When the work area is smaller than the frame, each side is clamped to it. The centring
    // offset is then zero and the window starts at the area's edge.
    const int w = std::min<int>(frame.right - frame.left, area.right - area.left);
    const int h = std::min<int>(frame.bottom - frame.top, area.bottom - area.top);
    ::SetWindowPos(window_, nullptr, area.left + (area.right - area.left - w) / 2,
                   area.top + (area.bottom - area.top - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window is sized and laid out before it shows, so the first paint is right. logic_.Start gets
// the arguments only after the window is drawn, and runs inside Guarded, so its errors appear in a
// box and a close asked during it waits.
void TMainWindow::Show(int ShowCommand, const std::vector<std::string>& Params)
{
    FitToScreen();
    PlaceControls();
    ::ShowWindow(window_, ShowCommand);
    ::UpdateWindow(window_);
    Guarded([&] { logic_.Start(Params); });
}

// ---- messages -------------------------------------------------------------

LRESULT CALLBACK TMainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The object is stored, and window_ set, at WM_NCCREATE because CreateWindowExW has not yet
    // returned the handle to the constructor.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        reinterpret_cast<TMainWindow*>(create->lpCreateParams)->window_ = window;
    }
    auto* self = reinterpret_cast<TMainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Until CreateControls has made the list, and after the destructor clears the pointer,
    // messages go straight to DefWindowProcW, so OnMessage never runs without its controls.
    if (self == nullptr || self->list_ == nullptr)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT TMainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE: PlaceControls(); return 0;
    case WM_COMMAND:
        // From the find box only EN_CHANGE matters; its other notifications are swallowed here
        // rather than reaching Command.
        if (LOWORD(wParam) == kFindBoxId) {
            if (HIWORD(wParam) == EN_CHANGE)
                FindChanged();
            return 0;
        }
        // Every other id (buttons, accelerators, menu choices) goes to Command, which ignores ids
        // it does not know.
        Command(LOWORD(wParam));
        return 0;
    // The coordinates are signed screen positions; -1 for both means the menu was asked for from
    // the keyboard.
    case WM_CONTEXTMENU: ShowContextMenu(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))); return 0;
    case WM_DROPFILES: DropFiles(reinterpret_cast<HDROP>(wParam)); return 0;
    case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(lParam) == hint_) {  // the list's background, grey text
            const HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
            ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
        }
        break;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // Cells are never stored in the list; each paint asks for them here.
        if (header->hwndFrom == list_ && header->code == LVN_GETDISPINFOW) {
            FillCell(*reinterpret_cast<NMLVDISPINFOW*>(lParam));
            return 0;
        }
        if (header->hwndFrom == list_ && header->code == LVN_COLUMNCLICK) {
            ColumnClicked(reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem);
            return 0;
        }
        break;
    }
    case 0x02E0: {  // WM_DPICHANGED: the window moved to a monitor of another DPI
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        // The new DPI is applied after the window has taken the suggested rectangle, so the layout
        // uses the new size.
        ApplyDpi(HIWORD(wParam));
        return 0;
    }
    // WM_CLOSE never reaches DefWindowProcW, so Close alone decides when the window goes.
    case WM_CLOSE: Close(); return 0;
    case WM_DESTROY: ::PostQuitMessage(0); return 0;
    default: break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

// busy_ counts nested calls, since a box or pumped messages can run another command inside one.
// Only when the outermost call returns does a pending close destroy the window, so the window is
// not destroyed under a command that is still running.
template <typename Body>
void TMainWindow::Guarded(Body&& body)
{
    ++busy_;
    try {
        body();
    } catch (...) {
        const std::string message = ErrorText(std::current_exception());
        // The box is owned by the dialog during a run, else by the main window; see BoxOwner.
        ShowBox(BoxOwner(), message, TBoxKind::Error, TBoxButtons::OK);
    }
    if (--busy_ == 0 && closeAsked_)
        ::DestroyWindow(window_);
}

void TMainWindow::Command(int Id)
{
    switch (Id) {
    case kOpenCommand: Guarded([this] { logic_.OpenCommand(); }); break;
    case kExtractCommand: Guarded([this] { logic_.ExtractCommand(); }); break;
    case kPropertiesCommand: Guarded([this] { logic_.PropertiesCommand(); }); break;
    case kExtractSelectedCommand: ExtractSelected(); break;
    case kFindCommand: ShowFind(); break;
    case kSelectAllCommand: SelectAll(); break;
    case kKeepDatesCommand:
        // The switch is flipped and stored at once, so the constructor reads it back on the next
        // start.
        logic_.KeepDatesAndPermissions = !logic_.KeepDatesAndPermissions;
        RememberSwitch(kKeepDatesSetting, logic_.KeepDatesAndPermissions);
        break;
    case IDOK:  // Enter in the find box: on to the rows it left
        if (::GetFocus() == find_)
            ::SetFocus(list_);
        break;
    case IDCANCEL:  // Escape: clears the find box while typing in it, else stops an open
        if (::GetFocus() == find_)
            CloseFind();
        else
            Guarded([this] { logic_.StopOpen(); });
        break;
    default: break;
    }
}

void TMainWindow::Close()
{
    // The main window's end is the program's end. A run stops as Cancel
    // stops it, and the window goes once the run (or a listing in progress)
    // has returned.
    if (ExtractionRunning())
        dialog_->Cancel();
    // busy_ > 0 means a command is still on the stack; its Guarded destroys the window when it
    // returns.
    if (busy_ > 0)
        closeAsked_ = true;
    else
        ::DestroyWindow(window_);
}

void TMainWindow::DropFiles(HDROP Drop)
{
    // Every dropped item in order, as UTF-8 names.
    std::vector<std::string> files;
    // 0xFFFFFFFF asks for the count. Each name is measured with a null-buffer call, given one
    // extra wchar for the terminator, then cut to the length actually copied.
    const UINT count = ::DragQueryFileW(Drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring name(::DragQueryFileW(Drop, i, nullptr, 0) + 1, L'\0');
        name.resize(::DragQueryFileW(Drop, i, name.data(), static_cast<UINT>(name.size())));
        files.push_back(Utf8FromWide(name));
    }
    ::DragFinish(Drop);
    // The drop handle is released before the logic runs, so a long open does not hold it.
    Guarded([&] { logic_.DropCommand(files); });
}

HMENU TMainWindow::ContextMenu()
{
    HMENU menu = ::CreatePopupMenu();
    // The menu is built fresh each time and greyed by the current state: Extract needs an archive
    // with entries, Extract selected also needs a selection, and Properties needs only an archive.
    // The caller destroys it.
    const bool extract = logic_.Archive != nullptr && logic_.HasEntries();
    ::AppendMenuW(menu, MF_STRING, kOpenCommand, L"Open...\tCtrl+O");
    ::AppendMenuW(menu, MF_STRING | (extract ? 0u : MF_GRAYED), kExtractCommand, L"Extract...");
    const bool selected = extract && ListView_GetSelectedCount(list_) > 0;
    ::AppendMenuW(menu, MF_STRING | (selected ? 0u : MF_GRAYED), kExtractSelectedCommand,
                  L"Extract selected...\tCtrl+E");
    ::AppendMenuW(menu, MF_STRING, kFindCommand, L"Find\tCtrl+F");
    ::AppendMenuW(menu, MF_STRING | (logic_.Archive != nullptr ? 0u : MF_GRAYED), kPropertiesCommand, L"Properties");
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING | (logic_.KeepDatesAndPermissions ? MF_CHECKED : 0u), kKeepDatesCommand,
                  L"Keep dates and permissions");
    return menu;
}

void TMainWindow::ShowContextMenu(int X, int Y)
{
    if (X == -1 && Y == -1) {  // from the keyboard: at the list's corner
        RECT r{};
        ::GetWindowRect(list_, &r);
        X = r.left + Scale(8, dpi_);
        Y = r.top + Scale(8, dpi_);
    }
    HMENU menu = ContextMenu();
    // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, so the menu is destroyed
    // before the command runs; 0 means the menu was dismissed.
    const int id = ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, X, Y, 0, window_, nullptr);
    ::DestroyMenu(menu);
    if (id != 0)
        Command(id);
}

// ---- the list ---------------------------------------------------------------

void TMainWindow::FillCell(NMLVDISPINFOW& Info)
{
    // Only text is filled in; a request without LVIF_TEXT is left untouched.
    if ((Info.item.mask & LVIF_TEXT) == 0)
        return;
    // The list reads pszText after this returns, so the wide text must live in a member, and each
    // request overwrites the last.
    cell_ = WideText(CellText(Info.item.iItem, Info.item.iSubItem));
    // The text stays in cell_ until the next cell is asked for.
    Info.item.pszText = cell_.data();
}

std::string TMainWindow::CellText(int Row, int Column) const
{
    if (Row < 0 || static_cast<size_t>(Row) >= ShownRows())
        return {};  // the empty row, or none
    // A shown row maps through EntryOfRow to an entry index, so sorting and filtering never move
    // the stored rows.
    const TRow& row = RowAt(static_cast<size_t>(EntryOfRow(Row)));
    std::string text;
    switch (Column) {
    // The name is read in place from its chunk by offset and length; no terminator is stored.
    case 0: text.assign(chunks_[row.NameChunk].Bytes.get() + row.NameOffset, row.NameLength); break;
    case 1: AppendSizeText(text, row.Size, settings_); break;
    case 2: AppendDateTimeText(text, row.ModTime, settings_); break;
    default: break;
    }
    return text;
}

std::string_view TMainWindow::EntryName(int Entry) const
{
    const TRow& row = RowAt(static_cast<size_t>(Entry));
    return {chunks_[row.NameChunk].Bytes.get() + row.NameOffset, row.NameLength};
}

// Drops the order, every page and every name chunk, and sets the list to no rows. With rows_ at 0,
// the next AddEntry starts a new page and a new chunk.
void TMainWindow::ClearEntries()
{
    order_.Reset();
    ShowSortArrow();
    rows_ = 0;
    emptyRow_ = false;
    pages_.clear();
    chunks_.clear();
    ListView_SetItemCountEx(list_, 0, 0);
}

void TMainWindow::ShowEntries(bool Visible)
{
    if (Visible) {
        // The count includes the single placeholder row when the archive has no entries.
        ListView_SetItemCountEx(list_, static_cast<int>(ShownRows() + (emptyRow_ ? 1 : 0)), LVSICF_NOSCROLL);
        ::ShowWindow(list_, SW_SHOW);
        FitNameColumn();  // the rows may have brought a scroll bar
    } else {
        ::ShowWindow(list_, SW_HIDE);
    }
}

// Rows go into pages of kPageRows, a new page each time rows_ reaches a multiple of kPageRows, so
// earlier rows never move as the list grows. Names are packed end to end in chunks. Example: with
// 10 bytes free and a 20-byte name, a new chunk of max(kChunkBytes, 20) bytes is made and the old
// chunk's tail stays unused.
void TMainWindow::AddEntry(const TTarDirRec& Entry)
{
    if (rows_ % kPageRows == 0)
        pages_.push_back(std::make_unique<TRow[]>(kPageRows));
    const size_t length = Entry.Name.size();
    if (chunks_.empty() || chunks_.back().Size - chunks_.back().Used < length) {
        // A name longer than a chunk gets one of its own.
        const size_t size = std::max(kChunkBytes, length);
        chunks_.push_back(TChunk{std::make_unique<char[]>(size), size, 0});
    }
    TChunk& chunk = chunks_.back();
    std::copy(Entry.Name.begin(), Entry.Name.end(), chunk.Bytes.get() + chunk.Used);
    const bool folder = EntryKindOf(Entry) == TEntryKind::Folder;
    // The row stores the chunk's index, offset and length as 32-bit values, not a pointer, and the
    // folder flag as 1 or 0.
    pages_.back()[rows_ % kPageRows] = TRow{Entry.Size, Entry.ModTime, static_cast<uint32_t>(chunks_.size() - 1),
                                            static_cast<uint32_t>(chunk.Used), static_cast<uint32_t>(length),
                                            folder ? 1u : 0u};
    chunk.Used += length;
    ++rows_;
}

void TMainWindow::EndEntries()
{
    // An archive with no entries shows one empty row rather than none.
    emptyRow_ = rows_ == 0;
    ShowEntries(true);
}

// ---- sort and find -----------------------------------------------------------

size_t TMainWindow::ShownRows() const
{
    // With an active order the count is the sorted or filtered set; otherwise it is every row in
    // the order it arrived.
    return order_.Active() ? static_cast<size_t>(order_.RowCount(*this)) : rows_;
}

void TMainWindow::ColumnClicked(int Column)
{
    // Rows still coming in are not sorted: the order holds those listed.
    if (logic_.Opening() || rows_ == 0)
        return;
    Guarded([&] {
        // The order is rebuilt from the clicked column's key, then ShowOrder redraws from row 0.
        order_.Click(app::SortKeyOfColumn(Column), *this);
        ShowOrder();
    });
}

void TMainWindow::ShowOrder()
{
    // The selection is cleared because selected row numbers would point at other entries under the
    // new order.
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemCountEx(list_, static_cast<int>(ShownRows() + (emptyRow_ ? 1 : 0)), 0);
    if (ShownRows() > 0)
        ListView_EnsureVisible(list_, 0, FALSE);
    ::InvalidateRect(list_, nullptr, FALSE);
    ShowSortArrow();
}

void TMainWindow::ShowSortArrow()
{
    const HWND titles = ListView_GetHeader(list_);
    const int sorted = app::ColumnOfSortKey(order_.Key());
    for (int column = 0; column < 3; ++column) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        Header_GetItem(titles, column, &item);
        // The arrows are cleared on every column first, so only the sorted column shows one.
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        // Up while the rows go from small to large, down the other way.
        if (column == sorted)
            item.fmt |= order_.Descending() ? HDF_SORTDOWN : HDF_SORTUP;
        Header_SetItem(titles, column, &item);
    }
}

void TMainWindow::ShowFind()
{
    // The box is shown and laid out once; later calls only focus it, with its text selected so
    // typing replaces the last search.
    if (!findShown_) {
        findShown_ = true;
        ::ShowWindow(find_, SW_SHOW);
        PlaceControls();
    }
    ::SetFocus(find_);
    ::SendMessageW(find_, EM_SETSEL, 0, -1);
}

void TMainWindow::CloseFind()
{
    ::SetWindowTextW(find_, L"");  // the filter goes with the text
    findShown_ = false;
    ::ShowWindow(find_, SW_HIDE);
    PlaceControls();
    ::SetFocus(list_);
}

void TMainWindow::FindChanged()
{
    std::wstring wide(static_cast<size_t>(::GetWindowTextLengthW(find_)) + 1, L'\0');
    wide.resize(static_cast<size_t>(::GetWindowTextW(find_, wide.data(), static_cast<int>(wide.size()))));
    const std::string text = Utf8FromWide(wide);
    // Text equal to the current filter, or any change while an archive is still opening, does
    // nothing here.
    if (text == order_.Filter() || logic_.Opening())
        return;
    Guarded([&] {
        const bool wasFiltering = !order_.Filter().empty();
        order_.SetFilter(text, *this);
        ShowOrder();
        // The logic gets whether a filter was active before, the new filter, and the shown and
        // total row counts for the status text.
        logic_.ShowFindCount(wasFiltering, order_.Filter(), static_cast<int64_t>(ShownRows()),
                             static_cast<int64_t>(rows_));
    });
}

void TMainWindow::SelectAll()
{
    // Select all selects the text when the find box has focus; otherwise it selects every row
    // (index -1 applies to all), but only when there are shown rows.
    if (::GetFocus() == find_)
        ::SendMessageW(find_, EM_SETSEL, 0, -1);
    else if (ShownRows() > 0)
        ListView_SetItemState(list_, -1, LVIS_SELECTED, LVIS_SELECTED);
}

std::vector<int> TMainWindow::SelectedEntries() const
{
    std::vector<int> entries;
    const int shown = static_cast<int>(ShownRows());
    // The loop stops at the first selected index that is not below the shown count, so the
    // placeholder row never becomes an entry.
    for (int row = ListView_GetNextItem(list_, -1, LVNI_SELECTED); row >= 0 && row < shown;
         row = ListView_GetNextItem(list_, row, LVNI_SELECTED))
        entries.push_back(EntryOfRow(row));
    return entries;
}

void TMainWindow::ExtractSelected()
{
    Guarded([this] {
        TChosenEntries chosen;
        for (const int entry : SelectedEntries())
            chosen.Add(entry, std::string(EntryName(entry)), RowAt(static_cast<size_t>(entry)).IsFolder != 0);
        logic_.ExtractSelectedCommand(chosen);
    });
}

void TMainWindow::EnableExtract(bool Enabled)
{
    ::EnableWindow(extractButton_, Enabled ? TRUE : FALSE);
}

void TMainWindow::ShowEmptyHint(bool Visible)
{
    ::ShowWindow(hint_, Visible ? SW_SHOWNA : SW_HIDE);
}

void TMainWindow::TakeFocusBack()
{
    // A hidden window does nothing here, so it never takes the foreground.
    if (!::IsWindowVisible(window_))
        return;
    ::SetForegroundWindow(window_);
    ::SetFocus(list_);
}

std::string TMainWindow::WriteProblem(const std::string& Folder)
{
    // A file made and removed at once: the folder's attributes, a read-only
    // drive and the user's rights all show in that one answer.
    if (!DirectoryExists(Folder))
        return {};
    try {
        CreateTemporaryFile(Folder);
        return {};
    } catch (const EFCreateError&) {
        // The system's text for the last error is returned; a folder that does not exist reports
        // no problem here.
        return SystemErrorText(static_cast<int>(::GetLastError()));
    }
}

void TMainWindow::WarnWithList(const std::string& Text, const std::vector<std::string>& Lines)
{
    // The system's box copies its text with Ctrl+C.
    std::string text = Text + "\n";
    // The text is the first line, a blank line, then one line per entry.
    for (const std::string& line : Lines)
        text += "\n" + line;
    ShowBox(BoxOwner(), text, TBoxKind::Warning, TBoxButtons::OK);
}

// ---- status, caption, boxes -------------------------------------------------

void TMainWindow::ShowStatus(const std::string& Text)
{
    // A copy of the text is kept, and the bar shows it in its second part; the first part holds
    // the fixed label.
    status_text_ = Text;
    ::SendMessageW(status_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(WideText(Text).c_str()));
}

void TMainWindow::ShowCaption(const std::string& Text)
{
    ::SetWindowTextW(window_, WideText(Text).c_str());
}

void TMainWindow::ProcessMessages()
{
    win::ProcessMessages();
}

bool TMainWindow::ExtractionRunning() const
{
    // A visible dialog is what counts as a running extraction.
    return dialog_ != nullptr && dialog_->Visible();
}

HWND TMainWindow::BoxOwner() const
{
    // During a run, boxes are owned by the dialog, because the main window is disabled then.
    return ExtractionRunning() ? dialog_->Handle() : window_;
}

bool TMainWindow::AskYesNo(const std::string& Text)
{
    return ShowBox(BoxOwner(), Text, TBoxKind::Warning, TBoxButtons::YesNo) == TBoxAnswer::Yes;
}

void TMainWindow::Warn(const std::string& Text)
{
    ShowBox(BoxOwner(), Text, TBoxKind::Warning, TBoxButtons::OK);
}

void TMainWindow::Inform(const std::string& Text)
{
    ShowBox(BoxOwner(), Text, TBoxKind::Information, TBoxButtons::OK);
}

bool TMainWindow::ChooseArchive(const std::string& InitialDir, std::string& FileName)
{
    return Dialogs().OpenFile(window_, InitialDir, FileName);
}

bool TMainWindow::ChooseFolder(std::string& Folder)
{
    return Dialogs().SelectFolder(window_, Folder);
}

bool TMainWindow::Ask(const TCorruptHeaderQuery& Query)
{
    return AskYesNo(QueryText(Query));
}

void TMainWindow::Tell(const TSizeAdjustedNotice& Notice)
{
    // A size notice is shown as a plain box with OK, formatted with the window's settings.
    ShowBox(BoxOwner(), QueryText(Notice, settings_), TBoxKind::Plain, TBoxButtons::OK);
}

}  // namespace ozlo::win
