// The English captions pack gives every Texts entry a manifest leaves out: the settings
// dialog's menus, pages, buttons and labels, the About box's two labels, the message for a
// missing file and the run window's menu. Entries the player never shows stay empty.
#pragma once

#include <array>

namespace gf::tool {

inline constexpr std::array<const char*, 51> DefaultTexts = {
    "File", "Save", "Exit", "Action", "", "Visit our website", "Help", "About",          // 0-7
    "Normal", "Advance", "Author Infomation", "Description", "OK", "Cancel",              // 8-13
    "Password Setting", "Enabled Password", "New Password", "Confirm",                    // 14-17
    "Mouse Sensitivity", "Low", "High", "Close Event", "Mouse Move", "Mouse Left Click",  // 18-23
    "Mouse Right Click", "Mouse Double Click", "Esc Key", "Enter Key", "A specify Key",   // 24-28
    "Notice: the key is case sensitivity", "Enabled Music",                               // 29-30
    "Has a maxmize run time once the screen save start up", "Max Run time", "Minutes",    // 31-33
    "Author Name:", "Our website:", "Email:", "Visit our website",                        // 34-37
    "Version", "Memory Available to Windows:", "", "", "", "",                            // 38-43
    "File not found : %s", "", "", "", "", "Setting", "Stop",                             // 44-50
};

} // namespace gf::tool
