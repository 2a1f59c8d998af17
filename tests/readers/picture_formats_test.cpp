// The picture-format table that decoding, file-name types, the packer and the fuzz entries
// read: each row's reader is its format's, and each signature knows its format's files.
#include "TestPaths.h"
#include "platform/Errors.h"
#include "platform/readers/PictureFormats.h"
#include "project/ProjectInfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using gf::readers::PictureFormat;

TEST(PictureFormats, CodesOneToFifteenAndNothingElse)
{
    int expected = 1;
    for (const PictureFormat& format : gf::readers::PictureFormats()) {
        EXPECT_EQ(format.code, expected++);
        EXPECT_EQ(gf::readers::PictureFormatOf(format.code), &format);
        EXPECT_EQ(gf::readers::PictureFormatNamed(format.name), &format);
    }
    EXPECT_EQ(expected, 16);
    for (int code : {-1, 0, 16, 255})
        EXPECT_EQ(gf::readers::PictureFormatOf(code), nullptr) << code;
    EXPECT_EQ(gf::readers::PictureFormatNamed("pcx"), nullptr);
}

// A reader's errors start with its format's name, so a row with another format's reader shows.
TEST(PictureFormats, EachRowHoldsItsOwnFormatsReader)
{
    for (const PictureFormat& format : gf::readers::PictureFormats()) {
        SCOPED_TRACE(format.name);
        try {
            format.reader(QByteArrayView("\x01\x02\x03", 3));
            ADD_FAILURE() << "three bytes decoded";
        } catch (const gf::DecodeError& e) {
            // The bitmap reader reports every bad bitmap alike, as the platform's does.
            const std::string prefix = format.code == 1 ? "Bitmap image is not valid" : std::string(format.name) + ": ";
            EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
        }
    }
}

// Every fixture picture is told by its first bytes as its extension tells it, unless its
// format has no signature; then no signature claims it.
TEST(PictureFormats, SignaturesKnowTheFixtureFiles)
{
    const QDir data(QStringLiteral(GLINTFORGE_TEST_DATA "/read"));
    int checked = 0;
    for (const QFileInfo& folder : data.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (folder.fileName() == "bad")
            continue;
        for (const QFileInfo& file : QDir(folder.filePath()).entryInfoList(QDir::Files)) {
            const QString name = file.fileName();
            if ((name.endsWith(".png") && !name.endsWith(".in.png")) || name.endsWith(".pal"))
                continue;   // pictures to compare with, palettes beside CUT pictures
            SCOPED_TRACE(name.toStdString());
            QFile f(file.filePath());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray head = f.read(256 * 1024);
            const PictureFormat* byName = gf::readers::PictureFormatOf(PictureTypeOf(name.toUtf8()));
            ASSERT_NE(byName, nullptr);
            const PictureFormat* bySignature = nullptr;
            for (const PictureFormat& format : gf::readers::PictureFormats())
                if (!bySignature && format.signature && format.signature(head))
                    bySignature = &format;
            EXPECT_EQ(bySignature, byName->signature ? byName : nullptr)
                << (bySignature ? bySignature->name : "no signature");
            ++checked;
        }
    }
    EXPECT_GT(checked, 50);
}

} // namespace
