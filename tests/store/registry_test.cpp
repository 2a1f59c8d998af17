/*
 * Checks gf::Registry, which keeps typed values under backslash-separated keys in a text file of
 * the Windows .reg format. The usual path is OpenKey, some writes, then Commit; most checks then
 * use a fresh Registry or the raw bytes, so that the answer comes from the disk and not from the
 * object that wrote it. Other tests start from prepared files that are damaged, UTF-16 or too
 * large. The crash and concurrency tests fork real writers, with saveRound writing a recognisable
 * set of values and checkWhole proving that the file holds one such set undivided.
 */
#include "platform/store/Registry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using gf::Registry;
using gf::RegistryError;

namespace {

QByteArray readAll(const QString& path)
{
    // A file that cannot be opened gives the same empty result as an empty file, so a missing file
    // shows up as a failed comparison.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // A failed ASSERT leaves only this helper; the calling test goes on. The data is flushed when
    // f is destroyed on return, so a Registry made afterwards sees all of it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Turns the outcome of f into text that EXPECT_EQ can compare. A call that does not throw gives a
// marker that matches no expected message, and exceptions of other types pass through to the test.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const RegistryError& e) {
        return e.what();
    }
    return "(no error)";
}

class RegistryTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Only the folder is made here; registry.reg does not exist until a test writes or commits it.
    void SetUp() override { QDir(dir.path()).mkpath("conf"); }
    QString path() const { return dir.filePath("conf/registry.reg"); }
};

TEST_F(RegistryTest, ValuesRoundTripWithTypesAndEscaping)
{
    Registry w(path());
    EXPECT_FALSE(w.KeyExists("Software\\lumenvale\\Sunset"));
    EXPECT_FALSE(w.OpenKey("Software\\lumenvale\\Sunset", false));
    ASSERT_TRUE(w.OpenKey("Software\\lumenvale\\Sunset", true));
    EXPECT_TRUE(w.WriteInteger("Count", -2));
    EXPECT_TRUE(w.WriteString("Text", "a \"quoted\" C:\\path ü"));
    EXPECT_TRUE(w.WriteString("Empty", ""));
    // A line break would split the entry over two lines of the file, so the write is refused; the
    // values around it are still saved by the Commit below.
    EXPECT_FALSE(w.WriteString("Broken", "two\nlines"));
    ASSERT_TRUE(w.Commit());

    const QByteArray file = readAll(path());
    EXPECT_TRUE(file.startsWith("Windows Registry Editor Version 5.00\n"));
    EXPECT_TRUE(file.contains("[HKEY_LOCAL_MACHINE\\Software\\lumenvale\\Sunset]\n"));
    // The number is stored as its 32-bit two's complement in hex: -2 is 2^32 - 2, fffffffe.
    EXPECT_TRUE(file.contains("\"Count\"=dword:fffffffe\n"));
    // Each quote and each backslash gets a backslash before it, so C:\path is stored as C:\\path,
    // and ü becomes the two UTF-8 bytes C3 BC.
    EXPECT_TRUE(file.contains("\"Text\"=\"a \\\"quoted\\\" C:\\\\path \xC3\xBC\"\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Registry r(path());
    // Key names match without regard to case. A parent such as Software\lumenvale exists because a
    // key below it does, even without a header of its own, but Software\lumen is only part of a
    // component and matches nothing.
    EXPECT_TRUE(r.KeyExists("software\\LUMENVALE\\sunset"));
    EXPECT_TRUE(r.KeyExists("Software\\lumenvale"));
    EXPECT_FALSE(r.KeyExists("Software\\lumen"));
    ASSERT_TRUE(r.OpenKey("Software\\lumenvale\\Sunset", false));
    EXPECT_EQ(r.ReadInteger("count"), -2);
    EXPECT_EQ(r.ReadString("Text"), QString("a \"quoted\" C:\\path ü"));
    EXPECT_EQ(r.ReadString("Empty"), QString());
    // A missing string reads as an empty one, whereas a missing integer throws, as the next check
    // shows.
    EXPECT_EQ(r.ReadString("Missing"), QString());
    EXPECT_EQ(errorOf([&] { r.ReadInteger("Missing"); }), "Failed to get data for 'Missing'");
    EXPECT_EQ(errorOf([&] { r.ReadInteger("Text"); }), "Invalid data type for 'Text'");
    EXPECT_EQ(errorOf([&] { r.ReadString("Count"); }), "Invalid data type for 'Count'");
}

TEST_F(RegistryTest, DamagedFileKeepsItsLinesAndReportsOnlyWhatIsAskedFor)
{
    const QByteArray damaged =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\lumenvale\\Sunset]\r\n"
        "\"Max Run Time\"=dword:00000007\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\lumenvale\\Sunset]\r\n"
        "\"Good\"=dword:0000000a\r\n"
        "garbage that is no entry\r\n"
        "\"Bad number\"=dword:xyz\r\n"
        "\"Open string\"=\"never closed\r\n"
        "\"Blob\"=hex:01,02,\\\r\n"
        "  03,04\r\n"
        "\"After blob\"=\"still read\"\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\lumenvale\\Broken\r\n"
        "\"Orphan\"=dword:00000001\r\n"
        "\x01\xff\xfe binary junk\r\n";
    writeAll(path(), damaged);

    Registry r(path());
    ASSERT_TRUE(r.OpenKey("Software\\lumenvale\\Sunset", false));
    EXPECT_EQ(r.ReadInteger("Good"), 10);
    // This entry follows the two-line Blob, so reading it shows that the parser finds the end of a
    // continued value.
    EXPECT_EQ(r.ReadString("After blob"), QString("still read"));
    EXPECT_EQ(errorOf([&] { r.ReadInteger("Blob"); }), "Invalid data type for 'Blob'");
    // The value of another root and the one under a broken header belong to no key here.
    EXPECT_EQ(errorOf([&] { r.ReadInteger("Max Run Time"); }), "Failed to get data for 'Max Run Time'");
    EXPECT_EQ(errorOf([&] { r.ReadInteger("Orphan"); }), "Failed to get data for 'Orphan'");
    // Opening the key succeeded despite these two lines; each one throws only when it is read.
    // Open string is text, yet ReadInteger reports damage and not a wrong type, so damage is
    // checked first.
    for (const auto& [name, line] : {std::pair{"Bad number", 8}, std::pair{"Open string", 9}}) {
        EXPECT_EQ(errorOf([&] { r.ReadInteger(name); }), std::string("Damaged data for '") + name + "'");
        EXPECT_EQ(r.LineOf(name), line) << name;
    }
    EXPECT_EQ(r.LineOf("Good"), 6);
    EXPECT_EQ(r.LineOf("Missing"), 0);
    EXPECT_THROW(r.ReadString("Open string"), RegistryError);

    // Saving replaces only the values written; every other line stays byte for byte.
    ASSERT_TRUE(r.WriteInteger("Good", 11));
    // A damaged value can be overwritten without being read first, and its line is then replaced
    // in place.
    ASSERT_TRUE(r.WriteInteger("Bad number", 3));
    ASSERT_TRUE(r.WriteString("New", "n"));
    ASSERT_TRUE(r.Commit());
    QByteArray expected = damaged;
    // A rewritten line ends in a bare \n while untouched lines keep their \r\n, so the saved file
    // has mixed line ends.
    expected.replace("\"Good\"=dword:0000000a\r\n", "\"Good\"=dword:0000000b\n");
    expected.replace("\"Bad number\"=dword:xyz\r\n", "\"Bad number\"=dword:00000003\n");
    // A new value goes after the last entry of its own key, ahead of the broken header, and not at
    // the end of the file.
    expected.replace("\"After blob\"=\"still read\"\r\n", "\"After blob\"=\"still read\"\r\n\"New\"=\"n\"\n");
    EXPECT_EQ(readAll(path()), expected);
}

TEST_F(RegistryTest, ValueSavedAfterADanglingContinuationReadsBack)
{
    // The key's last line ends with a continuation backslash and nothing follows it.
    writeAll(path(), "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\lumenvale\\Sunset]\r\n"
                     "\"Blob\"=hex:01,02,\\\r\n  03\r\n\"Cut\"=hex:00,\\");
    Registry w(path());
    ASSERT_TRUE(w.OpenKey("Software\\lumenvale\\Sunset", false));
    ASSERT_TRUE(w.WriteString("Pwd", "p"));
    ASSERT_TRUE(w.Commit());
    Registry r(path());
    ASSERT_TRUE(r.OpenKey("Software\\lumenvale\\Sunset", false));
    EXPECT_EQ(r.ReadString("Pwd"), QString("p"));
    EXPECT_EQ(errorOf([&] { r.ReadInteger("Blob"); }), "Invalid data type for 'Blob'");
    EXPECT_EQ(r.LineOf("Pwd"), 7);
}

TEST_F(RegistryTest, FileThatCannotBeWrittenOrReadGivesNoKey)
{
    // A plain file where the folder should be: nothing can be created below it.
    writeAll(dir.filePath("blocked"), "not a folder");
    Registry blocked(dir.filePath("blocked/registry.reg"));
    EXPECT_FALSE(blocked.OpenKey("Software\\lumenvale\\Sunset", true));
    EXPECT_FALSE(blocked.KeyExists("Software\\lumenvale\\Sunset"));

    // A folder where the file should be cannot be read.
    Registry folder(dir.path());
    EXPECT_FALSE(folder.OpenKey("Software\\lumenvale\\Sunset", true));

    // A key name that would break the file's line structure is refused.
    Registry r(dir.filePath("other.reg"));
    EXPECT_FALSE(r.OpenKey("Software\\lumenvale\\Sun]\n[HKEY_LOCAL_MACHINE\\X", true));
}

TEST_F(RegistryTest, Utf16ExportIsReadAndTheFirstSaveKeepsItAsBackup)
{
    const QString text = "Windows Registry Editor Version 5.00\r\n\r\n"
                         "[HKEY_LOCAL_MACHINE\\Software\\lumenvale\\Sunset]\r\n"
                         "\"Max Run Time\"=dword:0000000a\r\n\"Key Value\"=\"\u00e9\"\r\n";
    for (const bool little : {true, false}) {
        // The byte order mark comes first: FF FE for little endian, FE FF for big endian.
        QByteArray utf16 = little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (QChar c : text) {
            // Splits each 16-bit unit by hand so the result does not depend on the machine's byte
            // order: é is 00E9, written E9 00 in the little-endian pass and 00 E9 in the other.
            const char low = char(c.unicode() & 0xFF), high = char(c.unicode() >> 8);
            utf16 += little ? low : high;
            utf16 += little ? high : low;
        }
        writeAll(path(), utf16);
        // The first pass leaves a backup behind; with it gone, the one checked below must come
        // from this pass's own Commit.
        QFile::remove(path() + ".bak");

        Registry r(path());
        ASSERT_TRUE(r.OpenKey("Software\\lumenvale\\Sunset", false)) << little;
        EXPECT_EQ(r.ReadInteger("Max Run Time"), 10);
        EXPECT_EQ(r.ReadString("Key Value"), QString("\u00e9"));
        ASSERT_TRUE(r.WriteInteger("Max Run Time", 11));
        ASSERT_TRUE(r.Commit());
        EXPECT_EQ(readAll(path() + ".bak"), utf16) << "the original, byte for byte";
        const QByteArray saved = readAll(path());
        EXPECT_TRUE(saved.startsWith("Windows Registry Editor Version 5.00\r\n")) << "one encoding: UTF-8";
        EXPECT_TRUE(saved.contains("\"Max Run Time\"=dword:0000000b\n"));
        EXPECT_TRUE(saved.contains("\"Key Value\"=\"\xC3\xA9\"\r\n"));

        // Later saves have nothing left to convert: the backup stays the UTF-16 original.
        ASSERT_TRUE(r.WriteInteger("Max Run Time", 12));
        ASSERT_TRUE(r.Commit());
        EXPECT_EQ(readAll(path() + ".bak"), utf16);
    }
}

TEST_F(RegistryTest, OversizedFileIsNamedAsTheProblem)
{
    QByteArray big = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\lumenvale\\Sunset]\n";
    // The filler alone reaches the limit, so the header lines before it push the file over.
    // Semicolons start a comment in this format, which leaves size as the only thing wrong.
    big += QByteArray(Registry::MaxFileBytes, ';');
    writeAll(path(), big);
    Registry r(path());
    EXPECT_FALSE(r.OpenKey("Software\\lumenvale\\Sunset", false));
    EXPECT_EQ(r.Problem(), "'" + path() + "' is larger than 16 MB");
    // Asking to create the key must not start a new file over the oversized one; the size check
    // below confirms that it is left alone.
    EXPECT_FALSE(r.OpenKey("Software\\lumenvale\\Sunset", true));
    EXPECT_EQ(r.Problem(), "'" + path() + "' is larger than 16 MB");
    EXPECT_EQ(readAll(path()).size(), big.size());

    // A key or file that is merely missing is no problem to report.
    Registry fresh(dir.filePath("conf/fresh.reg"));
    EXPECT_FALSE(fresh.OpenKey("Software\\lumenvale\\Sunset", false));
    EXPECT_TRUE(fresh.Problem().isEmpty());
}

// Saves all values of key with the same counter, plus a large text so the write takes a while.
void saveRound(const QString& path, const QString& key, int round)
{
    // Each round uses a new Registry. If the key cannot be opened the round is dropped silently,
    // and it is left to checkWhole to notice.
    Registry r(path);
    if (!r.OpenKey(key, true))
        return;
    for (int v = 0; v < 14; ++v)
        r.WriteInteger(QString("Value %1").arg(v), round);
    // The letter follows the round and repeats after 26: round 0 fills the text with a, round 27
    // with b, round 114 with k.
    r.WriteString("Payload", QString(200000, QChar('a' + round % 26)));
    r.Commit();
}

// Every value of key carries the same round: the file holds one save whole. Answers the round.
int checkWhole(const QString& path, const QString& key)
{
    // Value 0 names the round and the 13 other numbers and the payload must agree with it, so a
    // file mixing two saves fails. The -1 for a missing key is a round no caller ever saves. A
    // missing or damaged number throws out of here as RegistryError.
    Registry r(path);
    if (!r.OpenKey(key, false)) {
        ADD_FAILURE() << "key missing";
        return -1;
    }
    const int round = r.ReadInteger("Value 0");
    for (int v = 1; v < 14; ++v)
        EXPECT_EQ(r.ReadInteger(QString("Value %1").arg(v)), round);
    EXPECT_EQ(r.ReadString("Payload"), QString(200000, QChar('a' + round % 26)));
    return round;
}

TEST_F(RegistryTest, KilledSaveLeavesTheOldOrTheNewFile)
{
    const QString key = "Software\\lumenvale\\Crash";
    // Round 0 is complete before the first fork, so a child killed before its first save still
    // leaves a whole key to check.
    saveRound(path(), key, 0);
    {
        // A second key that the children never write: each of their saves has to carry it over.
        Registry other(path());
        ASSERT_TRUE(other.OpenKey("Software\\lumenvale\\Other", true));
        other.WriteString("Keep", "me");
        ASSERT_TRUE(other.Commit());
    }
    // The wait before the kill grows from 1000 to 41800 microseconds (1000 + 24 * 1700) over the
    // 25 attempts.
    for (int attempt = 0; attempt < 25; ++attempt) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop has no exit, so the child never returns into the test framework; only the
            // SIGKILL ends it.
            for (int round = 1;; ++round)
                saveRound(path(), key, round);
        }
        // Spread the kill over every phase of a save.
        ::usleep(static_cast<useconds_t>(1000 + attempt * 1700));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The child has been reaped, so nothing writes any more. The round is not compared, since
        // any whole save will do.
        checkWhole(path(), key);
        Registry other(path());
        ASSERT_TRUE(other.OpenKey("Software\\lumenvale\\Other", false));
        EXPECT_EQ(other.ReadString("Keep"), QString("me"));
    }
}

TEST_F(RegistryTest, ConcurrentSavesNeitherMixNorLoseKeys)
{
    const QString shared = "Software\\lumenvale\\Shared";
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        // The child must leave through _exit: returning would run the fixture's teardown, and its
        // QTemporaryDir would delete the folder that the parent and the other child still use.
        if (children[c] == 0) {
            for (int i = 0; i < 15; ++i) {
                saveRound(path(), shared, c * 100 + i);
                saveRound(path(), QString("Software\\lumenvale\\Own%1").arg(c), i);
            }
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        // The exit status means something only after a normal exit, hence WIFEXITED first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const int round = checkWhole(path(), shared);
    // Whichever child commits last wins the shared key, with round 0 * 100 + 14 or 1 * 100 + 14.
    EXPECT_TRUE(round == 14 || round == 114) << round;
    // Only one child writes each Own key, so an older round or a missing key here would mean that
    // the other child saved over it from an outdated copy of the file.
    EXPECT_EQ(checkWhole(path(), "Software\\lumenvale\\Own0"), 14);
    EXPECT_EQ(checkWhole(path(), "Software\\lumenvale\\Own1"), 14);
}

TEST(RegistryLocation, ComesFromTheEnvironment)
{
    // GLINTFORGE_REGISTRY names the file itself, while XDG_CONFIG_HOME names only the folder above
    // glintforge/registry.reg.
    qputenv("GLINTFORGE_REGISTRY", "/somewhere/store.reg");
    EXPECT_EQ(Registry::DefaultPath(), QString("/somewhere/store.reg"));
    qunsetenv("GLINTFORGE_REGISTRY");
    qputenv("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(Registry::DefaultPath(), QString("/cfg/glintforge/registry.reg"));
    qunsetenv("XDG_CONFIG_HOME");
    // With neither variable set the path falls back to .config; only its end is compared, as the
    // part before it depends on the user.
    EXPECT_TRUE(Registry::DefaultPath().endsWith("/.config/glintforge/registry.reg"));
}

} // namespace
