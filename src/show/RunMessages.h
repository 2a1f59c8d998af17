// The run window's messages: their numbers, and the event that carries one. The numbers are
// kept as event types QEvent::User + number; the flash window, the cycle and the music
// playlist all speak them.
#pragma once

#include <QEvent>

enum RunMessage : int {
    MsgFlashEnded = 0x0485,      // wParam 1: the movie ended or its window closed
    MsgFlashFrame = 0x0486,      // wParam: the movie's current frame
    MsgCloseShow = 0x0571,
    MsgMusicStart = 0x0572,
    MsgMusicStop = 0x0573,
    MsgMusicPause = 0x0574,
    MsgMusicResume = 0x0575,
    MsgSettingsChanged = 0x0576, // sent, not posted
};

inline QEvent::Type RunMessageType(int message) { return static_cast<QEvent::Type>(QEvent::User + message); }

class RunMessageEvent : public QEvent {
public:
    RunMessageEvent(int message, qint64 wParam) : QEvent(RunMessageType(message)), Message(message), WParam(wParam) {}
    int Message;
    qint64 WParam;
};
