/*
 * Drives TRWSetting against a registry text file in a temporary folder. Most tests write that file
 * with store, often filled by allValuesChanged, then call Load and check the values, the LoadNotes
 * and sometimes the text left on disk. The helper and the round trip both walk the SettingValues
 * table, and its order decides which line numbers the notes must name. Load can also write: a
 * plain password it finds is replaced in the file by a digest.
 */
#include "platform/store/Registry.h"
#include "settings/ReadWriteSetting.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ReadWriteSettingTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath("registry.reg"); }

    // Writes one key with the given lines below its header.
    void store(const QByteArray& key, const QByteArray& lines)
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\" + key + "]\n" + lines);
    }
};

TEST_F(ReadWriteSettingTest, KeyPathDropsTheExtensionOfTheLastComponent)
{
    // Only the last dot of the last component counts: my.show.v2.ssp loses just .ssp, and the dot
    // in dir.x stays because a backslash follows it. The single byte E9 must arrive as é.
    const std::pair<QByteArray, QString> cases[] = {
        {"Sunset.ssp", "Software\\lumenvale\\Sunset"},
        {"Sunset", "Software\\lumenvale\\Sunset"},
        {"my.show.v2.ssp", "Software\\lumenvale\\my.show.v2"},
        {"dir.x\\Sunset", "Software\\lumenvale\\dir.x\\Sunset"},
        {"Caf\xE9.ssp", "Software\\lumenvale\\Café"},
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(TRWSetting(name, file()).KeyPath, key) << name.constData();
}

TEST_F(ReadWriteSettingTest, FreshMachineKeepsTheDefaults)
{
    TRWSetting s("Sunset.ssp", file());
    EXPECT_FALSE(s.Load());
    EXPECT_FALSE(s.EnabledPassword);
    EXPECT_FALSE(s.HasPassword());
    EXPECT_EQ(s.MouseSensitivity, 5);
    EXPECT_TRUE(s.MouseMove);
    EXPECT_FALSE(s.MouseLeftClick);
    EXPECT_TRUE(s.MouseRightClick);
    EXPECT_TRUE(s.MouseDoubleClick);
    EXPECT_TRUE(s.EscKey);
    EXPECT_TRUE(s.EnterKey);
    EXPECT_FALSE(s.SpecifiedKey);
    EXPECT_EQ(s.KeyValue, QString("A"));
    EXPECT_TRUE(s.EnabledMusic);
    EXPECT_FALSE(s.UseMaxRunTime);
    EXPECT_EQ(s.MaxRunTime, 60);
    // A Load that finds no file must not create one.
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(ReadWriteSettingTest, SaveThenLoadRoundTripsEveryValue)
{
    TRWSetting a("Sunset.ssp", file());
    // Each value below differs from its default, so a value that Save or Load dropped would show
    // up as a mismatch. 0 and 999 are also the ends of their ranges and must pass unclamped.
    a.EnabledPassword = true;
    a.Password = "plain";
    a.MouseSensitivity = 0;
    a.MouseMove = false;
    a.MouseLeftClick = true;
    a.MouseRightClick = false;
    a.MouseDoubleClick = false;
    a.EscKey = false;
    a.EnterKey = false;
    a.SpecifiedKey = true;
    a.KeyValue = "";
    a.EnabledMusic = false;
    a.UseMaxRunTime = true;
    a.MaxRunTime = 999;
    ASSERT_TRUE(a.Save());

    TRWSetting b("Sunset.ssp", file());
    ASSERT_TRUE(b.Load());
    // Going through the table compares a setting added to it later as well, but that proves
    // something only if a is given a non-default value above.
    for (const SettingValue& v : SettingValues) {
        switch (v.Kind) {
        case SettingValue::Type::Flag: EXPECT_EQ(b.*v.Flag, a.*v.Flag) << v.Name; break;
        case SettingValue::Type::Number: EXPECT_EQ(b.*v.Number, a.*v.Number) << v.Name; break;
        case SettingValue::Type::Text:
            // The loaded password is a digest and can't be compared with the plain text; it is
            // checked after the loop.
            if (v.Text != &TRWSetting::Password) {
                EXPECT_EQ(b.*v.Text, a.*v.Text) << v.Name;
            }
            break;
        }
    }
    // A plain password comes back as its digest.
    EXPECT_TRUE(b.Password.startsWith(TRWSetting::DigestMarker));
    EXPECT_TRUE(b.CheckPassword("PLAIN"));
    // Flags are stored as 0 and 1 and the numbers as dwords.
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("\"Enabled password\"=dword:00000001\n"));
    // 999 is 3e7 in hexadecimal, padded to eight digits.
    EXPECT_TRUE(text.contains("\"Max Run Time\"=dword:000003e7\n"));
    EXPECT_TRUE(text.contains("\"Key Value\"=\"\"\n"));
}

TEST_F(ReadWriteSettingTest, NonZeroFlagReadsTrueAndMissingStringsReadEmpty)
{
    // The text values are left out on purpose; the flags and numbers are all present as zero.
    QByteArray lines;
    for (const SettingValue& v : SettingValues)
        if (v.Kind != SettingValue::Type::Text)
            lines += "\"" + QByteArray(v.Name) + "\"=dword:00000000\n";
    lines.replace("\"Mouse Move\"=dword:00000000", "\"Mouse Move\"=dword:00000002");
    store("Software\\lumenvale\\Sunset", lines);
    TRWSetting s("Sunset.ssp", file());
    ASSERT_TRUE(s.Load());
    EXPECT_TRUE(s.MouseMove);
    EXPECT_FALSE(s.EscKey);
    EXPECT_EQ(s.Password, QString());
    // A missing text in an existing key reads as empty, not as the default "A" that a fresh
    // machine keeps.
    EXPECT_EQ(s.KeyValue, QString());
}

// Every value stored with a non-default content, as Load would read it back.
QByteArray allValuesChanged()
{
    QByteArray lines;
    // 7 reads as true for a flag and lies inside both number ranges, so an undamaged file gives no
    // notes about clamping.
    for (const SettingValue& v : SettingValues)
        lines += "\"" + QByteArray(v.Name) + "\"="
                 + (v.Kind == SettingValue::Type::Text ? QByteArray("\"z\"") : QByteArray("dword:00000007")) + "\n";
    return lines;
}

TEST_F(ReadWriteSettingTest, UnreadableValueTakesItsDefaultAndTheOthersStillLoad)
{
    struct Case {
        const char* damaged; // the "Esc Key" line, or nullptr to leave it out
        const char* note;    // what the note says after file and line
        int line;            // the line named, 0 for a missing value
    } cases[] = {
        {nullptr, "Failed to get data for 'Esc Key'", 0},
        {"\"Esc Key\"=\"1\"", "Invalid data type for 'Esc Key'", 11},
        {"\"Esc Key\"=dword:zz", "Damaged data for 'Esc Key'", 11},
        {"\"Esc Key\"=hex:01,02", "Invalid data type for 'Esc Key'", 11},
        {"\"Esc Key", "Failed to get data for 'Esc Key'", 0}, // cut off: no value of that name
    };
    for (const Case& c : cases) {
        QByteArray lines = allValuesChanged();
        lines.replace("\"Esc Key\"=dword:00000007\n", c.damaged ? QByteArray(c.damaged) + "\n" : QByteArray());
        // A line that is no value at all must be passed over without a note of its own.
        if (!c.damaged)
            lines += "a line of garbage\n";
        store("Software\\lumenvale\\Sunset", lines);
        TRWSetting s("Sunset.ssp", file());
        ASSERT_TRUE(s.Load()) << c.note;
        EXPECT_TRUE(s.EscKey) << c.note << ": the default";
        // The default is false, so true can only come from the stored 7.
        EXPECT_TRUE(s.MouseLeftClick) << c.note << ": read from the file";
        EXPECT_EQ(s.MouseSensitivity, 7) << c.note;
        EXPECT_EQ(s.MaxRunTime, 7) << c.note;
        EXPECT_EQ(s.KeyValue, QString("z")) << c.note;
        const QString place = c.line ? QString("%1, line %2").arg(file()).arg(c.line) : file();
        // The whole list is compared: one damaged value gives exactly one note, and turning the
        // plain "z" password into a digest adds none.
        EXPECT_EQ(s.LoadNotes, QStringList{place + ": " + c.note + "; the default is used"});

        // Saving writes the value again: the next Load has nothing to repair.
        ASSERT_TRUE(s.Save());
        TRWSetting again("Sunset.ssp", file());
        ASSERT_TRUE(again.Load());
        EXPECT_TRUE(again.LoadNotes.isEmpty()) << again.LoadNotes.join('\n').toStdString();
        EXPECT_TRUE(again.EscKey);
    }
}

TEST_F(ReadWriteSettingTest, NumbersOutsideTheDialogsRangeAreClamped)
{
    const std::tuple<const char*, int, int> cases[] = {
        {"\"Max Run Time\"=dword:80000000", 1, 17}, {"\"Max Run Time\"=dword:ffffffff", 1, 17},
        {"\"Max Run Time\"=dword:00000000", 1, 17}, {"\"Max Run Time\"=dword:000003e8", 999, 17},
        {"\"Max Run Time\"=dword:000003e7", 999, 0},
    };
    for (const auto& [line, kept, noteLine] : cases) {
        QByteArray lines = allValuesChanged();
        lines.replace("\"Max Run Time\"=dword:00000007", line);
        // Out of range in every case, so its note always comes first and the Max Run Time note, if
        // there is one, second.
        lines.replace("\"Mouse Sensitivity\"=dword:00000007", "\"Mouse Sensitivity\"=dword:7fffffff");
        store("Software\\lumenvale\\Sunset", lines);
        TRWSetting s("Sunset.ssp", file());
        ASSERT_TRUE(s.Load());
        EXPECT_EQ(s.MaxRunTime, kept) << line;
        EXPECT_EQ(s.MouseSensitivity, 19) << line;
        ASSERT_EQ(s.LoadNotes.size(), noteLine ? 2 : 1) << s.LoadNotes.join('\n').toStdString();
        EXPECT_TRUE(s.LoadNotes[0].endsWith("'Mouse Sensitivity' is 2147483647, outside 0 to 19; 19 is used"));
        if (noteLine) {
            EXPECT_TRUE(s.LoadNotes[1].startsWith(QString("%1, line %2: 'Max Run Time' is ").arg(file()).arg(noteLine)));
        }
    }
}

TEST_F(ReadWriteSettingTest, PlainPasswordIsReplacedByItsDigestWhenFirstRead)
{
    QByteArray lines = allValuesChanged();
    lines.replace("\"Pwd\"=\"z\"", "\"Pwd\"=\"Old Secret\"");
    lines += "; a comment that stays\n";
    store("Software\\lumenvale\\Sunset", lines);
    const QByteArray other = "\n[HKEY_LOCAL_MACHINE\\Software\\lumenvale\\Other]\n\"Pwd\"=\"theirs\"\n";
    {
        // The inner scope closes the file, so the appended key is on disk before Load reads it.
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(other);
    }
    TRWSetting s("Sunset.ssp", file());
    ASSERT_TRUE(s.Load());
    EXPECT_TRUE(s.Password.startsWith(TRWSetting::DigestMarker));
    EXPECT_TRUE(s.CheckPassword("old secret"));
    // Case is ignored but the trailing space counts.
    EXPECT_FALSE(s.CheckPassword("Old Secret "));

    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.contains("Old Secret"));
    // Load changes the one value in place; comments and other keys must survive it.
    EXPECT_TRUE(text.contains("; a comment that stays\n"));
    EXPECT_TRUE(text.endsWith(other)) << "another show's plain value is not ours to change";
    EXPECT_TRUE(text.contains("\"Mouse Sensitivity\"=dword:00000007\n"));

    TRWSetting again("Sunset.ssp", file());
    ASSERT_TRUE(again.Load());
    // Hashing again would draw a new salt and change the text, so equality shows that the marker
    // was recognised.
    EXPECT_EQ(again.Password, s.Password) << "an existing digest is kept as it is";
}

TEST_F(ReadWriteSettingTest, OversizedFileIsToldAndSavingSaysWhy)
{
    // The padding alone is as long as the limit, so the header and values push the file over it.
    // It is one long comment line, leaving size as the only reason to refuse.
    store("Software\\lumenvale\\Sunset", allValuesChanged() + QByteArray(gf::Registry::MaxFileBytes, ';'));
    TRWSetting s("Sunset.ssp", file());
    EXPECT_FALSE(s.Load());
    EXPECT_EQ(s.MaxRunTime, 60);
    EXPECT_EQ(s.LoadNotes, QStringList{"'" + file() + "' is larger than 16 MB; the settings keep their defaults"});
    EXPECT_FALSE(s.Save());
    EXPECT_EQ(s.SaveProblem, "'" + file() + "' is larger than 16 MB");
}

TEST_F(ReadWriteSettingTest, PasswordsCompareCaseInsensitivelyForAsciiLettersOnly)
{
    TRWSetting plain("Sunset.ssp", file());
    // Assigned directly, the password stays plain text in memory; SetPassword below stores a
    // digest. CheckPassword has to give the same answers for both forms.
    plain.Password = "Secret é1";
    TRWSetting digest("Sunset.ssp", file());
    digest.SetPassword("Secret é1");
    EXPECT_TRUE(digest.Password.startsWith(TRWSetting::DigestMarker));
    EXPECT_FALSE(digest.Password.contains("Secret"));

    const std::pair<const char*, bool> typed[] = {
        {"Secret é1", true}, {"SECRET é1", true}, {"secret é1", true},
        {"Secret é1 ", false}, {" Secret é1", false}, {"SECRET É1", false}, {"Secret", false},
    };
    for (TRWSetting* s : {&plain, &digest})
        for (const auto& [text, ok] : typed)
            EXPECT_EQ(s->CheckPassword(QString::fromUtf8(text)), ok) << text;

    // Each digest gets its own salt; a stored plain value stays usable after a round trip.
    TRWSetting again("Sunset.ssp", file());
    again.SetPassword("Secret é1");
    // Equal passwords give different digests, so compare them through CheckPassword and not as
    // strings.
    EXPECT_NE(again.Password, digest.Password);
    ASSERT_TRUE(plain.Save());
    TRWSetting loaded("Sunset.ssp", file());
    ASSERT_TRUE(loaded.Load());
    EXPECT_TRUE(loaded.CheckPassword("sECRET é1"));
}

} // namespace
