// Every modal box and dialog of the program goes through one interface, so
// the tests can answer them from a script. The program uses the Qt one.
#pragma once

#include "tar/TarReader.h"

#include <string>

class QWidget;

namespace ozlo::gui {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of a message box, as a set of bits.
enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbRetry = 16, mbSkip = 32, mbSkipAll = 64 };
using TMsgDlgButtons = unsigned;

// Which button closed a box; mrNone when it was closed otherwise.
enum class TModalResult { mrNone, mrOk, mrCancel, mrYes, mrNo, mrRetry, mrSkip, mrSkipAll };

struct TMessageBox {
    std::string Text;
    std::string Caption;
    TMsgDlgType Type = TMsgDlgType::mtCustom;  // mtCustom: no icon
    TMsgDlgButtons Buttons = mbOK;
    // Lines shown below the text in a list that can be selected and copied;
    // none when empty.
    std::string Details;
};

// The settings of an open-file dialog and, after it was confirmed, the chosen
// file's full path.
struct TOpenDialog {
    std::string DefaultExt;  // added to a typed name that has no extension
    std::string Filter;      // "label|pattern|label|pattern..."
    int FilterIndex = 1;     // 1-based entry of Filter selected when it opens
    std::string FileName;
    std::string InitialDir;  // the folder shown first; the current one when empty

    // Shows the dialog modally; true when a file was chosen.
    bool Execute(QWidget* parent);
};

class TDialogs {
public:
    virtual ~TDialogs() = default;
    // A modal message box; returns the button that closed it.
    virtual TModalResult MessageBox(QWidget* parent, const TMessageBox& box) = 0;
    // The open-file dialog; on true, dialog.FileName holds the chosen path.
    virtual bool OpenFile(QWidget* parent, TOpenDialog& dialog) = 0;
    // The folder-choice dialog, starting at Directory. The user may type a
    // folder that does not exist yet; it is then created, with every missing
    // folder above it, after the user agreed. On true Directory holds the
    // chosen folder.
    virtual bool SelectDirectory(QWidget* parent, std::string& Directory) = 0;
    // Opens a file with the desktop's default application for its kind;
    // false when there is none or it could not be started.
    virtual bool OpenDocument(const std::string& Path);
};

// The Qt boxes and file dialogs.
class TQtDialogs : public TDialogs {
public:
    TModalResult MessageBox(QWidget* parent, const TMessageBox& box) override;
    bool OpenFile(QWidget* parent, TOpenDialog& dialog) override;
    bool SelectDirectory(QWidget* parent, std::string& Directory) override;
};

// The dialogs in use: the Qt ones unless another set was installed.
TDialogs& Dialogs();
// Installs a set of dialogs (not owned); nullptr goes back to the Qt ones.
void SetDialogs(TDialogs* dialogs);

// The window a box should stay in front of: the active modal box or window.
QWidget* DialogParent();

// A box with the given icon and buttons, captioned with the application title.
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);
// A plain box with OK.
void ShowMessage(const std::string& text);
// The error box: the message, the application title, an error icon and OK.
void ShowErrorBox(const std::string& message);

// The reader's question in the program's box: a warning with Yes and No,
// true for Yes; the notice a plain box with OK.
bool AskInBox(const TCorruptHeaderQuery& Query);
void ShowInBox(const TSizeAdjustedNotice& Notice, const TFormatSettings& settings);

// The reader's questions and notices, in the program's boxes.
class TGuiTarPrompts : public TTarPrompts {
public:
    bool Ask(const TCorruptHeaderQuery& Query) override { return AskInBox(Query); }
    void Tell(const TSizeAdjustedNotice& Notice) override { ShowInBox(Notice, settings_); }
    void SetFormatSettings(const TFormatSettings& settings) { settings_ = settings; }

private:
    TFormatSettings settings_;
};

}  // namespace ozlo::gui
