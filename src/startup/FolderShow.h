// --folder DIR: a folder of photos, clips and music played live. What is taken and in which
// order is pack --folder's own code (FolderManifest); the show it makes holds only the records,
// naming each file where it lies, and is written into the run's private temporary folder, so
// every mode plays it as a show file (/S, /P, --root, /C and --idle).
//
// A file the player cannot open as it lies gets a stand-in in a private work folder: a HEIC,
// AVIF or WebP photo is converted as pack converts it (JPEG of quality 95, or PNG with alpha,
// upright), once, in the background; a picture whose name does not tell its type (a PNG named
// .jpg, a name without extension or one the show's code page cannot hold) gets a link with a
// name that does. A photo that cannot be converted is left out with one --trace line.
//
// The folder is read again in the background (never on the GUI thread), and only files that
// are new or changed are probed: what was learnt of each file is kept by path, size and
// modification time (FolderMemory). The run window takes the newest show between rounds
// (TakeNewShow), so new photos appear. JPEG photos are turned upright as they are read
// (UprightFolderPhotos).
#pragma once

#include <QJsonObject>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace gf {

namespace tool {
struct FolderMemory;
}

struct FolderPlay {
    QString Folder;
    bool Recursive = false;
    bool ByDate = false;    // --order date: date taken (else modification time), else name order
    bool Random = false;
    int HoldSeconds = 5;
    bool Captions = false;
};

class LiveFolder {
public:
    // showFile: where the show is written (replaced each time); work: a private folder for
    // stand-ins, made when first needed. lines receives the log (skipped files, each once),
    // on the thread that reads.
    LiveFolder(FolderPlay play, QString showFile, QString work, std::function<void(const QString&)> lines);
    ~LiveFolder(); // stops the background reading and waits for it
    LiveFolder(const LiveFolder&) = delete;
    LiveFolder& operator=(const LiveFolder&) = delete;

    // Reads the folder and writes the show, on this thread. Throws gf::Error with the reason
    // when the folder cannot be read or holds nothing to show. Not while reading in the
    // background.
    void ReadNow();

    // From now on the folder is read again on a thread of its own, every interval (longer
    // when one reading takes long); the show is written only when it changed.
    void ReadInBackground(std::chrono::milliseconds interval = std::chrono::seconds(2));

    // The show file when a reading has written it since the last call (or since ReadNow);
    // empty when nothing changed. Never waits for a reading.
    QString TakeNewShow();

    // For tests: files probed, photos converted and readings made so far.
    int Probes() const;
    int Conversions() const;
    int Readings() const;

    // At most this long of converting a reading spends (but one picture is always made
    // ready when the show would be empty without it); the rest wait for the next reading.
    std::chrono::milliseconds ConvertBudget{3000};

private:
    struct StandIn {
        qint64 size = -1, modified = -1, changed = -1; // the source as it was
        QString file;     // the stand-in; empty when the source cannot be converted
        QString problem;
    };

    // One reading; answers whether the show was written.
    bool readOnce();
    QString standInFor(const QString& source, int type, bool convert, bool mayConvert, bool& pending);
    void retire(const QString& file);
    void removeRetired();
    void backgroundLoop(std::chrono::milliseconds interval);
    bool stopping() const;

    const FolderPlay play_;
    const QString showFile_, work_;
    const std::function<void(const QString&)> lines_;
    std::unique_ptr<tool::FolderMemory> memory_;
    QJsonObject written_;                  // the manifest of the show last written
    std::map<QString, StandIn> standIns_;  // by source path
    std::vector<std::pair<QString, int>> retired_; // stand-ins no longer named from that generation on
    int nextStandIn_ = 0;
    bool pending_ = false;                 // conversions left for the next reading
    qint64 walkMs_ = 0;                    // how long the last reading walked the folder

    mutable std::mutex mutex_;             // guards what follows
    std::condition_variable wake_;
    int generation_ = 0, taken_ = 0;
    int probes_ = 0, conversions_ = 0, readings_ = 0;
    bool stop_ = false;
    std::thread reader_;
};

// From now on, JPEG pictures read from files outside a show are turned upright by their EXIF
// orientation, as pack stores them.
void UprightFolderPhotos();

} // namespace gf
