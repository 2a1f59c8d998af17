/*
 * Makes one folder per process below the temporary root, removes it at exit and sweeps up those of
 * dead processes. The path lives in folderPath(), filled by a creation step that runs once. After
 * RemoveTempFolder() clears it, TempFolder() answers an empty string, since the folder is not made
 * again.
 */
#include "platform/store/TempFolder.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace gf {
namespace {

constexpr char kPrefix[] = "glintforge-";

std::string& folderPath()
{
    static std::string path;
    return path;
}

std::string tempRoot() { return QFile::encodeName(QDir::tempPath()).toStdString(); }

// The process id in "glintforge-PID-XXXXXX"; 0 when the name has another form.
pid_t ownerProcess(const std::string& name)
{
    if (name.rfind(kPrefix, 0) != 0)
        return 0;
    const std::string rest = name.substr(sizeof kPrefix - 1);
    const std::size_t dash = rest.find('-');
    // For "glintforge-123-abcdef" the rest is "123-abcdef": dash is 3 and 10 - 3 - 1 leaves the
    // six suffix characters.
    if (dash == 0 || dash == std::string::npos || rest.size() - dash - 1 != 6)
        return 0;
    pid_t pid = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        // Checked before multiplying, so pid reaches at most 1000000009, which fits 32 bits.
        if (rest[i] < '0' || rest[i] > '9' || pid > 100000000)
            return 0;
        pid = pid * 10 + (rest[i] - '0');
    }
    return pid;
}

// Signal 0 delivers nothing and only tests for the process; a refusal with EPERM means it exists,
// so only ESRCH counts as gone.
bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

} // namespace

void RemoveTempFolder()
{
    std::error_code ec;
    if (!folderPath().empty())
        std::filesystem::remove_all(folderPath(), ec); // never follows links out of the folder
    folderPath().clear();
}

QString TempFolder()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::string pattern = tempRoot() + "/" + kPrefix + std::to_string(::getpid()) + "-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) { // mkdtemp creates it with mode 0700
            folderPath() = pattern;
            // Registered after folderPath() has built its string, so the handler runs before that
            // string is destroyed.
            std::atexit(RemoveTempFolder);
        }
    });
    if (folderPath().empty())
        return QString();
    return QFile::decodeName(QByteArray::fromStdString(folderPath())) + QLatin1Char('/');
}

int SweepStaleTempFolders()
{
    std::error_code ec;
    int removed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tempRoot(), ec)) {
        const std::string name = entry.path().filename().string();
        const pid_t pid = ownerProcess(name);
        struct stat info{};
        // Only real folders of this user: never a link, never someone else's.
        if (pid <= 0 || ::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
            continue;
        if (pid == ::getpid() || !processGone(pid))
            continue;
        std::error_code removeError;
        // On failure remove_all returns the largest unsigned value, which also passes the > 0
        // test, hence the error check.
        if (std::filesystem::remove_all(entry.path(), removeError) > 0 && !removeError)
            ++removed;
    }
    return removed;
}

} // namespace gf
