#include "WinDialogs.h"

#include "platform/Platform.h"
#include "platform/WideText.h"
#include "AppTexts.h"

#include <optional>
#include <vector>

namespace ozlo::win {

namespace {

TSystemDialogs systemDialogs;
TDialogs* current = nullptr;

// The Abort / Retry / Ignore box of the system, with its first and last
// buttons named Cancel and Skip while it comes up.
HHOOK renameHook = nullptr;

LRESULT CALLBACK RenameButtons(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE) {
        const HWND box = reinterpret_cast<HWND>(wParam);
        ::SetDlgItemTextW(box, IDABORT, L"Cancel");
        ::SetDlgItemTextW(box, IDIGNORE, L"Skip");
        ::UnhookWindowsHookEx(renameHook);
        renameHook = nullptr;
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

UINT StyleOf(const TBox& box)
{
    UINT style = MB_TASKMODAL;
    switch (box.Kind) {
    case TBoxKind::Warning: style |= MB_ICONWARNING; break;
    case TBoxKind::Error: style |= MB_ICONERROR; break;
    case TBoxKind::Plain: break;
    case TBoxKind::Information: style |= MB_ICONINFORMATION; break;
    }
    switch (box.Buttons) {
    case TBoxButtons::OK: style |= MB_OK; break;
    case TBoxButtons::YesNo: style |= MB_YESNO; break;
    case TBoxButtons::OKCancel: style |= MB_OKCANCEL; break;
    // A task dialog where there is one; else the three buttons of old.
    case TBoxButtons::CancelRetrySkipAll: style |= MB_ABORTRETRYIGNORE | MB_DEFBUTTON2; break;
    }
    return style;
}

TBoxAnswer AnswerOf(int id, TBoxButtons buttons)
{
    switch (id) {
    case IDOK: return TBoxAnswer::OK;
    case IDYES: return TBoxAnswer::Yes;
    case IDNO: return TBoxAnswer::No;
    case IDRETRY: return TBoxAnswer::Retry;
    case IDIGNORE: return TBoxAnswer::Skip;
    case IDABORT: return TBoxAnswer::Cancel;
    case IDCANCEL: return buttons == TBoxButtons::OK ? TBoxAnswer::OK : TBoxAnswer::Cancel;
    default: return TBoxAnswer::None;
    }
}

// What the folder picker was told and typed.
struct TPickState {
    std::wstring start;
    std::wstring selected;      // the folder selected in the tree
    std::wstring selectedName;  // its name as the picker shows it
    std::wstring chosen;        // a typed folder, made when it was missing
};

std::wstring PathOfItem(LPCITEMIDLIST item)
{
    wchar_t path[MAX_PATH] = {};
    return item != nullptr && ::SHGetPathFromIDListW(item, path) ? std::wstring(path) : std::wstring();
}

std::wstring DisplayNameOf(LPCITEMIDLIST item)
{
    SHFILEINFOW info{};
    if (item == nullptr || !::SHGetFileInfoW(reinterpret_cast<LPCWSTR>(item), 0, &info, sizeof info,
                                             SHGFI_PIDL | SHGFI_DISPLAYNAME))
        return {};
    return info.szDisplayName;
}

// A typed name counts from the folder selected in the tree unless it names
// a drive or starts at a root.
std::wstring FullTypedPath(const std::wstring& typed, const std::wstring& selected)
{
    const bool absolute = (typed.size() >= 2 && typed[1] == L':') || (!typed.empty() && (typed[0] == L'\\' || typed[0] == L'/'));
    if (absolute || selected.empty())
        return typed;
    return selected + (selected.back() == L'\\' ? L"" : L"\\") + typed;
}

// A typed folder: taken when it exists, made (with the folders above it)
// when the user agrees. False keeps the picker open.
bool AcceptTyped(HWND picker, TPickState& state, const std::wstring& typed)
{
    const std::wstring path = FullTypedPath(typed, state.selected);
    const std::string name = Utf8FromWide(path);
    if (!DirectoryExists(name)) {
        if (ShowBox(picker, "The folder \"" + name + "\" does not exist.\nDo you want to create it?",
                    TBoxKind::Warning, TBoxButtons::YesNo) != TBoxAnswer::Yes)
            return false;
        if (!ForceDirectories(name)) {
            ShowBox(picker, "The folder \"" + name + "\" could not be created.", TBoxKind::Warning, TBoxButtons::OK);
            return false;
        }
    }
    state.chosen = path;
    return true;
}

// OK with a name typed in the picker's edit box (not the selected folder's
// own name, which the picker writes there) goes to AcceptTyped first; the
// system's pickers differ in whether they check a typed name themselves.
LRESULT CALLBACK PickerOk(HWND picker, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        auto& state = *reinterpret_cast<TPickState*>(data);
        if (HWND edit = ::FindWindowExW(picker, nullptr, L"Edit", nullptr)) {
            wchar_t text[MAX_PATH * 2] = {};
            ::GetWindowTextW(edit, text, MAX_PATH * 2);
            const std::wstring typed = text;
            if (!typed.empty() && typed != state.selectedName && !AcceptTyped(picker, state, typed))
                return 0;
        }
    }
    return ::DefSubclassProc(picker, message, wParam, lParam);
}

int CALLBACK PickerEvent(HWND picker, UINT message, LPARAM lParam, LPARAM data)
{
    auto& state = *reinterpret_cast<TPickState*>(data);
    switch (message) {
    case BFFM_INITIALIZED:
        ::SetWindowSubclass(picker, PickerOk, 1, static_cast<DWORD_PTR>(data));
        if (!state.start.empty())
            ::SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(state.start.c_str()));
        break;
    case BFFM_SELCHANGED:
        state.selected = PathOfItem(reinterpret_cast<LPCITEMIDLIST>(lParam));
        state.selectedName = DisplayNameOf(reinterpret_cast<LPCITEMIDLIST>(lParam));
        break;
    case BFFM_VALIDATEFAILEDW:
        if (!state.chosen.empty())
            return 0;  // already taken at OK
        return AcceptTyped(picker, state, reinterpret_cast<const wchar_t*>(lParam)) ? 0 : 1;
    default: break;
    }
    return 0;
}

}  // namespace

TDialogs& Dialogs()
{
    return current != nullptr ? *current : systemDialogs;
}

void SetDialogs(TDialogs* dialogs)
{
    current = dialogs;
}

TBoxAnswer ShowBox(HWND Owner, const std::string& Text, TBoxKind Kind, TBoxButtons Buttons)
{
    return Dialogs().MessageBox(Owner, TBox{Text, Kind, Buttons});
}

namespace {

// The system's message box has at most three buttons: the error question
// with "Skip all" is a task dialog, a warning with Retry first. The common
// controls have task dialogs from version 6 on, which the program's manifest
// asks for; a program without it has none. None when there is none.
std::optional<TBoxAnswer> AskRetrySkipAllBox(HWND Owner, const std::string& Text)
{
    using TTaskDialogIndirect = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    static const auto taskDialogIndirect = reinterpret_cast<TTaskDialogIndirect>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"comctl32.dll"), "TaskDialogIndirect")));
    if (taskDialogIndirect == nullptr)
        return std::nullopt;
    enum { kSkip = 1000, kSkipAll };
    const TASKDIALOG_BUTTON buttons[] = {{IDCANCEL, L"Cancel"}, {IDRETRY, L"Retry"}, {kSkip, L"Skip"},
                                         {kSkipAll, L"Skip all"}};
    const std::wstring caption = WideText(kBoxCaption), content = WideText(Text);
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = Owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = caption.c_str();
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszContent = content.c_str();
    config.cButtons = sizeof buttons / sizeof buttons[0];
    config.pButtons = buttons;
    config.nDefaultButton = IDRETRY;
    int id = IDCANCEL;
    if (FAILED(taskDialogIndirect(&config, &id, nullptr, nullptr)))
        return std::nullopt;
    switch (id) {
    case IDRETRY: return TBoxAnswer::Retry;
    case kSkip: return TBoxAnswer::Skip;
    case kSkipAll: return TBoxAnswer::SkipAll;
    default: return TBoxAnswer::Cancel;
    }
}

}  // namespace

TBoxAnswer TSystemDialogs::MessageBox(HWND Owner, const TBox& Box)
{
    if (Box.Buttons == TBoxButtons::CancelRetrySkipAll) {
        if (const std::optional<TBoxAnswer> answer = AskRetrySkipAllBox(Owner, Box.Text))
            return *answer;
        renameHook = ::SetWindowsHookExW(WH_CBT, RenameButtons, nullptr, ::GetCurrentThreadId());
    }
    const int id = ::MessageBoxW(Owner, WideText(Box.Text).c_str(), WideText(kBoxCaption).c_str(), StyleOf(Box));
    if (renameHook != nullptr) {
        ::UnhookWindowsHookEx(renameHook);
        renameHook = nullptr;
    }
    return AnswerOf(id, Box.Buttons);
}

bool TSystemDialogs::OpenFile(HWND Owner, const std::string& InitialDir, std::string& FileName)
{
    // "label\0pattern\0...\0\0": the window's filters, from the shared
    // "label|pattern|..." text.
    std::wstring filter = WideText(app::kOpenFilter);
    for (wchar_t& c : filter)
        if (c == L'|')
            c = L'\0';
    filter.push_back(L'\0');
    std::vector<wchar_t> name(32768, L'\0');
    const std::wstring initial = WideText(InitialDir);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = Owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 2;
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrInitialDir = initial.empty() ? nullptr : initial.c_str();
    ofn.lpstrDefExt = L"tar";
    // A typed name of a file that does not exist is passed on as it is.
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    if (!::GetOpenFileNameW(&ofn))
        return false;
    FileName = Utf8FromWide(name.data());
    return true;
}

bool TSystemDialogs::SelectFolder(HWND Owner, std::string& Folder)
{
    TPickState state;
    state.start = WideText(Folder);
    BROWSEINFOW info{};
    info.hwndOwner = Owner;
    info.lpszTitle = L"Extract into this folder:";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_VALIDATE;
    info.lpfn = PickerEvent;
    info.lParam = reinterpret_cast<LPARAM>(&state);
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    LPITEMIDLIST item = ::SHBrowseForFolderW(&info);
    const std::wstring path = state.chosen.empty() ? PathOfItem(item) : state.chosen;
    const bool confirmed = item != nullptr || !state.chosen.empty();
    if (item != nullptr)
        ::CoTaskMemFree(item);
    if (!confirmed || path.empty())
        return false;
    Folder = Utf8FromWide(path);
    return true;
}

}  // namespace ozlo::win
