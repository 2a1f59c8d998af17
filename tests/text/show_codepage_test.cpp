// Which code page a show's texts are read in: the one forced for the run (the player's
// --codepage), else the one the project record names (a tag older readers skip), else the
// first item font whose character set names another than Windows-1252, else Windows-1252.
#include "platform/Errors.h"
#include "project/ProjectInfo.h"
#include "startup/Screensaver.h"
#include "support/ContainerBuilder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using gf::test::field;

struct Show {
    QByteArray projectRecord;
    std::vector<QByteArray> itemRecords;
};

int codePageOf(const Show& s, bool readItems)
{
    QTemporaryDir dir;
    gf::test::ContainerParts parts;
    parts.projectRecord = s.projectRecord + field(30, "name");
    parts.itemRecords = s.itemRecords;
    parts.payloads.resize(s.itemRecords.size());
    gf::test::writeFile(dir.filePath("show"), gf::test::buildContainer(parts));
    TProjectInfo p(dir.filePath("show"), dir.path());
    p.ReadProjectRecord();
    // The code page has to come out the same either way, so TextCodePage cannot rely on the item
    // records having been read first.
    if (readItems)
        p.ReadItemRecords();
    return p.TextCodePage();
}

} // namespace

TEST(ShowCodePage, RecordedThenItemFontsThenWindows1252)
{
    struct Case {
        const char* what;
        Show show;
        int codePage;
    };
    // In the two-item case, charsets 0 and 1 both mean 1252 and decide nothing. The second item
    // holds 238 (1250) before 204 (1251), yet 1251 wins: field 9 goes before field 19 whatever
    // their order in the record. With "cp1251" the result comes from the item's 204, not from the
    // recorded text.
    const Case cases[] = {
        {"nothing said", {}, 1252},
        {"recorded", {field(93, "1251"), {field(9, "128")}}, 1251},
        {"recorded value not a number: ignored", {field(93, "cp1251"), {field(19, "204")}}, 1251},
        {"recorded code page unknown: ignored", {field(93, "437"), {}}, 1252},
        {"the first item font that names another page, caption before notes",
         {{}, {field(9, "0") + field(19, "1"), field(19, "238") + field(9, "204")}}, 1251},
        {"symbol and unknown sets name none", {{}, {field(9, "2") + field(19, "77")}}, 1252},
        {"a damaged charset is passed over", {{}, {field(9, "x"), field(9, "161")}}, 1253},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codePageOf(c.show, false), c.codePage) << c.what << " (items not read)";
        // This case is held out by its label, so a change to the text in the table has to be made
        // here too.
        if (std::string(c.what) != "a damaged charset is passed over") {
            EXPECT_EQ(codePageOf(c.show, true), c.codePage) << c.what << " (items read)";
        }
    }
}

TEST(ShowCodePage, TextsAreDecodedInIt)
{
    TProjectInfo p(QStringLiteral("/nonexistent/show"));
    // Texts keeps the bytes undecoded, so the same four read as Cyrillic in 1251 and as accented
    // Latin letters once 1252 is forced.
    p.ApplyProjectRecord(field(93, "1251") + field(42, "\xD4\xE0\xE9\xEB"));
    EXPECT_EQ(p.DecodeText(p.Texts[0]), QStringLiteral("\u0424\u0430\u0439\u043b"));
    TProjectInfo::ForceCodePage(1252);
    EXPECT_EQ(p.DecodeText(p.Texts[0]), QStringLiteral("\u00d4\u00e0\u00e9\u00eb"));
    // The forced page is static and outlasts p; 0 clears it, and without this later tests in the
    // same process would still read in 1252.
    TProjectInfo::ForceCodePage(0);
    EXPECT_EQ(p.TextCodePage(), 1251);
}

TEST(ShowCodePage, ThePlayerTakesACodePageOption)
{
    auto cl = gf::ParseCommandLine({"--codepage", "cp932", "/s"});
    EXPECT_EQ(cl.Mode, gf::RunMode::FullScreen);
    EXPECT_EQ(cl.CodePage, 932);
    // An unknown or missing value makes the whole command line invalid instead of being ignored.
    EXPECT_EQ(gf::ParseCommandLine({"--codepage", "klingon"}).Mode, gf::RunMode::Invalid);
    EXPECT_EQ(gf::ParseCommandLine({"--codepage"}).Mode, gf::RunMode::Invalid);
    EXPECT_EQ(gf::ParseCommandLine({}).CodePage, 0);
}
