/*
 * Judges whether mouse travel, a key or a typed character may close the show, and whether the
 * password check is passed. The key and character checks only answer, while mouse travel calls the
 * caller's close function itself. The switches and limits come from the shared Settings at each
 * call.
 */
#include "show/ViewerRules.h"

#include "settings/ReadWriteSetting.h"

#include <QKeyEvent>
#include <cstdlib>

int ClosingKeyCode(const QKeyEvent& event)
{
    if (event.key() == Qt::Key_Escape)
        return KeyEscape;
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
        return KeyEnter;
    return 0;
}

void ViewerRules::SetMouseReference(int x, int y)
{
    MouseRefX = x;
    MouseRefY = y;
}

void ViewerRules::MouseTravel(int x, int y, TravelReset reset, const std::function<bool()>& close)
{
    // An x of -10 marks that no reference point is set yet.
    if (MouseRefX == -10) {
        SetMouseReference(x, y);
        return;
    }
    // The reference point is the first point seen and is not moved by the counted moves, so
    // once the pointer is a threshold away every further move counts.
    const int sensitivity = Settings->MouseSensitivity;
    // Sensitivity 3 needs 30 pixels on either axis, ignores three such moves and closes on the
    // fourth; 0 closes on the first move of 10 pixels.
    const int threshold = sensitivity == 0 ? 10 : sensitivity * 10;
    if (std::abs(x - MouseRefX) < threshold && std::abs(y - MouseRefY) < threshold)
        return;
    ++MouseMoves;
    if (MouseMoves <= sensitivity)
        return;
    const auto restart = [&] {
        SetMouseReference(x, y);
        MouseMoves = 0;
    };
    // Restarting first means moves handled while close runs are measured afresh; otherwise
    // counting restarts only when close refuses.
    if (reset == TravelReset::BeforeClosing) {
        restart();
        close();
    } else if (!close()) {
        restart();
    }
}

const char* ViewerRules::KeyDownCloses(int key) const
{
    if (!ViewerMayClose)
        return nullptr;
    if (key == KeyEscape && Settings->EscKey)
        return "Esc key";
    if (key == KeyEnter && Settings->EnterKey)
        return "Enter key";
    return nullptr;
}

bool ViewerRules::CharacterCloses(const QString& character) const
{
    return ViewerMayClose && Settings->SpecifiedKey && character.size() == 1 && character == Settings->KeyValue;
}

bool ViewerRules::PasswordEnabled() const
{
    return Settings && Settings->EnabledPassword;
}

bool ViewerRules::PasswordGiven() const
{
    if (!PasswordEnabled())
        return true;
    const PasswordAnswer answer = AskPasswordFn();
    // An answer without Ok fails without the password being checked.
    return answer.Ok && Settings->CheckPassword(answer.Text);
}
