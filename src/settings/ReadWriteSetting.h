// TRWSetting: the viewer's own choices for one show (password, close events, mouse
// sensitivity, music, run-time limit), kept in the registry under
// "Software\lumenvale\<show name without extension>" below HKEY_LOCAL_MACHINE.
//
// The fourteen values are declared once, in SettingValues below; Load, Save and the settings
// dialog's fill and save all walk that table.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <climits>

namespace gf { class Registry; }
struct SettingValue;

class TRWSetting {
public:
    // Computes KeyPath from the show's ProjectName (Windows-1252 bytes) and sets the defaults.
    // registryFile: the store's file; empty means the platform default.
    explicit TRWSetting(const QByteArray& projectName, const QString& registryFile = QString());
    virtual ~TRWSetting();

    // Reads all fourteen values in table order. False, fields untouched, when the key is missing
    // or cannot be opened. A value that cannot be read (missing number or flag, wrong type,
    // damaged line) takes its default and a number outside the dialog's range is clamped to it;
    // each such repair is a line of LoadNotes, also written once to stderr. A plain-text
    // password is replaced by its digest in the file (one save of that value alone).
    bool Load();
    // Writes all fourteen values. False when the key cannot be opened or created, or the file
    // cannot be replaced; the stored settings are then as they were and SaveProblem says why.
    bool Save();

    // What the last Load repaired or could not read, one line each, naming file and line.
    QStringList LoadNotes;
    // Why the last Save failed.
    QString SaveProblem;

    // True when typed, upper-cased (a to z only), matches the stored password.
    bool CheckPassword(const QString& typed) const;
    // Replaces Password by the digest of text upper-cased, with a fresh salt.
    void SetPassword(const QString& text);
    bool HasPassword() const { return !Password.isEmpty(); }

    QString KeyPath;
    QString RegistryFile;

    // Their defaults are in SettingValues, which the constructor applies.
    bool EnabledPassword{};
    QString Password;               // digest form (DigestMarker + Argon2id string) or plain
    int MouseSensitivity{};         // threshold; the dialog's track bar shows it mirrored
    bool MouseMove{};
    bool MouseLeftClick{};
    bool MouseRightClick{};
    bool MouseDoubleClick{};
    bool EscKey{};
    bool EnterKey{};
    bool SpecifiedKey{};
    QString KeyValue;               // the one character the specified key must produce
    bool EnabledMusic{};
    bool UseMaxRunTime{};
    int MaxRunTime{};               // minutes

    // Begins every digest-form password. The dialog trims what it accepts, so no plain password
    // of this store begins with a blank.
    static constexpr const char* DigestMarker = " $gf1$";

private:
    void setDefault(const SettingValue& value);
    void readValue(const gf::Registry& reg, const SettingValue& value);
    void protectPlainPassword(gf::Registry& reg);
    void note(const QString& line);
};

// Upper-cases a to z and leaves every other character as it is.
QString UpperAsciiLetters(const QString& text);

// One row of the value table. Exactly one of the three member pointers is set.
struct SettingValue {
    enum class Type { Flag, Number, Text };
    const char* Name;                 // registry value name
    Type Kind;                        // Flag and Number are dwords, Text is a string
    bool TRWSetting::*Flag;
    int TRWSetting::*Number;
    QString TRWSetting::*Text;
    int Default;                      // Flag and Number
    const char* DefaultText;          // Text
    const char* Control;              // the dialog control that edits it; nullptr: none
    int Min = INT_MIN;                // Number: the range the dialog can show and save
    int Max = INT_MAX;
    int MirrorAt = 0;                 // Number: the control shows MirrorAt - value; 0: the value

    // Where the control stands for a value, and the value a control position stands for.
    int ControlPosition(int value) const { return MirrorAt ? MirrorAt - value : value; }
    int ValueAtPosition(int position) const { return ControlPosition(position); } // its own inverse
};

// In the order Load reads and Save writes them.
extern const std::array<SettingValue, 14> SettingValues;
