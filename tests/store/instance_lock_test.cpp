/*
 * Checks that gf::InstanceLock lets one holder at a time have a named lock, first with its file
 * directly in XDG_RUNTIME_DIR, then in a per-user folder below TMPDIR. The constructor tries for
 * the lock, Acquired tells the outcome, and Close or the destructor gives it up. Rivals live in
 * the same process: flock conflicts between separately opened descriptors, so no second process is
 * needed.
 */
#include "platform/store/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(InstanceLock, OneHolderAtATimeAndFreeAfterClose)
{
    QTemporaryDir dir;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    {
        gf::InstanceLock first("zem_test");
        EXPECT_TRUE(first.Acquired());
        EXPECT_TRUE(QFile::exists(dir.filePath("zem_test.lock")));
        gf::InstanceLock second("zem_test");
        EXPECT_FALSE(second.Acquired());
        gf::InstanceLock other("zem_other");
        EXPECT_TRUE(other.Acquired());
        first.Close();
        // first and second are still in scope, so third succeeds only if Close itself releases the
        // lock and the failed second attempt holds nothing.
        gf::InstanceLock third("zem_test");
        EXPECT_TRUE(third.Acquired());
    }
    // third held the lock until the block ended; its destructor must have released it.
    gf::InstanceLock afterwards("zem_test");
    EXPECT_TRUE(afterwards.Acquired());
    qunsetenv("XDG_RUNTIME_DIR");
}

class SharedTemporaryFolder : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString own() const { return dir.filePath(QString("glintforge-lock-%1").arg(::getuid())); }
    void SetUp() override
    {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
    }
    void TearDown() override { qunsetenv("TMPDIR"); }

    // Holds the lock file's flock as another process would; closed when the test ends.
    int holdLock(const QString& file)
    {
        // The mode counts only when the file is new. The caller closes the descriptor, which drops
        // the flock.
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        return fd;
    }
};

TEST_F(SharedTemporaryFolder, UsesAPrivateFolderOfThisUser)
{
    {
        gf::InstanceLock lock("zem_test");
        EXPECT_TRUE(lock.Acquired());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(own()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(QFile::exists(own() + "/zem_test.lock"));
        EXPECT_FALSE(gf::InstanceLock("zem_test").Acquired());
    }
    EXPECT_TRUE(gf::InstanceLock("zem_test").Acquired());
}

TEST_F(SharedTemporaryFolder, ALockOthersCouldMakeNeverBlocksTheShow)
{
    // The folder (or the file in it) writable by others: whoever holds that lock, it is not ours.
    ASSERT_EQ(::mkdir(QFile::encodeName(own()).constData(), 0700), 0);
    // A separate chmod, because the umask trims mkdir's mode: 0777 under umask 022 would give
    // 0755.
    ASSERT_EQ(::chmod(QFile::encodeName(own()).constData(), 0777), 0);
    int held = holdLock(own() + "/zem_test.lock");
    EXPECT_TRUE(gf::InstanceLock("zem_test").Acquired());
    ::close(held);

    ASSERT_EQ(::chmod(QFile::encodeName(own()).constData(), 0700), 0);
    // The folder is private again, so only the file's own 0666 can discount this lock.
    held = holdLock(own() + "/zem_test.lock");
    ASSERT_EQ(::chmod(QFile::encodeName(own() + "/zem_test.lock").constData(), 0666), 0);
    EXPECT_TRUE(gf::InstanceLock("zem_test").Acquired());
    ::close(held);

    // A folder of that name that belongs to someone else (only root can make one here).
    if (::getuid() == 0) {
        // Folder and file modes are strict again, leaving the folder's owner as the one
        // difference.
        ASSERT_EQ(::chmod(QFile::encodeName(own() + "/zem_test.lock").constData(), 0600), 0);
        held = holdLock(own() + "/zem_test.lock");
        ASSERT_EQ(::chown(QFile::encodeName(own()).constData(), 65534, 65534), 0);
        EXPECT_TRUE(gf::InstanceLock("zem_test").Acquired());
        ::close(held);
    }
}

} // namespace
