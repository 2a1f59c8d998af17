#include "platform/Registry.h"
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
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(ReadWriteSettingTest, SaveThenLoadRoundTripsEveryValue)
{
    TRWSetting a("Sunset.ssp", file());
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
    for (const SettingValue& v : SettingValues) {
        switch (v.Kind) {
        case SettingValue::Type::Flag: EXPECT_EQ(b.*v.Flag, a.*v.Flag) << v.Name; break;
        case SettingValue::Type::Number: EXPECT_EQ(b.*v.Number, a.*v.Number) << v.Name; break;
        case SettingValue::Type::Text: EXPECT_EQ(b.*v.Text, a.*v.Text) << v.Name; break;
        }
    }
    // Flags are stored as 0 and 1 and the numbers as dwords.
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("\"Enabled password\"=dword:00000001\n"));
    EXPECT_TRUE(text.contains("\"Max Run Time\"=dword:000003e7\n"));
    EXPECT_TRUE(text.contains("\"Key Value\"=\"\"\n"));
}

TEST_F(ReadWriteSettingTest, NonZeroFlagReadsTrueAndMissingStringsReadEmpty)
{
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
    EXPECT_EQ(s.KeyValue, QString());
}

TEST_F(ReadWriteSettingTest, MissingNumberRaisesAfterTheOthersWereRead)
{
    QByteArray lines;
    for (const SettingValue& v : SettingValues) {
        if (QByteArray(v.Name) == "Max Run Time")
            continue;
        lines += "\"" + QByteArray(v.Name) + "\"="
                 + (v.Kind == SettingValue::Type::Text ? QByteArray("\"z\"") : QByteArray("dword:00000007")) + "\n";
    }
    store("Software\\lumenvale\\Sunset", lines);
    TRWSetting s("Sunset.ssp", file());
    try {
        s.Load();
        FAIL() << "no error";
    } catch (const gf::RegistryError& e) {
        EXPECT_STREQ(e.what(), "Failed to get data for 'Max Run Time'");
    }
    EXPECT_EQ(s.MouseSensitivity, 7);
    EXPECT_EQ(s.KeyValue, QString("z"));
    EXPECT_TRUE(s.UseMaxRunTime);
    EXPECT_EQ(s.MaxRunTime, 60);
}

TEST_F(ReadWriteSettingTest, WrongTypeRaisesAndStopsReading)
{
    store("Software\\lumenvale\\Sunset", "\"Enabled password\"=dword:00000001\n\"Pwd\"=dword:00000001\n");
    TRWSetting s("Sunset.ssp", file());
    try {
        s.Load();
        FAIL() << "no error";
    } catch (const gf::RegistryError& e) {
        EXPECT_STREQ(e.what(), "Invalid data type for 'Pwd'");
    }
    EXPECT_TRUE(s.EnabledPassword);
    EXPECT_EQ(s.MouseSensitivity, 5);
}

TEST_F(ReadWriteSettingTest, PasswordsCompareCaseInsensitivelyForAsciiLettersOnly)
{
    TRWSetting plain("Sunset.ssp", file());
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
    EXPECT_NE(again.Password, digest.Password);
    ASSERT_TRUE(plain.Save());
    TRWSetting loaded("Sunset.ssp", file());
    ASSERT_TRUE(loaded.Load());
    EXPECT_TRUE(loaded.CheckPassword("sECRET é1"));
}

} // namespace
