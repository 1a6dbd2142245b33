/*
 * Carries out the program's modal boxes and file dialogs with Qt, and routes every call through
 * Dialogs(). Dialogs() returns the set installed by SetDialogs, or the built-in TQtDialogs when
 * none is installed. MessageDlg and its wrappers build a TMessageBox captioned with the
 * application title and give it to whichever set is in use, parented to the active modal box or
 * window. Texts pass between the program's 8-bit strings and Qt's QString through FromLocal and
 * ToLocal at each boundary. The folder dialog differs from Qt's plain one: it refuses a file and
 * offers to create a missing folder before it closes.
 */
#include "Dialogs.h"

#include "Application.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace ozlo::gui {

namespace {

// The default set lives for the whole program, so Dialogs() can always return a reference to a
// set.
TQtDialogs qtDialogs;
// Not owned; SetDialogs sets it, and it stays nullptr while the Qt set is in use.
TDialogs* current = nullptr;

// Decodes with the local 8-bit codec; the size is passed explicitly, so embedded zero bytes are
// kept.
QString FromLocal(const std::string& text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// QFile::encodeName gives the path in the file system's own encoding, ready for the program's file
// calls such as ForceDirectories.
std::string ToLocal(const QString& text)
{
    const QByteArray bytes = QFile::encodeName(text);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// "label|pattern|label|pattern" as Qt's name filters "label (pattern)". The
// pattern "*.*" means every file, also those without a dot in their name.
QStringList NameFilters(const std::string& filter)
{
    const QStringList parts = FromLocal(filter).split(QLatin1Char('|'));
    QStringList result;
    // Parts are read two at a time, and a trailing label without a pattern is dropped. For
    // "Tar|*.tar;*.tgz|All|*.*" the result is "Tar (*.tar *.tgz)" and "All (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        // The filter text separates several patterns with semicolons, while Qt expects spaces.
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (pattern == QLatin1String("*.*"))
            pattern = QStringLiteral("*");
        result << parts[i] + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return result;
}

// The folder dialog: existing folders, or a typed name of a folder that does
// not exist yet, which is created (with the folders above it) once the user
// agreed.
class TFolderDialog : public QFileDialog {
public:
    explicit TFolderDialog(QWidget* parent) : QFileDialog(parent)
    {
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly, true);
        // The check below needs Qt's own dialog rather than the desktop's.
        setOption(QFileDialog::DontUseNativeDialog, true);
    }
    QString Chosen;

    // Returning without calling QDialog::accept keeps the dialog open. The user can then choose
    // again after picking an existing file, refusing the question or a failed creation.
    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.isEmpty())
            return;
        const QString path = files.first();
        const QFileInfo info(path);
        if (info.exists()) {
            if (!info.isDir())
                return;
        } else {
            const QString question =
                QStringLiteral("The folder \"%1\" does not exist.\nDo you want to create it?").arg(path);
            if (QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                      QMessageBox::Yes) != QMessageBox::Yes)
                return;
            // ForceDirectories receives the path in the file system's encoding and also creates
            // every missing folder above it.
            if (!ForceDirectories(ToLocal(path))) {
                QMessageBox::warning(this, windowTitle(),
                                     QStringLiteral("The folder \"%1\" could not be created.").arg(path));
                return;
            }
        }
        // Chosen is set only here, just before closing, so SelectDirectory finds it empty whenever
        // the dialog closed another way.
        Chosen = path;
        QDialog::accept();
    }
};

// The details of a box as a list under its text, open from the start: a
// read-only text that can be selected and copied.
void ShowDetails(QMessageBox& mb, const QString& details)
{
    mb.setDetailedText(details);
    // Once detailed text is set, the box carries a toggle button with the action role; clicking it
    // opens the details at once.
    for (QAbstractButton* b : mb.buttons()) {
        if (mb.buttonRole(b) == QMessageBox::ActionRole) {
            b->click();  // "Show Details..."
            break;
        }
    }
}

}  // namespace

TDialogs& Dialogs()
{
    return current != nullptr ? *current : qtDialogs;
}

void SetDialogs(TDialogs* dialogs)
{
    current = dialogs;
}

QWidget* DialogParent()
{
    // A box opened from another box belongs to that box rather than to the main window, so the
    // modal widget is preferred.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

bool TOpenDialog::Execute(QWidget* parent)
{
    return Dialogs().OpenFile(parent, *this);
}

TModalResult TQtDialogs::MessageBox(QWidget* parent, const TMessageBox& box)
{
    // mtCustom keeps NoIcon, as TMessageBox documents.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (box.Type) {
    case TMsgDlgType::mtWarning: icon = QMessageBox::Warning; break;
    case TMsgDlgType::mtError: icon = QMessageBox::Critical; break;
    case TMsgDlgType::mtInformation: icon = QMessageBox::Information; break;
    case TMsgDlgType::mtConfirmation: icon = QMessageBox::Question; break;
    case TMsgDlgType::mtCustom: break;
    }
    QMessageBox::StandardButtons buttons;
    if (box.Buttons & mbYes) buttons |= QMessageBox::Yes;
    if (box.Buttons & mbNo) buttons |= QMessageBox::No;
    if (box.Buttons & mbOK) buttons |= QMessageBox::Ok;
    if (box.Buttons & mbCancel) buttons |= QMessageBox::Cancel;
    if (box.Buttons & mbRetry) buttons |= QMessageBox::Retry;
    if (box.Buttons & mbSkip) buttons |= QMessageBox::Ignore;
    // An empty set of buttons falls back to OK, matching TMessageBox's default.
    if (buttons == QMessageBox::NoButton)
        buttons = QMessageBox::Ok;

    QMessageBox mb(icon, FromLocal(box.Caption), FromLocal(box.Text), buttons, parent);
    // Qt's Ignore button carries mbSkip and is given the program's label.
    if (QAbstractButton* skip = mb.button(QMessageBox::Ignore))
        skip->setText(QStringLiteral("Skip"));
    QAbstractButton* skipAll = nullptr;
    // Skip all has no standard button, so it is added as a custom one. Its exec result is no
    // standard value, which is why clickedButton is checked before the switch below.
    if (box.Buttons & mbSkipAll)
        skipAll = mb.addButton(QStringLiteral("Skip all"), QMessageBox::AcceptRole);
    // The first of Yes, OK and Retry that is present becomes the default button; with none of them
    // present, Qt keeps its own choice.
    for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Retry}) {
        if (buttons & b) {
            mb.setDefaultButton(b);
            break;
        }
    }
    if (!box.Details.empty())
        ShowDetails(mb, FromLocal(box.Details));
    const int result = mb.exec();
    if (skipAll != nullptr && mb.clickedButton() == skipAll)
        return TModalResult::mrSkipAll;
    switch (result) {
    case QMessageBox::Yes: return TModalResult::mrYes;
    case QMessageBox::No: return TModalResult::mrNo;
    case QMessageBox::Ok: return TModalResult::mrOk;
    case QMessageBox::Cancel: return TModalResult::mrCancel;
    case QMessageBox::Retry: return TModalResult::mrRetry;
    case QMessageBox::Ignore: return TModalResult::mrSkip;
    // Any other result counts as no button.
    default: return TModalResult::mrNone;
    }
}

bool TQtDialogs::OpenFile(QWidget* parent, TOpenDialog& dialog)
{
    QFileDialog fd(parent);
    fd.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a file that does not exist is passed on as it is.
    fd.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = NameFilters(dialog.Filter);
    fd.setNameFilters(filters);
    // FilterIndex is 1-based; when it is out of range, the selection stays as setNameFilters left
    // it.
    if (dialog.FilterIndex >= 1 && dialog.FilterIndex <= filters.size())
        fd.selectNameFilter(filters[dialog.FilterIndex - 1]);
    if (!dialog.DefaultExt.empty())
        fd.setDefaultSuffix(FromLocal(dialog.DefaultExt));
    if (!dialog.InitialDir.empty())
        fd.setDirectory(FromLocal(dialog.InitialDir));
    // A cancelled dialog leaves dialog.FileName unchanged.
    if (fd.exec() != QDialog::Accepted || fd.selectedFiles().isEmpty())
        return false;
    // absoluteFilePath gives the full path that TOpenDialog promises, even for a typed relative
    // name.
    dialog.FileName = ToLocal(QFileInfo(fd.selectedFiles().first()).absoluteFilePath());
    return true;
}

bool TDialogs::OpenDocument(const std::string& Path)
{
    // The 8-bit path becomes a local file URL, so the desktop picks the application by the file's
    // kind.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(FromLocal(Path)));
}

bool TQtDialogs::SelectDirectory(QWidget* parent, std::string& Directory)
{
    TFolderDialog fd(parent);
    fd.setDirectory(FromLocal(Directory));
    if (fd.exec() != QDialog::Accepted || fd.Chosen.isEmpty())
        return false;
    // On false, Directory keeps its starting value.
    Directory = ToLocal(QFileInfo(fd.Chosen).absoluteFilePath());
    return true;
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    // Every box of the program is captioned with Application().Title and parented to
    // DialogParent().
    return Dialogs().MessageBox(DialogParent(), TMessageBox{text, Application().Title, type, buttons});
}

void ShowMessage(const std::string& text)
{
    MessageDlg(text, TMsgDlgType::mtCustom, mbOK);
}

void ShowErrorBox(const std::string& message)
{
    MessageDlg(message, TMsgDlgType::mtError, mbOK);
}

bool AskInBox(const TCorruptHeaderQuery& Query)
{
    // Only Yes answers true; No, or a box closed any other way, answers false.
    return MessageDlg(QueryText(Query), TMsgDlgType::mtWarning, mbYes | mbNo) == TModalResult::mrYes;
}

void ShowInBox(const TSizeAdjustedNotice& Notice, const TFormatSettings& settings)
{
    ShowMessage(QueryText(Notice, settings));
}

}  // namespace ozlo::gui
