// Code-page texts through ICU (QStringDecoder). ICU's own substitutions differ from what a
// reader of these shows expects (U+001A for an unassigned byte, C1 controls or private-use
// best fits for the holes of the single-byte pages), so every code unit is decoded on its own
// and anything that is not a real character becomes U+FFFD.
#include "platform/text/CodePages.h"

#include "platform/Errors.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <array>
#include <map>
#include <memory>
#include <string>

namespace gf {
namespace {

struct ByteRange {
    unsigned char first, last;
    bool contains(unsigned char b) const { return b >= first && b <= last; }
};

struct PageInfo {
    int codePage;
    const char* icuName;
    // Double-byte pages: which bytes start a pair, and which may follow a lead byte.
    std::array<ByteRange, 2> leads;
    std::array<ByteRange, 3> trails;
};

constexpr ByteRange none{1, 0};

constexpr std::array<PageInfo, 13> pages{{
    {874, "windows-874", {none, none}, {none, none, none}},
    {932, "windows-31j", {{{0x81, 0x9F}, {0xE0, 0xFC}}}, {{{0x40, 0x7E}, {0x80, 0xFC}, none}}},
    {936, "windows-936", {{{0x81, 0xFE}, none}}, {{{0x40, 0x7E}, {0x80, 0xFE}, none}}},
    {949, "windows-949", {{{0x81, 0xFE}, none}}, {{{0x41, 0x5A}, {0x61, 0x7A}, {0x81, 0xFE}}}},
    {950, "windows-950", {{{0x81, 0xFE}, none}}, {{{0x40, 0x7E}, {0xA1, 0xFE}, none}}},
    {1250, "windows-1250", {none, none}, {none, none, none}},
    {1251, "windows-1251", {none, none}, {none, none, none}},
    {1252, "windows-1252", {none, none}, {none, none, none}},
    {1253, "windows-1253", {none, none}, {none, none, none}},
    {1254, "windows-1254", {none, none}, {none, none, none}},
    {1255, "windows-1255", {none, none}, {none, none, none}},
    {1256, "windows-1256", {none, none}, {none, none, none}},
    {1257, "windows-1257", {none, none}, {none, none, none}},
}};

const PageInfo* findPage(int codePage)
{
    for (const PageInfo& page : pages)
        if (page.codePage == codePage)
            return &page;
    return nullptr;
}

constexpr char16_t replacement = 0xFFFD;

bool isRealCharacter(char16_t c, unsigned char firstByte)
{
    if (c == replacement)
        return false;
    if (c == 0x1A && firstByte != 0x1A)  // ICU's substitution for an unassigned code
        return false;
    if (firstByte >= 0x80 && c >= 0x80 && c <= 0x9F)  // hole mapped onto a C1 control
        return false;
    if (firstByte >= 0x80 && c >= 0xE000 && c <= 0xF8FF)  // hole mapped into private use
        return false;
    return true;
}

// Decoder and single-byte table of one code page, built on first use.
class PageDecoder {
public:
    explicit PageDecoder(const PageInfo& info) : Info(info), Decoder(info.icuName)
    {
        if (!Decoder.isValid())
            throw Error(std::string("code page ") + std::to_string(info.codePage) +
                        " is not available in this build");
        // Every Windows code page keeps ASCII as it is (ICU's tables for some of them swap
        // a few control codes the IBM way).
        for (int b = 0; b < 0x80; ++b)
            Single[b] = QString(QChar(static_cast<char16_t>(b)));
        for (int b = 0x80; b < 256; ++b) {
            // A fresh decoder each time: a lead byte on its own would stay pending in it.
            QStringDecoder single(info.icuName);
            const char byte = static_cast<char>(b);
            Single[b] = realCharacter(single.decode(QByteArrayView(&byte, 1)),
                                      static_cast<unsigned char>(b), false);
        }
    }

    QString decode(QByteArrayView bytes)
    {
        QString out;
        out.reserve(bytes.size());
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        const qsizetype n = bytes.size();
        for (qsizetype i = 0; i < n;) {
            const unsigned char b = data[i];
            if (isLead(b) && i + 1 < n) {
                QString pair = decodePair(bytes.sliced(i, 2), b);
                if (!pair.isEmpty()) {
                    out += pair;
                    i += 2;
                } else if (isTrail(data[i + 1])) {
                    out += QChar(replacement);  // a well-formed pair with no character
                    i += 2;
                } else {
                    out += QChar(replacement);  // a lone lead byte; the next byte stands alone
                    i += 1;
                }
                continue;
            }
            out += Single[b].isEmpty() ? QString(QChar(replacement)) : Single[b];
            ++i;
        }
        return out;
    }

private:
    bool isLead(unsigned char b) const
    {
        return Info.leads[0].contains(b) || Info.leads[1].contains(b);
    }
    bool isTrail(unsigned char b) const
    {
        return Info.trails[0].contains(b) || Info.trails[1].contains(b) ||
               Info.trails[2].contains(b);
    }

    // The one character a pair stands for, or empty when it stands for none. ICU marks what
    // it cannot map in the text itself (U+FFFD, U+001A, or a second character when the pair
    // is broken); its error flag stays set once raised, so the text is all that is judged.
    QString decodePair(QByteArrayView pair, unsigned char firstByte)
    {
        Decoder.resetState();
        return realCharacter(Decoder.decode(pair), firstByte, true);
    }

    static QString realCharacter(const QString& s, unsigned char firstByte, bool pair)
    {
        if (s.isEmpty() || s.size() > 2)
            return {};
        if (s.size() == 2 && !(s[0].isHighSurrogate() && s[1].isLowSurrogate()))
            return {};
        if (!isRealCharacter(s[0].unicode(), firstByte))
            return {};
        if (pair && s[0].unicode() < 0x80)
            return {};  // a pair never stands for an ASCII character
        return s;
    }

    const PageInfo& Info;
    QStringDecoder Decoder;
    std::array<QString, 256> Single;
};

PageDecoder& decoderFor(int codePage)
{
    // A decoder keeps state while it works: each thread has its own (a live folder's texts are
    // made on a thread of their own while the show decodes its captions).
    static thread_local std::map<int, std::unique_ptr<PageDecoder>> cache;
    auto it = cache.find(codePage);
    if (it != cache.end())
        return *it->second;
    const PageInfo* info = findPage(codePage);
    if (!info)
        throw Error("code page " + std::to_string(codePage) + " is not supported");
    return *cache.emplace(codePage, std::make_unique<PageDecoder>(*info)).first->second;
}

} // namespace

int CodePageOfCharset(int charset)
{
    switch (charset) {
    case 128: return 932;   // Shift-JIS as Windows extends it
    case 129: return 949;   // Hangul (Unified Hangul Code)
    case 134: return 936;   // GB2312 as GBK
    case 136: return 950;   // Big5
    case 161: return 1253;  // Greek
    case 162: return 1254;  // Turkish
    case 177: return 1255;  // Hebrew
    case 178: return 1256;  // Arabic
    case 186: return 1257;  // Baltic
    case 204: return 1251;  // Russian
    case 222: return 874;   // Thai
    case 238: return 1250;  // Eastern Europe
    default: return 1252;   // ANSI, default and symbol fonts and anything unknown
    }
}

int CharsetOfCodePage(int codePage)
{
    for (int charset : {128, 129, 134, 136, 161, 162, 177, 178, 186, 204, 222, 238})
        if (CodePageOfCharset(charset) == codePage)
            return charset;
    return 0;
}

bool IsSupportedCodePage(int codePage) { return findPage(codePage) != nullptr; }

int CodePageFromName(QStringView name)
{
    static const std::map<QString, int> aliases = {
        {"shift_jis", 932}, {"shift-jis", 932}, {"sjis", 932}, {"windows-31j", 932},
        {"gbk", 936},       {"gb2312", 936},    {"big5", 950},  {"euc-kr", 949},
        {"uhc", 949},       {"tis-620", 874},
    };
    const QString n = name.trimmed().toString().toLower();
    if (const auto it = aliases.find(n); it != aliases.end())
        return it->second;
    QStringView digits = n;
    for (const char* prefix : {"windows-", "cp", "ms"}) {
        if (digits.startsWith(QLatin1String(prefix))) {
            digits = digits.sliced(qstrlen(prefix));
            break;
        }
    }
    bool ok = false;
    const int codePage = digits.toInt(&ok);
    return ok && !digits.startsWith(u'+') && IsSupportedCodePage(codePage) ? codePage : 0;
}

QString CodePageName(int codePage)
{
    const PageInfo* info = findPage(codePage);
    if (!info)
        throw Error("code page " + std::to_string(codePage) + " is not supported");
    // The double-byte pages go by their short names; ICU's own name for 932 is windows-31j.
    const bool doubleByte = info->leads[0].first <= info->leads[0].last;
    return (doubleByte ? QStringLiteral("cp") : QStringLiteral("windows-")) + QString::number(codePage);
}

QString DecodeCodePage(QByteArrayView bytes, int codePage)
{
    return decoderFor(codePage).decode(bytes);
}

QString DecodeCharset(QByteArrayView bytes, int charset)
{
    return DecodeCodePage(bytes, CodePageOfCharset(charset));
}

QByteArray EncodeCodePage(QStringView text, int codePage, bool* allEncoded)
{
    const PageInfo* info = findPage(codePage);
    if (!info)
        throw Error("code page " + std::to_string(codePage) + " is not supported");
    if (allEncoded)
        *allEncoded = true;

    QStringEncoder encoder(info->icuName);
    if (!encoder.isValid())
        throw Error("code page " + std::to_string(codePage) + " is not available in this build");
    QByteArray whole = encoder.encode(text);
    // ICU falls back to look-alike bytes (U+00A5 as 0x5C in CP932); only what decodes back
    // to the same text counts as encoded.
    if (!encoder.hasError() && DecodeCodePage(whole, codePage) == text)
        return whole;

    QByteArray out;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len =
            (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        const QStringView ch = text.sliced(i, len);
        if (ch[0].unicode() < 0x80) {
            out += static_cast<char>(ch[0].unicode());
            i += len;
            continue;
        }
        // The encoder's error flag stays set once raised: judge each character by whether
        // it decodes back to itself.
        encoder.resetState();
        QByteArray bytes = encoder.encode(ch);
        if (bytes.isEmpty() || DecodeCodePage(bytes, codePage) != ch) {
            out += '?';
            if (allEncoded)
                *allEncoded = false;
        } else {
            out += bytes;
        }
        i += len;
    }
    return out;
}

} // namespace gf
