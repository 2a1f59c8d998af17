// Project-record texts through the project tag table (no file behind the project).
#include "platform/Errors.h"
#include "project/ProjectInfo.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TProjectInfo project(QStringLiteral("/nonexistent/show"), QStringLiteral("/nonexistent/"));
    try {
        project.ApplyProjectRecord(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const gf::Error&) {
    }
    return 0;
}
