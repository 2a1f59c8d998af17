// Windows font names and GDI heights on Qt fonts. The families are looked up in Qt's font
// database, which fontconfig fills; the Windows core fonts are mapped onto their
// metric-compatible stand-ins first so text keeps the width the show's author saw.
#include "platform/text/Fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QStringList>
#include <cmath>
#include <cstdlib>

namespace gf {
namespace {

struct Alias {
    const char* windowsName;
    const char* candidates[2];
};

// Lower-case Windows names and the installed families that share their metrics.
constexpr Alias aliases[] = {
    {"arial", {"Liberation Sans", "Arimo"}},
    {"helvetica", {"Liberation Sans", "Arimo"}},
    {"times new roman", {"Liberation Serif", "Tinos"}},
    {"times", {"Liberation Serif", "Tinos"}},
    {"courier new", {"Liberation Mono", "Cousine"}},
    {"courier", {"Liberation Mono", "Cousine"}},
};

const QString fallbackFamily = QStringLiteral("DejaVu Sans");

// The installed family whose name equals name, ignoring case, or empty.
QString installedFamily(const QString& name)
{
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families)
        if (family.compare(name, Qt::CaseInsensitive) == 0)
            return family;
    return {};
}

int ascentPlusDescent(QFont font, int pixelSize)
{
    font.setPixelSize(pixelSize);
    QFontMetrics metrics(font);
    return metrics.ascent() + metrics.descent();
}

// The pixel (em) size whose cell height comes closest to cellHeight; the smaller on a tie.
int pixelSizeForCell(const QFont& base, int cellHeight)
{
    constexpr int reference = 1000;
    QFont probe = base;
    probe.setPixelSize(reference);
    QFontMetricsF metrics(probe);
    const double cellPerEm = (metrics.ascent() + metrics.descent()) / reference;
    int guess = cellPerEm > 0 ? static_cast<int>(std::lround(cellHeight / cellPerEm)) : cellHeight;
    if (guess < 1)
        guess = 1;
    int best = guess;
    int bestError = std::abs(ascentPlusDescent(base, guess) - cellHeight);
    for (int candidate : {guess - 2, guess - 1, guess + 1, guess + 2}) {
        if (candidate < 1)
            continue;
        const int error = std::abs(ascentPlusDescent(base, candidate) - cellHeight);
        if (error < bestError || (error == bestError && candidate < best)) {
            best = candidate;
            bestError = error;
        }
    }
    return best;
}

} // namespace

namespace {

QString resolveUncached(const QString& windowsName)
{
    const QString key = windowsName.trimmed().toLower();
    for (const Alias& alias : aliases) {
        if (key != QLatin1String(alias.windowsName))
            continue;
        for (const char* candidate : alias.candidates) {
            QString family = installedFamily(QString::fromLatin1(candidate));
            if (!family.isEmpty())
                return family;
        }
        break;
    }
    if (!key.isEmpty()) {
        QString family = installedFamily(windowsName.trimmed());
        if (!family.isEmpty())
            return family;
    }
    return fallbackFamily;
}

} // namespace

QString ResolveFontFamily(const QString& windowsName)
{
    // Every caption and note asks again; the font database does not change during a run.
    static QHash<QString, QString> resolved;
    auto it = resolved.constFind(windowsName);
    if (it != resolved.constEnd())
        return *it;
    const QString family = resolveUncached(windowsName);
    resolved.insert(windowsName, family);
    return family;
}

QFont MakeFont(const FontRequest& request, int dpi)
{
    QFont font(ResolveFontFamily(request.name));
    font.setBold(request.style & FontBold);
    font.setItalic(request.style & FontItalic);
    font.setUnderline(request.style & FontUnderline);
    font.setStrikeOut(request.style & FontStrikeOut);
    // GDI draws text without pair kerning; keeping it off keeps the widths it measured.
    font.setKerning(false);

    // Heights beyond any screen are clamped: a hostile show must not ask for giant glyphs.
    constexpr int maxPixels = 4096;
    int pixels;
    if (request.height < 0) {
        pixels = request.height < -maxPixels ? maxPixels : -request.height;
    } else if (request.height > 0) {
        pixels = pixelSizeForCell(font, request.height > maxPixels ? maxPixels : request.height);
    } else {
        const int points = request.pointSize > 0 ? request.pointSize : 8;
        const double exact = static_cast<double>(points) * (dpi > 0 ? dpi : 96) / 72.0;
        pixels = static_cast<int>(std::lround(exact));
        if (pixels > maxPixels)
            pixels = maxPixels;
    }
    font.setPixelSize(pixels < 1 ? 1 : pixels);
    return font;
}

} // namespace gf
