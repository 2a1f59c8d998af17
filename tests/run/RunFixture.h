// Shared by the run-window tests: a small show written with the container builder (solid
// colour PNG pictures, one item record each), a silent media player, an offscreen
// application object and the cycle states' names in failure messages.
#pragma once

#include "platform/media/MediaPlayer.h"
#include "show/Run.h"
#include "support/ContainerBuilder.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <map>
#include <ostream>
#include <vector>

// Failure messages name the cycle's states.
inline void PrintTo(CycleState state, std::ostream* out) { *out << CycleStateName(state); }

namespace runtest {

// Made once and never destroyed: destroyed among the other statics at exit, it would reach
// input devices whose registry has gone already (once a dialog has been shown).
inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "run_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline QByteArray SolidPng(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct FixtureItem {
    QColor Colour = Qt::red;   // the picture's colour
    QSize Size = QSize(40, 30);
    int Kind = 0;              // ItemKind
    bool BackgroundOnly = false;
    bool EffectsOn = true;
    QByteArray Effects = "104;"; // wipe down
    bool RandomEffects = false;  // drawn from Effects at random, else taken in turn
    int Speed = 10;
    bool PlayMusic = true;
    bool Damaged = false;      // the payload is not a picture at all
    QByteArray BackKinds = "0;"; // "1;" with BackSources "0;": the captured desktop
    QByteArray BackSources = "1;";
    QByteArray BackChoices{};    // BackPictureChoices, e.g. " 0;" (with BackSources "2;")
    QByteArray FileName = "pic.png"; // the stored name; read from disk when not embedded
    QByteArray MediaPayload{};   // flash or video items: the embedded file (none: not available)
};

struct FixtureShow {
    std::map<int, QByteArray> Project = {
        {30, "RunTest.ssp"}, {3, "0"}, {4, "0"}, {5, "2"}, {40, "0"}, {41, "1"}, {34, "0"}};
    std::vector<FixtureItem> Items = {FixtureItem{}, FixtureItem{Qt::green}};
    std::vector<QByteArray> Music;   // embedded music files, named song0.wav, song1.wav, ...

    QByteArray Build() const
    {
        gf::test::ContainerParts parts;
        int payload = 0;
        for (const FixtureItem& item : Items) {
            QByteArray record;
            if (item.Kind == 0) {
                parts.payloads.push_back(item.Damaged ? QByteArray(64, 'x') : SolidPng(item.Size, item.Colour));
                record += gf::test::field(1, payload++);
                record += gf::test::field(3, static_cast<int>(parts.payloads.back().size()));
                record += gf::test::field(2, item.FileName);
                record += gf::test::field(45, 15);
            } else if (!item.MediaPayload.isEmpty()) {
                parts.payloads.push_back(item.MediaPayload);
                record += gf::test::field(1, payload++);
                record += gf::test::field(3, static_cast<int>(item.MediaPayload.size()));
                record += gf::test::field(2, item.Kind == 1 ? "movie.swf" : "clip.avi");
            } else {
                record += gf::test::field(1, 99); // no such payload: the media cannot be provided
                record += gf::test::field(2, item.Kind == 1 ? "movie.swf" : "clip.avi");
            }
            record += gf::test::field(52, item.Kind);
            record += gf::test::field(63, item.BackgroundOnly ? "1" : "0");
            record += gf::test::field(33, item.EffectsOn ? "1" : "0");
            record += gf::test::field(34, item.RandomEffects ? "1" : "0");
            record += gf::test::field(35, item.Speed);
            record += gf::test::field(36, item.Effects);
            record += gf::test::field(6, item.PlayMusic ? "1" : "0");
            record += gf::test::field(46, item.BackKinds);
            record += gf::test::field(57, item.BackSources);
            record += gf::test::field(58, item.BackChoices);
            record += gf::test::field(61, "0");
            record += gf::test::field(60, "0");
            record += gf::test::field(47, 0xFF0000); // blue background (0x00BBGGRR)
            record += gf::test::field(7, "0");
            record += gf::test::field(17, "0");
            parts.itemRecords.push_back(record);
        }
        for (const auto& [tag, value] : Project)
            parts.projectRecord += gf::test::field(tag, value);
        for (size_t k = 0; k < Music.size(); ++k) {
            parts.music.push_back(Music[k]);
            parts.projectRecord += gf::test::field(1, QByteArray("song") + QByteArray::number(qulonglong(k)) + ".wav");
        }
        return gf::test::buildContainer(parts);
    }

    QString Write(const QTemporaryDir& dir, const QString& name = "show.scr") const
    {
        const QString path = dir.filePath(name);
        gf::test::writeFile(path, Build());
        return path;
    }
};

// A player with nothing to play: every file fails to open, so position and length read 0.
class SilentPlayer : public gf::IMediaPlayer {
public:
    void SetFileName(const QString& f) override { Name = f; }
    QString FileName() const override { return Name; }
    bool Open() override { return false; }
    void Close() override {}
    bool IsOpen() const override { return false; }
    void Play() override {}
    void Pause() override {}
    void Resume() override {}
    void Stop() override {}
    qint64 Position() const override { return 0; }
    void SetPosition(qint64) override {}
    qint64 Length() const override { return 0; }
    QRect DisplayRect() const override { return {}; }
    void SetDisplayRect(const QRect&) override {}
    QString Name;
};

} // namespace runtest
