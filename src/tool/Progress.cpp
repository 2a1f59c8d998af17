/*
 * Keeps running totals of files and bytes and turns them into one status line on stderr that is
 * redrawn in place. Start sets the totals, Add and FileDone raise the counts, and Note and Finish
 * wipe the line before they print. With a callback set, text goes there instead and nothing is
 * drawn.
 */
#include "tool/Progress.h"

#include <cstdio>
#include <unistd.h>

namespace gf::tool {
namespace {
constexpr qint64 RedrawMs = 100;

// Minutes are not split into hours: 3725 seconds give "62:05".
QString timeText(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

QString sizeText(qint64 bytes)
{
    if (bytes >= 1000LL * 1000 * 1000)
        return QString::number(bytes / 1e9, 'f', 1) + " GB";
    if (bytes >= 1000LL * 1000)
        return QString::number(bytes / 1e6, 'f', 1) + " MB";
    // Whole division drops the rest, so 1999 bytes show as "1 KB".
    if (bytes >= 1000)
        return QString::number(bytes / 1000) + " KB";
    return QString::number(bytes) + " bytes";
}

Progress::Progress() : onTerminal_(::isatty(STDERR_FILENO) == 1) { clock_.start(); }

Progress::Progress(std::function<void(const QString&)> lines) : lines_(std::move(lines)) { clock_.start(); }

void Progress::Start(int files, qint64 bytes)
{
    files_ = files;
    bytes_ = bytes;
    clock_.restart();
    draw(true);
}

void Progress::Add(qint64 bytes)
{
    bytesDone_ += bytes;
    draw(false);
}

void Progress::FileDone()
{
    ++filesDone_;
    draw(false);
}

void Progress::Note(const QString& line)
{
    if (lines_)
        return lines_(line);
    clearLine();
    std::fprintf(stderr, "%s\n", qPrintable(line));
    draw(true);
}

void Progress::Finish(const QString& summary)
{
    if (lines_)
        return lines_(summary);
    clearLine();
    std::fprintf(stderr, "%s\n", qPrintable(summary));
    // Zero files makes draw return at once, so a late Add cannot redraw below the summary.
    files_ = 0;
}

void Progress::draw(bool force)
{
    const qint64 now = clock_.elapsed();
    if (!onTerminal_ || files_ == 0 || (!force && now - lastDraw_ < RedrawMs))
        return;
    lastDraw_ = now;
    // Bytes per second from milliseconds: 5000000 bytes in 2000 ms give 2500000.
    const double rate = now > 0 ? bytesDone_ * 1000.0 / now : 0;
    const QString left = rate > 0 ? timeText(qint64((bytes_ - bytesDone_) / rate)) + " left" : QString();
    std::fprintf(stderr, "\r%d/%d files  %s of %s  %s/s  %s\033[K", filesDone_, files_, qPrintable(sizeText(bytesDone_)),
                 qPrintable(sizeText(bytes_)), qPrintable(sizeText(qint64(rate))), qPrintable(left));
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::clearLine()
{
    // Without a drawn line, no escape codes reach a redirected log.
    if (drawn_)
        std::fprintf(stderr, "\r\033[K");
    drawn_ = false;
}

} // namespace gf::tool
