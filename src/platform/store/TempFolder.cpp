#include "platform/store/TempFolder.h"

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

namespace gf {
namespace {
std::string& folderPath()
{
    static std::string path;
    return path;
}

void removeFolder()
{
    std::error_code ec;
    if (!folderPath().empty())
        std::filesystem::remove_all(folderPath(), ec); // never follows links out of the folder
}
} // namespace

QString TempFolder()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::string pattern = QFile::encodeName(QDir::tempPath()).toStdString() + "/glintforge-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) { // mkdtemp creates it with mode 0700
            folderPath() = pattern;
            std::atexit(removeFolder);
        }
    });
    if (folderPath().empty())
        return QString();
    return QFile::decodeName(QByteArray::fromStdString(folderPath())) + QLatin1Char('/');
}

} // namespace gf
