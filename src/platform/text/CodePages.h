// Windows code pages for the 8-bit texts a show carries. A font's character set names the
// code page its texts were typed in; the tools name code pages by number. Decoding goes
// through Qt's ICU-backed QStringDecoder, one code unit at a time, so that a byte (or byte
// pair) the code page leaves undefined becomes U+FFFD instead of an error or one of ICU's
// stand-ins (U+001A, C1 controls, private-use best fits).
//
// Supported code pages: 874, 932, 936, 949, 950, 1250 to 1257. Line breaks are left alone.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace gf {

// The code page of a font character set (0 and 1 ANSI, 2 symbol, 128 Shift-JIS, ...);
// unknown character sets read as Windows-1252.
int CodePageOfCharset(int charset);

// The font character set that names a code page (0 for 1252, 204 for 1251, ...).
int CharsetOfCodePage(int codePage);

// True for the code pages listed above.
bool IsSupportedCodePage(int codePage);

// The supported code page a name stands for: "windows-1251", "cp1251", "1251", "cp932",
// "shift_jis", "gbk", "big5", "euc-kr" (any case); 0 for anything else.
int CodePageFromName(QStringView name);
// The name tools print for a supported code page: "windows-1251", "cp932", ...
QString CodePageName(int codePage);

// Decodes bytes typed in codePage. Throws gf::Error for an unsupported code page.
QString DecodeCodePage(QByteArrayView bytes, int codePage);

// Decodes bytes by a font's character set.
QString DecodeCharset(QByteArrayView bytes, int charset);

// Encodes text into codePage. A character the code page cannot hold becomes '?', and
// *allEncoded (when given) is set to false. Throws gf::Error for an unsupported code page.
QByteArray EncodeCodePage(QStringView text, int codePage, bool* allEncoded = nullptr);

} // namespace gf
