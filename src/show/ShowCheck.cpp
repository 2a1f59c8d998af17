#include "show/ShowCheck.h"

#include "platform/store/ShowFile.h"
#include "project/ProjectInfo.h"

#include <cctype>

namespace gf {

QString ShowFileProblem(const QString& path)
{
    ShowFile file(path);
    if (!file.IsOpen())
        return QString("Cannot open %1").arg(path);
    const QString noShow =
        QString("This program carries no show (%1 has no show data at its end). Make one with "
                "\"glintforge-tool pack MANIFEST.json -o SHOW\" and run SHOW, or play a show "
                "file with \"glintforge --show SHOW\".").arg(path);
    const std::int64_t size = file.Size();
    if (size < 10)
        return noShow;
    QByteArray trailer;
    if (file.ReadAt(size - 10, 10, trailer) != 10)
        return noShow;
    const qsizetype zero = trailer.indexOf('\0');
    if (zero >= 0)
        trailer.truncate(zero);
    // Blanks and control characters around the digits are allowed, as the reader strips them.
    qsizetype begin = 0, end = trailer.size();
    while (begin < end && static_cast<unsigned char>(trailer[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(trailer[end - 1]) <= ' ')
        --end;
    const QByteArray digits = trailer.mid(begin, end - begin);
    bool ok = false;
    const qlonglong length = digits.toLongLong(&ok, 10);
    if (!ok || digits.isEmpty() || !std::isdigit(static_cast<unsigned char>(digits[0])) ||
        length <= 0 || length > MaxRecordBytes || length > size - 10)
        return noShow;
    return QString();
}

} // namespace gf
