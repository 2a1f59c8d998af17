// Show texts in Windows code pages: decoding per character set and code page, holes as
// U+FFFD, broken double-byte sequences, and encoding back with '?' for what does not fit.
#include "platform/text/CodePages.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

namespace {

// bytes is built from a literal, which ends at the first NUL; a case that contains one has to pass
// its length, as the last case does.
struct DecodeCase {
    int codePage;
    QByteArray bytes;
    std::u16string expected;
};

TEST(CodePages, DecodesEachCodePage)
{
    // A broken pair costs only its lead byte: in 950, A1 30 gives U+FFFD and then the 0, because
    // 30 is no trail byte and is decoded on its own. Whether a byte is a hole depends on the page:
    // 81 is one in 1252, but a letter in 1256 and a lead byte in 949.
    const DecodeCase cases[] = {
        {1252, "caf\xe9 \x80\x9f", u"caf\u00e9 \u20ac\u0178"},
        {1252, "\x81\x8d\x8f\x90\x9d", u"\ufffd\ufffd\ufffd\ufffd\ufffd"},  // holes
        {1250, "\x8a\xb9\x81", u"\u0160\u0105\ufffd"},
        {1251, "\xcf\xf0\xe8\x98", u"\u041f\u0440\u0438\ufffd"},
        {1253, "\xe1\xc1\xd2", u"\u03b1\u0391\ufffd"},
        {1254, "\xfd\xd0", u"\u0131\u011e"},
        {1255, "\xe0\xf9\xd9", u"\u05d0\u05e9\ufffd"},
        {1256, "\xc7\x81", u"\u0627\u067e"},
        {1257, "\xe0\xa1", u"\u0105\ufffd"},
        {874, "\xa1\xdb\x85", u"\u0e01\ufffd\u2026"},
        // CP932: Windows' own pairs (wave dash, NEC and IBM rows), half-width kana, 0x5C stays
        // a backslash.
        {932, "\x82\xa0\x81\x60\x87\x40\xfa\x40\xb1\\", u"\u3042\uff5e\u2460\u2170\uff71\\"},
        {932, "\x80\xa0\xfd", u"\ufffd\ufffd\ufffd"},  // single-byte holes
        {932, "A\x82", u"A\ufffd"},                    // lead byte at the end
        {932, "\x82 B", u"\ufffd B"},                  // lead byte before a non-trail byte
        {936, "\xc4\xe3\x80", u"\u4f60\u20ac"},
        {949, "\xb0\xa1\x81\x41", u"\uac00\uac02"},
        {950, "\xa4\xa4\xa4\xe5", u"\u4e2d\u6587"},
        {950, "\xa1\x30", u"\ufffd0"},
        {1252, "a\r\nb\nc", u"a\r\nb\nc"},  // line breaks pass through
        {932, QByteArray("\x00\x1a", 2), std::u16string(u"\u0000\u001a", 2)},
    };
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(gf::DecodeCodePage(c.bytes, c.codePage), QString::fromStdU16String(c.expected))
            << "code page " << c.codePage << ": " << c.bytes.toHex().constData();
    }
}

TEST(CodePages, CharsetsNameTheirCodePages)
{
    const std::pair<int, int> table[] = {
        {0, 1252},   {1, 1252},   {2, 1252},   {77, 1252},  {128, 932},  {129, 949},
        {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {177, 1255}, {178, 1256},
        {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {255, 1252},
    };
    for (auto [charset, codePage] : table)
        EXPECT_EQ(gf::CodePageOfCharset(charset), codePage) << charset;
    // Two bytes, one character: charset 128 leads to 932, where 82 A0 is a pair. In the next check
    // E0 is Cyrillic through 1251; read in 1252 it would be U+00E0.
    EXPECT_EQ(gf::DecodeCharset("\x82\xa0", 128), QString(QChar(0x3042)));
    EXPECT_EQ(gf::DecodeCharset("\xe0", 204), QString(QChar(0x0430)));
}

TEST(CodePages, EncodesBackAndMarksWhatDoesNotFit)
{
    const std::pair<int, std::u16string> roundTrips[] = {
        {1252, u"caf\u00e9 \u20ac\r\n"}, {932, u"\u65e5\u672c\uff71\\"}, {949, u"\ud55c\uae00"},
        {936, u"\u4e2d\u6587"},          {950, u"\u4e2d\u6587"},         {1251, u"\u041c\u0438\u0440"},
    };
    for (const auto& [codePage, text] : roundTrips) {
        // Starts as the opposite of the expected result, here and in the check after the loop, so
        // a call that never writes the flag fails.
        bool all = false;
        const QString original = QString::fromStdU16String(text);
        const QByteArray bytes = gf::EncodeCodePage(original, codePage, &all);
        EXPECT_TRUE(all) << codePage;
        EXPECT_EQ(gf::DecodeCodePage(bytes, codePage), original) << codePage;
    }

    bool all = true;
    EXPECT_EQ(gf::EncodeCodePage(QString::fromStdU16String(u"a\u65e5b"), 1252, &all), "a?b");
    EXPECT_FALSE(all);
    // CP932 has no yen sign of its own; a look-alike backslash would change the text.
    EXPECT_EQ(gf::EncodeCodePage(QString::fromStdU16String(u"\u00a5"), 932, &all), "?");
    EXPECT_FALSE(all);
    // A character outside the BMP is a surrogate pair in the QString, yet it gives one question
    // mark, not two. The flag argument can be left out.
    EXPECT_EQ(gf::EncodeCodePage(QString::fromStdU16String(u"\U0001F600"), 1252), "?");
}

TEST(CodePages, RejectsUnsupportedCodePages)
{
    EXPECT_TRUE(gf::IsSupportedCodePage(874));
    EXPECT_TRUE(gf::IsSupportedCodePage(1257));
    EXPECT_FALSE(gf::IsSupportedCodePage(437));
    // The text is plain ASCII, so the throw is about the page and not the characters: there is no
    // fallback to 1252. 65001, which is UTF-8, is refused too.
    EXPECT_THROW(gf::DecodeCodePage("x", 437), gf::Error);
    EXPECT_THROW(gf::EncodeCodePage(u"x", 65001), gf::Error);
}

} // namespace

TEST(CodePages, NamesAndCharsetsOfEachCodePage)
{
    // 0 means no supported page. Case and outer spaces do not matter, but the whole name has to
    // match: a sign, a prefix without digits or a trailing letter gives 0, as does 437, a real
    // page that is not supported.
    const std::pair<const char*, int> names[] = {
        {"windows-1251", 1251}, {"CP1251", 1251}, {"1251", 1251},     {" windows-1250 ", 1250},
        {"cp932", 932},         {"Shift_JIS", 932}, {"gbk", 936},      {"big5", 950},
        {"euc-kr", 949},        {"windows-874", 874}, {"utf-8", 0},    {"437", 0},
        {"", 0},                {"+1251", 0},        {"windows-", 0}, {"cp1252x", 0},
    };
    for (const auto& [name, codePage] : names)
        EXPECT_EQ(gf::CodePageFromName(QString::fromLatin1(name)), codePage) << name;
    EXPECT_EQ(gf::CodePageName(1251), "windows-1251");
    EXPECT_EQ(gf::CodePageName(932), "cp932");
    for (int codePage : {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257}) {
        EXPECT_EQ(gf::CodePageFromName(gf::CodePageName(codePage)), codePage);
        EXPECT_EQ(gf::CodePageOfCharset(gf::CharsetOfCodePage(codePage)), codePage);
    }
    // Five charsets in the table further up lead to 1252, so the loop would accept any of them;
    // this fixes the choice to 0.
    EXPECT_EQ(gf::CharsetOfCodePage(1252), 0);
    EXPECT_EQ(gf::CharsetOfCodePage(1251), 204);
}
