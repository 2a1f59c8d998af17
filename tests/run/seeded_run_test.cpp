// A seeded run repeats: the real program plays a show of pictures in random order, at random
// places, with effects drawn at random, three times side by side on a private X server; two
// runs with one GLINTFORGE_SEED write the same trace, a run with another seed a different
// one. Skips without Xvfb.
#include "run/RunFixture.h"
#include "support/XvfbHarness.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace runtest;
using namespace xvfb;

namespace {

// Trace lines up to this many chosen items are compared.
constexpr int ItemsCompared = 4;

// Four pictures in random order, at random places, each with effects drawn from eight.
FixtureShow RandomShow()
{
    FixtureShow fixture;
    fixture.Project["RandomPosition"] = "1";
    fixture.Project["RandomOrder"] = "1";
    fixture.Project["HoldTime"] = "0"; // the shortest hold
    fixture.Items.clear();
    for (const QColor colour : {Qt::red, Qt::green, Qt::yellow, Qt::cyan}) {
        FixtureItem item{colour};
        item.Effects = "1;2;3;4;104;105;106;107;";
        item.RandomEffects = true;
        item.Speed = 20;
        fixture.Items.push_back(item);
    }
    return fixture;
}

class SeededRun : public ServerTest {
protected:
    void SetUp() override
    {
        App();
        ServerTest::SetUp();
        if (Ready())
            show = RandomShow().Write(dir);
    }

    // Starts a player with its own lock and settings under seed.
    Player& Start(const QString& seed)
    {
        const QString home = dir.filePath("seed-" + seed + "-" + QString::number(players.size()));
        EXPECT_TRUE(QDir().mkpath(home));
        players.push_back(std::make_unique<Player>());
        players.back()->Start(show, {"--trace", "/S"}, home, {"GLINTFORGE_SEED=" + seed});
        EXPECT_TRUE(players.back()->Running());
        return *players.back();
    }

    // The player's trace lines before its item number ItemsCompared + 1 was chosen, with the
    // times taken out, one line each.
    static std::string Cycle(Player& player)
    {
        int next = -1;
        for (int k = 0; k <= ItemsCompared; ++k) {
            const bool chosen = player.WaitFor("item chosen", next + 1, 60000);
            EXPECT_TRUE(chosen) << player.All().toStdString();
            if (!chosen)
                return {};
            next = player.Find("item chosen", next + 1);
        }
        QStringList lines = player.Lines().mid(0, next);
        lines.replaceInStrings(QRegularExpression("\\d+ ms"), "N ms");
        return lines.join('\n').toStdString();
    }

    QString show;
    std::vector<std::unique_ptr<Player>> players;
};

TEST_F(SeededRun, OneSeedRepeatsTheShowAndAnotherChangesIt)
{
    Player& first = Start("4711");
    Player& again = Start("4711");
    Player& other = Start("815");
    const std::string expected = Cycle(first);
    const QStringList lines = QString::fromStdString(expected).split('\n');
    ASSERT_EQ(lines.filter("item chosen").size(), ItemsCompared) << expected;
    EXPECT_EQ(lines.filter("picture placed").size(), ItemsCompared) << expected;
    EXPECT_EQ(lines.filter(QRegularExpression("effect started: \\d+ out")).size(), ItemsCompared) << expected;
    EXPECT_EQ(Cycle(again), expected);
    EXPECT_NE(Cycle(other), expected);
    for (const auto& player : players)
        player->Process.terminate();
    for (const auto& player : players)
        EXPECT_TRUE(player->Ended(10000));
}

} // namespace
