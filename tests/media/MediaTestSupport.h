// Helpers for the media tests: one application object, waiting on the event loop, and media
// files written by our own code or by the installed ffmpeg.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace mediatest {

// The application object all media tests share; sound always goes to the null output.
inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "media_test";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("GLINTFORGE_AUDIO"))
        qputenv("GLINTFORGE_AUDIO", "null");
    // Never destroyed: Qt's own objects must not outlive it at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the event loop until done() holds or timeoutMs passed; answers done().
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline void Wait(int ms)
{
    WaitUntil([] { return false; }, ms);
}

inline void putLe(QByteArray& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A 16-bit mono PCM WAV file with a 440 Hz tone.
inline bool WriteWav(const QString& path, double seconds, int rate = 22050)
{
    const auto frames = std::uint32_t(seconds * rate);
    QByteArray out("RIFF");
    putLe(out, 36 + frames * 2, 4);
    out.append("WAVEfmt ");
    putLe(out, 16, 4);
    putLe(out, 1, 2);
    putLe(out, 1, 2);
    putLe(out, std::uint32_t(rate), 4);
    putLe(out, std::uint32_t(rate) * 2, 4);
    putLe(out, 2, 2);
    putLe(out, 16, 2);
    out.append("data");
    putLe(out, frames * 2, 4);
    for (std::uint32_t i = 0; i < frames; ++i)
        putLe(out, std::uint32_t(std::int16_t(8000 * std::sin(2 * M_PI * 440 * i / rate))) & 0xFFFF, 2);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

// Runs an installed program; false when it is missing or fails.
inline bool Run(const QString& program, const QStringList& args)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return false;
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline bool Ffmpeg(const QStringList& args)
{
    return Run(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
}

// A Standard MIDI File (format 1) at division 480: a tempo track with the given tempo changes
// (tick, microseconds per quarter) and one track of quarter notes lasting `ticks`.
inline QByteArray MidiBytes(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& tempos, std::uint32_t ticks)
{
    auto be = [](QByteArray& out, std::uint32_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    auto vlq = [](QByteArray& out, std::uint32_t v) {
        QByteArray bytes;
        bytes.prepend(char(v & 0x7F));
        while (v >>= 7)
            bytes.prepend(char(0x80 | (v & 0x7F)));
        out.append(bytes);
    };
    auto chunk = [&](QByteArray& out, const char* tag, const QByteArray& body) {
        out.append(tag, 4);
        be(out, std::uint32_t(body.size()), 4);
        out.append(body);
    };
    QByteArray tempo;
    std::uint32_t at = 0;
    for (auto [tick, us] : tempos) {
        vlq(tempo, tick - at);
        at = tick;
        tempo.append("\xFF\x51\x03", 3);
        be(tempo, us, 3);
    }
    vlq(tempo, 0);
    tempo.append("\xFF\x2F\x00", 3);

    QByteArray notes;
    notes.append("\x00\xC0\x00", 3);   // piano
    std::uint32_t done = 0;
    bool first = true;
    while (done + 480 <= ticks) {
        vlq(notes, 0);
        notes.append(first ? "\x90\x3C\x60" : "\x3C\x60", first ? 3 : 2);   // running status after the first
        first = false;
        vlq(notes, 480);
        notes.append("\x3C\x00", 2);
        done += 480;
    }
    vlq(notes, ticks - done);
    notes.append("\xFF\x2F\x00", 3);

    QByteArray file;
    QByteArray header;
    be(header, 1, 2);
    be(header, 2, 2);
    be(header, 480, 2);
    chunk(file, "MThd", header);
    chunk(file, "MTrk", tempo);
    chunk(file, "MTrk", notes);
    return file;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace mediatest
