// ViewerRules: the viewer's closing rules, shared by the run window and the flash window: the
// mouse-travel rule, the keys that close and the password gate. Where the two windows differ
// by design (which events may close at all, what a refused password resets), the window says
// so through an argument; the rules themselves are written once, here.
#pragma once

#include "show/GetPassword.h"

#include <QString>
#include <functional>

class QKeyEvent;
class TRWSetting;

// The closing keys' codes as the design numbers them.
inline constexpr int KeyEscape = 27;
inline constexpr int KeyEnter = 13;
// The closing key code of a key event (KeyEscape, KeyEnter), or 0.
int ClosingKeyCode(const QKeyEvent& event);

// What a mouse-travel close that the password refuses leaves behind.
enum class TravelReset {
    BeforeClosing, // the run window: a new reference and count before it asks to close
    WhenRefused,   // the flash window: kept while the close goes through, renewed when refused
};

class ViewerRules {
public:
    // The viewer's settings (the owner's, not owned) and the password prompt.
    const TRWSetting* Settings = nullptr;
    std::function<PasswordAnswer()> AskPasswordFn;
    // Whether the viewer's mouse and keys may close at all: not in the preview, not inside a
    // screen-saver daemon's window.
    bool ViewerMayClose = true;

    // The mouse-travel state; MouseRefX -10: no reference point yet.
    int MouseRefX = -10, MouseRefY = -10;
    int MouseMoves = 0;

    // Counts a move to (x, y) by the settings' sensitivity. When the move is the one that
    // closes, calls close (which answers whether the window closed) after resetting as asked.
    void MouseTravel(int x, int y, TravelReset reset, const std::function<bool()>& close);
    // Only moves the reference point (while a dialog is open, or where nothing may close).
    void SetMouseReference(int x, int y);

    // The reason a key down closes ("Esc key", "Enter key"), or null when it does not.
    const char* KeyDownCloses(int key) const;
    // Whether a typed character is the viewer's specified key (case counts).
    bool CharacterCloses(const QString& character) const;

    // True when no password is enabled, or the prompt was closed with OK on a text the
    // settings accept.
    bool PasswordGiven() const;
    bool PasswordEnabled() const;
};
