// Shared by the run-window tests: a small show written with the container builder (solid
// colour PNG pictures, one item record each), a silent media player, an offscreen
// application object and the cycle states' names in failure messages.
#pragma once

#include "platform/media/MediaPlayer.h"
#include "project/RecordFields.h"
#include "show/Run.h"
#include "support/ContainerBuilder.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <map>
#include <string>
#include <ostream>
#include <vector>

// The run window's parts and state, for tests to read and steer: in(run).Settings, ...
struct TfRun::Internals {
    TfRun& run;
    std::unique_ptr<TProjectInfo>& Project = run.Project;
    std::unique_ptr<TRWSetting>& Settings = run.Settings;
    std::unique_ptr<MusicPlayer>& Music = run.Music;
    std::unique_ptr<VideoPlayer>& Video = run.Video;
    std::unique_ptr<FlashMovie>& Flash = run.Flash;
    ShowImages& Images = run.Images;
    gf::RandomSource& Random = run.Random;
    QWidget*& plBK = run.plBK;
    gf::VideoSurface*& displaypanel = run.displaypanel;
    QTimer& ShowTimer = run.ShowTimer;
    QTimer& SelectTimer = run.SelectTimer;
    QTimer& ShowOutEffectTimer = run.ShowOutEffectTimer;
    QTimer& MaxRuntime = run.MaxRuntime;
    bool& Preview = run.Preview;
    int& ShowWidth = run.ShowWidth;
    int& ShowHeight = run.ShowHeight;
    bool& PasswordOnClose = run.PasswordOnClose;
    std::vector<TPictureInfo*>& ShowList = run.ShowList;
    std::vector<TPictureInfo*>& BackList = run.BackList;
    std::vector<std::unique_ptr<TSSBArray>>& EffectLists = run.EffectLists;
    int& CurrentIndex = run.CurrentIndex;
    int& CurrentKind = run.CurrentKind;
    bool& DialogOpen = run.DialogOpen;
    int& SecondsLeft = run.SecondsLeft;
    bool& Running = run.Running;
    int& MouseRefX = run.Rules.MouseRefX;
    QAction*& Setting1 = run.Setting1;

    bool CursorHidden() const { return run.Screen.CursorHidden(); }
    int CurrentEffect() const { return run.EffectFrame->CurrentEffect; }
};

inline TfRun::Internals in(const TfRun& run)
{
    return TfRun::Internals{const_cast<TfRun&>(run)};
}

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
    // The project record's fields by name.
    std::map<std::string, QByteArray> Project = {
        {"ProjectName", "RunTest.ssp"}, {"RandomPosition", "0"}, {"RandomOrder", "0"}, {"HoldTime", "2"},
        {"ShowMode", "0"}, {"PictureSizeMode", "1"}, {"RightClickMenu", "0"}};
    std::map<int, QByteArray> Texts; // the interface texts by entry (0 to 50)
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
                record += gf::test::itemField("PayloadIndex", payload++);
                record += gf::test::itemField("PayloadSize", static_cast<int>(parts.payloads.back().size()));
                record += gf::test::itemField("FileName", item.FileName);
                record += gf::test::itemField("PictureType", 15);
            } else if (!item.MediaPayload.isEmpty()) {
                parts.payloads.push_back(item.MediaPayload);
                record += gf::test::itemField("PayloadIndex", payload++);
                record += gf::test::itemField("PayloadSize", static_cast<int>(item.MediaPayload.size()));
                record += gf::test::itemField("FileName", item.Kind == 1 ? "movie.swf" : "clip.avi");
            } else {
                record += gf::test::itemField("PayloadIndex", 99); // no such payload: the media cannot be provided
                record += gf::test::itemField("FileName", item.Kind == 1 ? "movie.swf" : "clip.avi");
            }
            record += gf::test::itemField("ItemKind", item.Kind);
            record += gf::test::itemField("BackgroundOnly", item.BackgroundOnly ? "1" : "0");
            record += gf::test::itemField("EffectsOn", item.EffectsOn ? "1" : "0");
            record += gf::test::itemField("RandomEffects", item.RandomEffects ? "1" : "0");
            record += gf::test::itemField("EffectSpeed", item.Speed);
            record += gf::test::itemField("EffectList", item.Effects);
            record += gf::test::itemField("PlayMusic", item.PlayMusic ? "1" : "0");
            record += gf::test::itemField("BackKinds", item.BackKinds);
            record += gf::test::itemField("BackPictureSources", item.BackSources);
            record += gf::test::itemField("BackPictureChoices", item.BackChoices);
            record += gf::test::itemField("BackPictureLayout", "0");
            record += gf::test::itemField("RandomBackColor", "0");
            record += gf::test::itemField("BackColor", 0xFF0000); // blue background (0x00BBGGRR)
            record += gf::test::itemField("ShowCaption", "0");
            record += gf::test::itemField("ShowNotes", "0");
            parts.itemRecords.push_back(record);
        }
        for (const auto& [name, value] : Project)
            parts.projectRecord += gf::test::projectField(name.c_str(), value);
        for (const auto& [entry, text] : Texts)
            parts.projectRecord += gf::test::field(gf::records::FirstTextTag + entry, text);
        for (size_t k = 0; k < Music.size(); ++k) {
            parts.music.push_back(Music[k]);
            parts.projectRecord += gf::test::projectField("MusicFiles", QByteArray("song") + QByteArray::number(qulonglong(k)) + ".wav");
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
