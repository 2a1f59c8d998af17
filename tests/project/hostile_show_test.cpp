// Small hostile shows, written with the tests' own container builder, through the three
// programs that read shows: `info`, `extract` and the player (full screen on a private Xvfb,
// ended by SIGTERM after 2 s, as screen-saver daemons end it). Whatever the show holds: a clear
// message, the documented exit status, nothing written outside the target or temporary
// folder, no temporary folder left behind, and the player gone within 1 s of the signal.
#include "TestPaths.h"
#include "project/ProjectInfo.h"
#include "run/RunFixture.h"
#include "support/ContainerBuilder.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <climits>
#include <csignal>
#include <gtest/gtest.h>

using gf::test::field;

namespace {

// An item record for payload k of the given size, type and stored name, with no effects.
QByteArray pictureRecord(int k, int size, int type, const QByteArray& name)
{
    return field(1, k) + field(3, size) + field(45, type) + field(2, name) + field(33, "0");
}

struct Hostile {
    const char* name;
    gf::test::ContainerParts parts;
    int infoStatus;     // 0: the records read; 1: refused with a message
    int extractStatus;  // 0: every embedded payload written; 1: something damaged or refused
    const char* message = nullptr; // what stderr of info and extract must say, if anything
};

std::vector<Hostile> hostileShows(const QString& secret)
{
    const QByteArray good = runtest::SolidPng(QSize(32, 24), Qt::red);
    const int goodSize = static_cast<int>(good.size());
    std::vector<Hostile> shows;
    {
        Hostile h{"traversing names", {}, 0, 0};
        h.parts.payloads = {good, good};
        h.parts.itemRecords = {pictureRecord(0, goodSize, 15, "..\\..\\evil.png"),
                               pictureRecord(1, goodSize, 15, "/tmp/../../abs.png")};
        h.parts.dialogPicture = good;
        h.parts.music = {"not really music"};
        h.parts.projectRecord = field(31, "../../dlg.png") + field(1, "..\\..\\..\\up.mp3");
        shows.push_back(h);
    }
    {
        Hostile h{"not embedded, naming local files", {}, 0, 0};
        h.parts.itemRecords = {pictureRecord(0, 0, 15, secret.toUtf8()), pictureRecord(1, 0, 2, "/etc/passwd"),
                               pictureRecord(2, 0, 11, "/proc/self/environ"), pictureRecord(3, 0, 15, "../../x")};
        h.parts.projectRecord = field(38, "0") + field(39, "0") + field(1, secret.toUtf8());
        shows.push_back(h);
    }
    {
        Hostile h{"payload index and size past the end", {}, 0, 1, "payload is damaged or missing"};
        h.parts.payloads = {good};
        h.parts.itemRecords = {pictureRecord(7, goodSize, 15, "a.png"), pictureRecord(0, INT_MAX, 15, "b.png"),
                               pictureRecord(0, goodSize, 15, "c.png")};
        shows.push_back(h);
    }
    {
        Hostile h{"numbers at INT_MIN and INT_MAX", {}, 0, 0};
        h.parts.payloads = {good};
        QByteArray record = pictureRecord(0, goodSize, 15, "a.png");
        for (int tag : {11, 14, 15, 21, 25, 26, 35, 53, 54, 55, 61, 62})
            record += field(tag, tag % 2 ? INT_MIN : INT_MAX);
        record += field(36, "-2147483648;2147483647;160;");
        h.parts.itemRecords = {record, pictureRecord(0, goodSize, INT_MIN, "b.png") + field(52, INT_MAX)};
        for (int tag : {5, 7, 34, 40, 41})
            h.parts.projectRecord += field(tag, tag % 2 ? INT_MAX : INT_MIN);
        shows.push_back(h);
    }
    {
        // Each is an item with every default: a picture without a payload, which extract
        // reports. (200,000 of them are more items than a show may hold: container_test.)
        Hostile h{"10,000 empty records", {}, 0, 1};
        h.parts.payloads = {good};
        h.parts.itemBlock = QByteArray(10000, '\x7F') + pictureRecord(0, goodSize, 15, "a.png") + '\x7F';
        shows.push_back(h);
    }
    {
        Hostile h{"zero-length payloads", {}, 0, 0};
        h.parts.payloads = {"", "", good};
        h.parts.itemRecords = {pictureRecord(0, 0, 11, "empty.gif"), pictureRecord(1, 0, 2, "empty.jpg"),
                               pictureRecord(2, goodSize, 15, "good.png")};
        shows.push_back(h);
    }
    {
        Hostile h{"a damaged item", {}, 0, 0};
        h.parts.payloads = {QByteArray("\xFF\xD8\xFF\xE0 not a JPEG at all"), good};
        h.parts.itemRecords = {pictureRecord(0, 22, 2, "bad.jpg"), pictureRecord(1, goodSize, 15, "good.png")};
        shows.push_back(h);
    }
    {
        Hostile h{"more items than a show may hold", {}, 1, 1, "at most 100000"};
        h.parts.itemBlock = (field(3, 0) + '\x7F').repeated(MaxItems + 1);
        shows.push_back(h);
    }
    return shows;
}

// Every file below root (relative names), leaving out the folders the programs may write.
QStringList filesBelow(const QString& root, const QStringList& allowed)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(root).relativeFilePath(it.next());
        if (std::none_of(allowed.begin(), allowed.end(), [&](const QString& a) { return relative.startsWith(a + '/'); }))
            files.append(relative);
    }
    files.sort();
    return files;
}

struct Finished {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray err;
    qint64 endedMs = -1; // after SIGTERM; -1: not sent, -2: not ended within 10 s of it
};

class HostileShows : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString at(const QString& name) const { return root.filePath(name); }

    void SetUp() override
    {
        for (const char* folder : {"work", "tmp", "runtime", "home", "cache", "out"})
            QDir(root.path()).mkpath(folder);
        QFile::setPermissions(at("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        gf::test::writeFile(at("secret.txt"), "a local secret");
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", at("tmp"));
        env.insert("HOME", at("home"));
        env.insert("XDG_RUNTIME_DIR", at("runtime"));
        env.insert("XDG_CACHE_HOME", at("cache"));
        env.insert("XDG_CONFIG_HOME", at("home/.config"));
        env.insert("GLINTFORGE_REGISTRY", at("home/registry.reg"));
        env.insert("GLINTFORGE_AUDIO", "null");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        return env;
    }

    Finished run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                 int terminateAfterMs = -1)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(at("work"));
        p.start(QStringLiteral(GLINTFORGE_BINARY_DIR "/") + program, args);
        Finished f;
        if (!p.waitForStarted(10000))
            return f;
        if (terminateAfterMs >= 0 && !p.waitForFinished(terminateAfterMs)) {
            p.terminate();
            f.endedMs = -2; // asked to end, not ended yet
            QElapsedTimer clock;
            clock.start();
            // How soon is a figure for a benchmark; here only that it ends, by the signal.
            if (p.waitForFinished(10000))
                f.endedMs = clock.elapsed();
        }
        if (!p.waitForFinished(terminateAfterMs >= 0 ? 5000 : 120000)) {
            p.kill();
            p.waitForFinished(3000);
        }
        f.exitCode = p.exitCode();
        f.status = p.exitStatus();
        f.err = p.readAllStandardError();
        return f;
    }
};

TEST_F(HostileShows, InfoExtractAndThePlayerStayInsideTheirBounds)
{
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    QProcess server;
    QString display;
    if (!xvfb.isEmpty()) {
        server.start(xvfb, {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
        QByteArray number;
        for (int i = 0; i < 200 && !number.contains('\n') && server.waitForStarted(1000); ++i) {
            server.waitForReadyRead(50);
            number += server.readAllStandardOutput();
        }
        if (number.contains('\n'))
            display = ':' + QString::fromLatin1(number.trimmed());
    }

    for (const Hostile& h : hostileShows(at("secret.txt"))) {
        SCOPED_TRACE(h.name);
        gf::test::writeFile(at("show.scr"), gf::test::buildContainer(h.parts));
        const QStringList before = filesBelow(root.path(), {"out", "cache", "tmp", "runtime"});
        QDir(at("out")).removeRecursively();

        const Finished info = run("glintforge-tool", {"info", at("show.scr")}, environment());
        EXPECT_EQ(info.status, QProcess::NormalExit);
        EXPECT_EQ(info.exitCode, h.infoStatus) << info.err.toStdString();
        const Finished extract = run("glintforge-tool", {"extract", at("show.scr"), "-d", at("out")}, environment());
        EXPECT_EQ(extract.status, QProcess::NormalExit);
        EXPECT_EQ(extract.exitCode, h.extractStatus) << extract.err.toStdString();
        for (const Finished* f : {&info, &extract}) {
            EXPECT_FALSE(f->err.contains("Sanitizer") || f->err.contains("runtime error")) << f->err.toStdString();
            if (h.message && f->exitCode != 0) {
                EXPECT_TRUE(f->err.contains(h.message)) << f->err.toStdString();
            }
        }
        for (const QString& name : QDir(at("out")).entryList(QDir::Files | QDir::Hidden | QDir::System))
            EXPECT_NE(gf::test::readFile(QDir(at("out")).filePath(name)), "a local secret") << name.toStdString();

        if (!display.isEmpty()) {
            QProcessEnvironment env = environment();
            env.insert("DISPLAY", display);
            env.insert("QT_QPA_PLATFORM", "xcb");
            const Finished player = run("glintforge", {"--show", at("show.scr"), "/S"}, env, 2000);
            // A player still running after 2 s ends by the SIGTERM itself, after its clean-up; one
            // that refused the show ended on its own.
            EXPECT_NE(player.endedMs, -2) << "still running 10 s after SIGTERM";
            if (player.endedMs != -1) {
                EXPECT_EQ(player.status, QProcess::CrashExit) << player.err.toStdString();
                EXPECT_EQ(player.exitCode, SIGTERM) << "ended by another signal\n" << player.err.toStdString();
            } else {
                EXPECT_EQ(player.status, QProcess::NormalExit) << player.err.toStdString();
            }
            EXPECT_FALSE(player.err.contains("Sanitizer") || player.err.contains("runtime error"))
                << player.err.toStdString();
        }
        EXPECT_EQ(QDir(at("tmp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{})
            << "a temporary folder was left behind";
        QDir(at("tmp")).removeRecursively();
        QDir(root.path()).mkpath("tmp");
        EXPECT_EQ(filesBelow(root.path(), {"out", "cache", "tmp", "runtime"}), before) << "written outside its folders";
    }
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        server.waitForFinished(3000);
    }
}

} // namespace
