/*
 * Moves one show's settings between a TRWSetting object and its registry key by walking a single
 * table of member pointers. The constructor applies the table's defaults first, so the object is
 * usable even when Load finds no key. Load then replaces the values one by one, repairing bad
 * ones, and finally turns a plain password into a digest. Save stages every value and commits once
 * at the end. CheckPassword accepts both password forms and tells them apart by DigestMarker.
 */
#include "settings/ReadWriteSetting.h"

#include "platform/text/CodePages.h"
#include "platform/store/Registry.h"

#include "platform/Errors.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sodium.h>

namespace {

using T = SettingValue::Type;

// The three builders fill SettingValue by position, so their initializers must follow the order of
// its fields. Each sets one member pointer and leaves the other two null, matching Kind.
constexpr SettingValue flag(const char* name, bool TRWSetting::*member, bool def, const char* control)
{
    return {name, T::Flag, member, nullptr, nullptr, def ? 1 : 0, nullptr, control};
}
constexpr SettingValue number(const char* name, int TRWSetting::*member, int def, int min, int max,
                              const char* control, int mirrorAt = 0)
{
    return {name, T::Number, nullptr, member, nullptr, def, nullptr, control, min, max, mirrorAt};
}
constexpr SettingValue text(const char* name, QString TRWSetting::*member, const char* def, const char* control)
{
    return {name, T::Text, nullptr, nullptr, member, 0, def, control};
}

// Only an extension is cut; folders in the name stay part of the key.
QString keyName(const QByteArray& projectName)
{
    QString name = gf::DecodeCodePage(projectName, 1252);
    const qsizetype dot = name.lastIndexOf('.');
    qsizetype component = -1;
    for (QChar c : {QChar('\\'), QChar('/'), QChar(':')})
        component = std::max(component, name.lastIndexOf(c));
    // A dot counts only after the last separator: "demo.exe" becomes "demo", while
    // "C:\my.shows\demo" stays whole because its dot is at 5 and the last separator at 11. With
    // neither present both are -1 and nothing is cut.
    if (dot > component)
        name.truncate(dot);
    return name;
}

} // namespace

// A new row needs the array size raised here and in the header. A size larger than the number of
// rows would leave a zeroed row whose null name Load and Save would pass to the registry.
const std::array<SettingValue, 14> SettingValues = {{
    flag("Enabled password", &TRWSetting::EnabledPassword, false, "ckbEnabledPassword"),
    text("Pwd", &TRWSetting::Password, "", nullptr),
    // The track bar's positions 1 to 20 show 20 - the threshold: high means sensitive.
    number("Mouse Sensitivity", &TRWSetting::MouseSensitivity, 5, 0, 19, "tbMouseSensitivity", 20),
    flag("Mouse Move", &TRWSetting::MouseMove, true, "ckbMouseMove"),
    flag("Mouse Left Click", &TRWSetting::MouseLeftClick, false, "ckbMouseLeftClick"),
    flag("Mouse Right Click", &TRWSetting::MouseRightClick, true, "ckbMouseRightClick"),
    flag("Mouse Double Click", &TRWSetting::MouseDoubleClick, true, "ckbMouseDoubleClick"),
    flag("Esc Key", &TRWSetting::EscKey, true, "ckbEscKey"),
    flag("Enter Key", &TRWSetting::EnterKey, true, "ckbEnterkey"),
    flag("Specified Key", &TRWSetting::SpecifiedKey, false, "ckbSpecifyKey"),
    text("Key Value", &TRWSetting::KeyValue, "A", "edtKeyValue"),
    flag("Enabled Music", &TRWSetting::EnabledMusic, true, "ckbEnabledMusic"),
    flag("Use Max Run Time", &TRWSetting::UseMaxRunTime, false, "ckbMaxRuntime"),
    number("Max Run Time", &TRWSetting::MaxRunTime, 60, 1, 999, "udMaxRunTime"),
}};

// SetPassword and CheckPassword both fold their text through this, so changing which letters it
// folds would stop existing digests from matching.
QString UpperAsciiLetters(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c >= QChar('a') && c <= QChar('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

TRWSetting::TRWSetting(const QByteArray& projectName, const QString& registryFile)
    : KeyPath("Software\\lumenvale\\" + keyName(projectName)), RegistryFile(registryFile)
{
    for (const SettingValue& v : SettingValues)
        setDefault(v);
}

TRWSetting::~TRWSetting() = default;

void TRWSetting::setDefault(const SettingValue& v)
{
    switch (v.Kind) {
    case T::Flag: this->*v.Flag = v.Default != 0; break;
    case T::Number: this->*v.Number = v.Default; break;
    case T::Text: this->*v.Text = QString::fromLatin1(v.DefaultText); break;
    }
}

namespace {

gf::Registry storeOf(const QString& registryFile)
{
    return registryFile.isEmpty() ? gf::Registry() : gf::Registry(registryFile);
}

// "<file>, line 7" or "<file>" for a value that has no line.
QString placeOf(const gf::Registry& reg, const char* name)
{
    const int line = reg.LineOf(QString::fromLatin1(name));
    return line > 0 ? QStringLiteral("%1, line %2").arg(reg.FilePath()).arg(line) : reg.FilePath();
}

} // namespace

void TRWSetting::note(const QString& line)
{
    // Load clears this list, so it gets the line on every Load, whereas the set below lasts for
    // the whole process and is shared by all objects.
    LoadNotes.append(line);
    // The run window and the dialog it opens read the same file: each repair is told once.
    static std::set<QString> told;
    if (told.insert(line).second) {
        std::fprintf(stderr, "glintforge: %s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
    }
}

void TRWSetting::readValue(const gf::Registry& reg, const SettingValue& v)
{
    try {
        switch (v.Kind) {
        case T::Flag: this->*v.Flag = reg.ReadInteger(v.Name) != 0; break;
        case T::Text: this->*v.Text = reg.ReadString(v.Name); break;
        case T::Number: {
            const int stored = reg.ReadInteger(v.Name);
            // A stored sensitivity of 40 becomes 19 and one of -3 becomes 0. Only the object
            // changes here; the stored number stays until Save.
            this->*v.Number = std::clamp(stored, v.Min, v.Max);
            if (this->*v.Number != stored)
                note(QStringLiteral("%1: '%2' is %3, outside %4 to %5; %6 is used")
                         .arg(placeOf(reg, v.Name), v.Name).arg(stored).arg(v.Min).arg(v.Max).arg(this->*v.Number));
            break;
        }
        }
    } catch (const gf::RegistryError& e) {
        // The catch covers one value, so a damaged one falls back to its default and Load goes on
        // with the next row.
        setDefault(v);
        note(QStringLiteral("%1: %2; the default is used").arg(placeOf(reg, v.Name), QString::fromUtf8(e.what())));
    }
}

void TRWSetting::protectPlainPassword(gf::Registry& reg)
{
    // An empty password must stay empty, since HasPassword tests for that. A digest must not be
    // hashed again, or the typed password would no longer match it.
    if (Password.isEmpty() || Password.startsWith(QString::fromLatin1(DigestMarker)))
        return;
    try {
        // SetPassword assigns Password only after hashing has succeeded, so when it throws the
        // plain text is still in place.
        SetPassword(Password);
    } catch (const gf::Error&) {
        return; // the plain form still works; it is protected at the next chance
    }
    // One save of this value alone: the other values stay as the file has them.
    if (reg.WriteString("Pwd", Password))
        reg.Commit();
}

bool TRWSetting::Load()
{
    LoadNotes.clear();
    gf::Registry reg = storeOf(RegistryFile);
    // Load passes false so that reading does not create the key; Save passes true. A key that is
    // merely missing leaves Problem empty and is not noted.
    if (!reg.OpenKey(KeyPath, false)) {
        if (!reg.Problem().isEmpty())
            note(reg.Problem() + "; the settings keep their defaults");
        return false;
    }
    for (const SettingValue& v : SettingValues)
        readValue(reg, v);
    // Has to follow the loop, which fills Password, and come before CloseKey, because it writes
    // through the open key.
    protectPlainPassword(reg);
    reg.CloseKey();
    return true;
}

bool TRWSetting::Save()
{
    SaveProblem.clear();
    gf::Registry reg = storeOf(RegistryFile);
    if (!reg.OpenKey(KeyPath, true)) {
        SaveProblem = reg.Problem().isEmpty() ? QStringLiteral("the key '%1' cannot be stored").arg(KeyPath)
                                              : reg.Problem();
        return false;
    }
    bool staged = true;
    for (const SettingValue& v : SettingValues) {
        switch (v.Kind) {
        // The write stands left of && so that it still runs after an earlier value has failed;
        // staged stays false once any write fails.
        case T::Flag: staged = reg.WriteInteger(v.Name, this->*v.Flag ? 1 : 0) && staged; break;
        case T::Number: staged = reg.WriteInteger(v.Name, this->*v.Number) && staged; break;
        case T::Text: staged = reg.WriteString(v.Name, this->*v.Text) && staged; break;
        }
    }
    // Nothing is written unless every value can be kept in the file.
    if (!staged) {
        SaveProblem = QStringLiteral("a value holds a line break, which the settings file cannot keep");
        return false;
    }
    if (!reg.Commit()) {
        SaveProblem = reg.Problem();
        return false;
    }
    return true;
}

bool TRWSetting::CheckPassword(const QString& typed) const
{
    // Case of a to z does not matter in either form: "Abc1" matches a stored plain "aBC1".
    const QString upper = UpperAsciiLetters(typed);
    const QString marker = QString::fromLatin1(DigestMarker);
    if (!Password.startsWith(marker))
        return upper == UpperAsciiLetters(Password);
    // sodium_init may be called repeatedly; it returns 1 when already initialized, and only a
    // negative result is a failure. A digest cannot be checked then, so the answer is false.
    if (sodium_init() < 0)
        return false;
    // What follows the marker is libsodium's own string, which carries its salt and cost limits.
    // Verification takes them from there, so changing the limits in SetPassword leaves older
    // digests valid.
    const QByteArray digest = Password.mid(marker.size()).toLatin1();
    const QByteArray secret = upper.toUtf8();
    return crypto_pwhash_str_verify(digest.constData(), secret.constData(),
                                    static_cast<unsigned long long>(secret.size())) == 0;
}

void TRWSetting::SetPassword(const QString& text)
{
    if (sodium_init() < 0)
        throw gf::Error("The password library could not be started");
    // The folding and the UTF-8 encoding must stay the same as in CheckPassword, because the
    // digest is made over these exact bytes. Empty text gets a digest too, so HasPassword is true
    // afterwards.
    const QByteArray secret = UpperAsciiLetters(text).toUtf8();
    char digest[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(digest, secret.constData(), static_cast<unsigned long long>(secret.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw gf::Error("Out of memory while protecting the password");
    Password = QString::fromLatin1(DigestMarker) + QString::fromLatin1(digest);
}
