// Windows font descriptions on installed fonts: family stand-ins and GDI heights.
#include "platform/text/Fonts.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>

namespace {

QGuiApplication& App()
{
    static int argc = 1;
    static char name[] = "fonts_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

class Fonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }
};

TEST_F(Fonts, WindowsFamiliesResolveToMetricCompatibleFonts)
{
    const std::pair<const char*, QStringList> table[] = {
        {"Arial", {"Liberation Sans", "Arimo"}},
        {"ARIAL", {"Liberation Sans", "Arimo"}},
        {"Times New Roman", {"Liberation Serif", "Tinos"}},
        {"Courier New", {"Liberation Mono", "Cousine"}},
        {"Tahoma", {"DejaVu Sans"}},
        {"", {"DejaVu Sans"}},
        {"No Such Family 42", {"DejaVu Sans"}},
    };
    for (const auto& [name, families] : table) {
        const QString family = gf::ResolveFontFamily(QString::fromLatin1(name));
        EXPECT_TRUE(families.contains(family)) << name << " -> " << family.toStdString();
        // The family Qt really draws with is the one resolved.
        const QFont font = gf::MakeFont({QString::fromLatin1(name), -20, 0, 0});
        EXPECT_EQ(QFontInfo(font).family(), family) << name;
    }
}

TEST_F(Fonts, HeightsFollowTheGdiConvention)
{
    const QFont character = gf::MakeFont({"Arial", -20, 0, 0});
    EXPECT_EQ(character.pixelSize(), 20);

    for (int cell : {14, 23, 40}) {
        const QFontMetrics metrics(gf::MakeFont({"Arial", cell, 0, 0}));
        EXPECT_NEAR(metrics.ascent() + metrics.descent(), cell, 1) << cell;
    }
    // A cell height is larger than the same character height: it includes the leading.
    EXPECT_LT(gf::MakeFont({"Arial", 40, 0, 0}).pixelSize(), 40);

    EXPECT_EQ(gf::MakeFont({"Arial", 0, 18, 0}).pixelSize(), 24);  // 18 pt at 96 dpi
    EXPECT_EQ(gf::MakeFont({"Arial", 0, 12, 0}, 120).pixelSize(), 20);
    EXPECT_EQ(gf::MakeFont({"Arial", -100000, 0, 0}).pixelSize(), 4096);
}

TEST_F(Fonts, StylesMapToFontFlags)
{
    const QFont plain = gf::MakeFont({"Arial", -12, 0, 0});
    EXPECT_FALSE(plain.bold() || plain.italic() || plain.underline() || plain.strikeOut());
    const QFont all = gf::MakeFont({"Arial", -12, 0, gf::FontBold | gf::FontItalic | gf::FontUnderline | gf::FontStrikeOut});
    EXPECT_TRUE(all.bold() && all.italic() && all.underline() && all.strikeOut());
    const QFont some = gf::MakeFont({"Arial", -12, 0, gf::FontBold | gf::FontUnderline});
    EXPECT_TRUE(some.bold() && some.underline());
    EXPECT_FALSE(some.italic() || some.strikeOut());
}

} // namespace
