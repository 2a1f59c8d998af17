// The files the players are handed for a show whose music, clips and movies stay outside it:
// a file that is there is handed over, a missing one is told to the viewer once, in the
// show's words for music and as "File not found : " for clips and movies, and then skipped.
#include "project/ProjectInfo.h"
#include "show/MediaFiles.h"
#include "show/Music.h"
#include "support/ContainerBuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using gf::test::field;

namespace {

class MediaFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QStringList told;
    gf::ReportFn report = [this](const QString& text) { told << text; };

    // Two music files and one clip, named by the show; only "song.mp3" and "here.avi" exist.
    std::unique_ptr<TProjectInfo> open(const QByteArray& missingText, bool embedded = false)
    {
        gf::test::writeFile(dir.filePath("song.mp3"), "ID3");
        gf::test::writeFile(dir.filePath("here.avi"), "RIFF");
        const QByteArray folder = QFile::encodeName(dir.path());
        gf::test::ContainerParts parts;
        parts.payloads = {"clip-bytes", "movie-bytes"};
        parts.music = {"song", "lost"};
        parts.itemRecords = {field(1, 0) + field(2, folder + "/here.avi") + field(3, 10) + field(52, 2),
                             field(1, 1) + field(2, "C:\\Movies\\gone.swf") + field(3, 11) + field(52, 1)};
        parts.projectRecord = field(39, embedded ? "1" : "0") + field(1, folder + "/song.mp3") +
                              field(1, "C:\\Music\\lost.mp3");
        if (!missingText.isEmpty())
            parts.projectRecord += field(86, missingText);
        gf::test::writeFile(dir.filePath("show.scr"), gf::test::buildContainer(parts));
        QDir().mkpath(dir.filePath("tmp"));
        auto project = std::make_unique<TProjectInfo>(dir.filePath("show.scr"), dir.filePath("tmp"));
        project->ReadProjectRecord();
        project->ReadItemRecords();
        return project;
    }
};

} // namespace

TEST_F(MediaFiles, AMissingFileIsToldOnceInTheShowsWordsAndSkipped)
{
    struct Case {
        QByteArray missingText; // the show's Texts entry 44
        QString toldForMusic;
    };
    const Case cases[] = {
        {"Cannot find %s!", "Cannot find C:\\Music\\lost.mp3!"},
        {"No music today", "No music today"},
        {"", "File not found : C:\\Music\\lost.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missingText.toStdString());
        told.clear();
        auto p = open(c.missingText);
        const MusicPlaylist list = MusicPlaylistOf(*p, report);
        EXPECT_EQ(list.ExtractMusic(0), dir.filePath("song.mp3"));
        EXPECT_TRUE(told.isEmpty());
        EXPECT_EQ(list.ExtractMusic(1), QString());
        EXPECT_EQ(gf::MediaFileFor(*p, 0, report), dir.filePath("here.avi"));
        EXPECT_EQ(gf::MediaFileFor(*p, 1, report), QString());
        EXPECT_EQ(told, QStringList({c.toldForMusic, "File not found : C:\\Movies\\gone.swf"}));
    }
}

TEST_F(MediaFiles, EmbeddedFilesAreWrittenAndNothingIsTold)
{
    auto p = open("Cannot find %s!", true);
    const QString clip = gf::MediaFileFor(*p, 0, report);
    EXPECT_EQ(gf::test::readFile(clip), "clip-bytes");
    EXPECT_EQ(gf::test::readFile(gf::MusicFileFor(*p, 1, report)), "lost");
    EXPECT_FALSE(QFile::exists(clip)) << "one temporary media file at a time";
    EXPECT_TRUE(told.isEmpty());
}
