// A stage for running one effect number through the real frame outside the run window: a
// show area with a background, a picture placed on it, an item whose list holds only that
// number, and the frame. Used by glintforge-tool's effect command, the effect benchmark and
// the effect tests.
#pragma once

#include "effects/EffectFrame.h"
#include "effects/ShowImages.h"
#include "project/PictureInfo.h"
#include "project/gClass.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <memory>

struct EffectStageOptions {
    int number = 104;
    QImage picture;          // the picture (any format; converted to RGB32)
    QImage background;       // show-area sized background; black of canvasSize when null
    QSize canvasSize;        // the show area; the picture's size when empty
    QPoint at;               // the picture's top-left corner on the show area
    int speed = 25;          // the item's EffectSpeed
    bool out = false;        // run the out effect (the picture is first shown at once)
    int showMode = 0;
};

class EffectStage {
public:
    explicit EffectStage(const EffectStageOptions& options);

    // Starts the effect: for an out effect the picture is first put on the screen at once and
    // the state of its in effect is prepared, as the run window would have left it.
    EffectStartOutcome Start();
    EffectStepOutcome Tick() { return Frame->StepEffect(); }
    // Sets the stage up for another effect on the same frame: the show area back to the
    // background, the item's list holding only number.
    void Restage(int number, bool out, int speed);

    ShowImages Images;
    // The stage's random source (seeded 12345; Seed it for another run). Declared before
    // Item, whose defaults draw from it.
    gf::RandomSource Random;
    TPictureInfo Item;
    TSSBArray List;
    std::unique_ptr<EffectRunner> Frame;

private:
    EffectStageOptions Options;
};

// A test pattern: colour bars, a grid and a diagonal, so motion and scaling show.
QImage EffectTestPattern(QSize size);
