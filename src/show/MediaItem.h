// A media item of the show cycle, a video clip or a flash movie: started for an item of its
// kind, stopped before the next choice, and reporting once it has played to its end. The
// cycle starts and stops the current one without knowing which kind it is.
#pragma once

#include "project/PictureInfo.h"

#include <QString>
#include <functional>

class MediaItem {
public:
    virtual ~MediaItem() = default;

    // Opens item's file and plays it. False when the file cannot be provided: nothing was
    // opened, so no end will be reported.
    virtual bool Start(const TPictureInfo& item) = 0;
    // Stops and closes what is open; nothing happens when nothing is.
    virtual void Stop() = 0;

    // The item's playable file, empty when there is none (the project's ExtractMedia).
    std::function<QString(const TPictureInfo& item)> MediaFile;
    // Called when the item has played to its end: the cycle goes on.
    std::function<void()> Ended;

protected:
    QString FileOf(const TPictureInfo& item) const { return MediaFile ? MediaFile(item) : QString(); }
};
