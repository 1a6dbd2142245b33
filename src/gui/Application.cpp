/*
 * Joins the Qt front end to the core. It provides the one application object, event pumping, the
 * command-line arguments, the locale's number and date texts turned into TFormatSettings, and the
 * look of forms.
 */
#include "Application.h"

#include "text/FormatText.h"

#include <QCoreApplication>
#include <QFont>
#include <QLocale>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace ozlo::gui {

TApplication& Application()
{
    // A function-local static is built on the first call; later calls return the same object.
    static TApplication app;
    return app;
}

void TApplication::ProcessMessages()
{
    // Handles the events already pending and returns without waiting for more.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

namespace {

std::string Local8Bit(const QString& text)
{
    // The core's texts are in the local 8-bit encoding.
    const QByteArray bytes = text.toLocal8Bit();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The text between the hours and the minutes of the locale's short time
// format ("HH:mm", "H.mm", ...), or none when the format has no such pair.
QString TimeSeparatorOf(const QString& format)
{
    // The last hour letter in either case is found first, then the first minute letter after it:
    // "HH:mm" yields ":".
    const qsizetype h = format.lastIndexOf(QLatin1Char('h'), -1, Qt::CaseInsensitive);
    if (h < 0)
        return {};
    qsizetype m = format.indexOf(QLatin1Char('m'), h + 1);
    if (m < 0)
        return {};
    QString sep = format.mid(h + 1, m - h - 1);
    sep.remove(QLatin1Char('\''));  // quoted literal text
    // A blank or quote-only separator yields none, so CompleteFormatSettings keeps ":".
    return sep.trimmed().isEmpty() ? QString() : sep.trimmed();
}

}  // namespace

std::vector<std::string> ArgumentsOf(int argc, char** argv)
{
    std::vector<std::string> params;
    // argv[0], the program's path, is left out.
    for (int i = 1; i < argc; ++i)
        params.emplace_back(argv[i]);
    return params;
}

TFormatSettings FormatSettingsOf(const QLocale& locale)
{
    TLocaleTexts texts;
    texts.DecimalSeparator = Local8Bit(locale.decimalPoint());
    texts.ThousandSeparator = Local8Bit(locale.groupSeparator());
    for (int month = 1; month <= 12; ++month)
        texts.ShortMonthNames[static_cast<size_t>(month - 1)] = Local8Bit(locale.monthName(month, QLocale::ShortFormat));
    texts.TimeSeparator = Local8Bit(TimeSeparatorOf(locale.timeFormat(QLocale::ShortFormat)));
    return CompleteFormatSettings(texts);
}

void ApplyFormLook(QWidget& form)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    form.setFont(font);
    QPalette pal = form.palette();
    // The window background takes the palette's button colour.
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    form.setPalette(pal);
    form.setAutoFillBackground(true);
}

}  // namespace ozlo::gui
