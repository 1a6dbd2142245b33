// Every box and file dialog of the Windows program goes through one
// interface, so the tests can answer them from a script. The program uses
// the system's.
#pragma once

#include "WinApi.h"

#include <string>

namespace ozlo::win {

// The caption of the program's boxes.
inline constexpr const char* kBoxCaption = "Ozlo Tar Extractor";

enum class TBoxKind { Plain, Information, Warning, Error };
enum class TBoxButtons { OK, YesNo, OKCancel, CancelRetrySkipAll };
enum class TBoxAnswer { None, OK, Cancel, Yes, No, Retry, Skip, SkipAll };

struct TBox {
    std::string Text;
    TBoxKind Kind = TBoxKind::Plain;
    TBoxButtons Buttons = TBoxButtons::OK;
};

class TDialogs {
public:
    virtual ~TDialogs() = default;
    // A modal box in front of Owner; the button that closed it.
    virtual TBoxAnswer MessageBox(HWND Owner, const TBox& Box) = 0;
    // The open dialog, starting in InitialDir (the current folder when
    // empty); true with FileName set to the chosen file's full path.
    virtual bool OpenFile(HWND Owner, const std::string& InitialDir, std::string& FileName) = 0;
    // The folder picker, starting at Folder. A typed folder that does not
    // exist is made, with the folders above it, once the user agreed. True
    // with Folder set to the chosen folder.
    virtual bool SelectFolder(HWND Owner, std::string& Folder) = 0;
};

// The system's boxes and dialogs.
class TSystemDialogs : public TDialogs {
public:
    TBoxAnswer MessageBox(HWND Owner, const TBox& Box) override;
    bool OpenFile(HWND Owner, const std::string& InitialDir, std::string& FileName) override;
    bool SelectFolder(HWND Owner, std::string& Folder) override;
};

// The dialogs in use: the system's unless another set was installed.
TDialogs& Dialogs();
// Installs a set of dialogs (not owned); nullptr goes back to the system's.
void SetDialogs(TDialogs* Dialogs);

// A box of the program, in front of Owner.
TBoxAnswer ShowBox(HWND Owner, const std::string& Text, TBoxKind Kind, TBoxButtons Buttons);

}  // namespace ozlo::win
