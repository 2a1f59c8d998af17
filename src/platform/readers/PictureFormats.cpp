/*
 * Keeps one constant table that ties each picture format to its code, name, file extensions,
 * reader and signature test, and looks entries up by code or by name. The tests look only at the
 * leading bytes they are given and decode nothing. Where the test is null, a caller has to choose
 * the format by other means. The lookups return pointers into the table, which stay valid for the
 * whole run and must not be freed.
 */
#include "platform/readers/PictureFormats.h"

#include "platform/readers/Readers.h"

#include <QChar>
#include <algorithm>

namespace gf::readers {
namespace {

bool at(QByteArrayView head, qsizetype offset, QByteArrayView magic)
{
    // The length test comes first because sliced requires its range to lie inside the view. The
    // PCD test at 0x800 thus needs at least 2055 bytes and answers false for a shorter head.
    return head.size() >= offset + magic.size() && head.sliced(offset, magic.size()) == magic;
}

// "P1" to "P6" and a whitespace byte.
bool pnmSignature(QByteArrayView head)
{
    return head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' && QChar(head[2]).isSpace();
}

// The manufacturer byte, a known version, RLE encoding.
bool pcxSignature(QByteArrayView head)
{
    // The explicit length 5 keeps the leading zero byte, a valid version, which would otherwise
    // end the string at once.
    return head.size() >= 3 && head[0] == 0x0A && QByteArrayView("\0\2\3\4\5", 5).contains(head[1]) && head[2] == 1;
}

// A payload beside a CUT picture has no .pal file to go with it.
QImage readCutAlone(QByteArrayView data) { return ReadCut(data); }

using V = QByteArrayView;

// Targa, Dr. Halo CUT and RLA files carry no signature.
constexpr std::array<PictureFormat, 15> Formats = {{
    {1, "BMP", {".bmp", ".dib"}, ReadBmp, [](V h) { return at(h, 0, "BM"); }},
    {2, "JPEG", {".jpg", ".jpeg"}, ReadJpeg, [](V h) { return at(h, 0, "\xFF\xD8\xFF"); }},
    {3, "SGI", {".bw", ".rgb", ".rgba", ".sgi"}, ReadSgi, [](V h) { return at(h, 0, "\x01\xDA"); }},
    {4, "Autodesk", {".cel", ".pic"}, ReadAutodesk, [](V h) { return at(h, 0, "\x19\x91"); }},
    {5, "TIFF", {".tif", ".tiff"}, ReadTiff,
     [](V h) { return at(h, 0, V("II*\0", 4)) || at(h, 0, V("MM\0*", 4)); }},
    {6, "Targa", {".tga", ".vst", ".icb", ".vda", ".win"}, ReadTarga, nullptr},
    {7, "PCX", {".pcx", ".pcc", ".scr"}, ReadPcx, pcxSignature},
    {8, "PCD", {".pcd"}, ReadPhotoCd, [](V h) { return at(h, 0x800, "PCD_IPI"); }},
    {9, "PNM", {".ppm", ".pgm", ".pbm"}, ReadPnm, pnmSignature},
    {10, "CUT", {".cut", ".pal"}, readCutAlone, nullptr},
    {11, "GIF", {".gif"}, ReadGif, [](V h) { return at(h, 0, "GIF87a") || at(h, 0, "GIF89a"); }},
    {12, "RLA", {".rla", ".rpf"}, ReadRla, nullptr},
    {13, "PSD", {".psd", ".pdd"}, ReadPsd, [](V h) { return at(h, 0, "8BPS"); }},
    {14, "PSP", {".psp"}, ReadPsp, [](V h) { return at(h, 0, "Paint Shop Pro Image File"); }},
    {15, "PNG", {".png"}, ReadPng, [](V h) { return at(h, 0, "\x89PNG\r\n\x1A\n"); }},
}};

} // namespace

std::span<const PictureFormat> PictureFormats() { return Formats; }

const PictureFormat* PictureFormatOf(int code)
{
    // Codes start at 1 and index the table directly, so an entry's code must equal its position
    // plus one: code 7 reads Formats[6], PCX.
    return code >= 1 && code <= int(Formats.size()) ? &Formats[std::size_t(code - 1)] : nullptr;
}

const PictureFormat* PictureFormatNamed(std::string_view name)
{
    // The match is exact and case-sensitive: "GIF" is found, "gif" gives null.
    const auto it = std::find_if(Formats.begin(), Formats.end(), [&](const PictureFormat& f) { return name == f.name; });
    return it == Formats.end() ? nullptr : &*it;
}

} // namespace gf::readers
