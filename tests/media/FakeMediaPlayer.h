// A media player for the show-logic tests: files "play" only when the test moves the clock,
// and every operation is logged.
#pragma once

#include "platform/media/MediaPlayer.h"

#include <QSet>
#include <QStringList>

class FakeMediaPlayer : public gf::IMediaPlayer {
public:
    // Files that fail to open, and the natural size and length every opened file reports.
    QSet<QString> Broken;
    QSize Natural{320, 240};
    qint64 FileLength = 10000;

    QStringList Log;       // "open NAME", "play", "pause", "resume", "stop", "close", "seek N"
    QStringList Opened;    // names opened successfully, in order
    bool Open_ = false;
    bool Playing = false;
    qint64 At = 0;
    QRect Rect;

    // Moves a playing file ms forward (to its end at most).
    void Advance(qint64 ms)
    {
        if (Open_ && Playing)
            At = std::min(At + ms, FileLength);
    }
    void ToEnd() { At = FileLength; }

    void SetFileName(const QString& fileName) override { Name = fileName; }
    QString FileName() const override { return Name; }
    bool Open() override
    {
        Log << "open " + Name;
        Open_ = !Broken.contains(Name);
        At = 0;
        Playing = false;
        Rect = Open_ ? QRect(QPoint(0, 0), Natural) : QRect(0, 0, 0, 0);
        if (Open_)
            Opened << Name;
        return Open_;
    }
    void Close() override
    {
        Log << "close";
        Open_ = false;
        Playing = false;
        At = 0;
    }
    bool IsOpen() const override { return Open_; }
    void Play() override
    {
        Log << "play";
        Playing = Open_;
    }
    void Pause() override
    {
        Log << "pause";
        Playing = false;
    }
    void Resume() override
    {
        Log << "resume";
        Playing = Open_;
    }
    void Stop() override
    {
        Log << "stop";
        Playing = false;
    }
    qint64 Position() const override { return Open_ ? At : 0; }
    void SetPosition(qint64 ms) override
    {
        Log << QStringLiteral("seek %1").arg(ms);
        if (Open_)
            At = std::clamp<qint64>(ms, 0, FileLength);
    }
    qint64 Length() const override { return Open_ ? FileLength : 0; }
    QRect DisplayRect() const override { return Rect; }
    void SetDisplayRect(const QRect& rect) override { Rect = rect; }

private:
    QString Name;
};
