/*
 * Takes named locks in a temporary folder chosen through the environment, and checks who gets a
 * name, when it is free again and what the lock file is called.
 */
#include "platform/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
        // Refused although the holder is this same process.
        gf::InstanceLock second("zem_test");
        EXPECT_FALSE(second.Acquired());
        gf::InstanceLock other("zem_other");
        EXPECT_TRUE(other.Acquired());
        first.Close();
        gf::InstanceLock third("zem_test");
        EXPECT_TRUE(third.Acquired());
    }
    // The destructor of third freed the name; no Close was called on it.
    gf::InstanceLock afterwards("zem_test");
    EXPECT_TRUE(afterwards.Acquired());
    qunsetenv("XDG_RUNTIME_DIR");
}

TEST(InstanceLock, SharedTemporaryFolderGetsANameOfThisUser)
{
    QTemporaryDir dir;
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    gf::InstanceLock lock("zem_test");
    EXPECT_TRUE(lock.Acquired());
    // The user id keeps users apart in one folder.
    EXPECT_TRUE(QFile::exists(dir.filePath(QString("zem_test-%1.lock").arg(::getuid()))));
    qunsetenv("TMPDIR");
}

} // namespace
