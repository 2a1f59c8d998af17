// The effect frame: chooses an item's EffectNumber, prepares the images an in or out effect
// works on, fills the effect state and dispatches start and step routines through the
// catalogue. It owns no timers and knows nothing of the run window: each call answers what
// the caller must do next (run ShowTimer at an interval, or go on because the item was shown
// or hidden at once; which rectangle to repaint).
#pragma once

#include "effects/EffectRow.h"
#include "effects/ShowImages.h"
#include "effects/ShowPictureVar.h"

#include <QRect>
#include <functional>

class TPictureInfo;
class TSSBArray;

enum class EffectStartKind {
    Running,      // enable ShowTimer with ShowTimerInterval and call StepEffect on each tick
    ShownAtOnce,  // effects off, in: the picture is on pbShow; go on as after a finished in effect
    HiddenAtOnce, // effects off, out: the background is back on pbShow; go on to SelectTimer
};

struct EffectStartOutcome {
    EffectStartKind kind = EffectStartKind::Running;
    int ShowTimerInterval = 10;       // ms, when Running: the catalogue's, at least 10 ms
    int CatalogueInterval = 10;       // ms, as the catalogue lists the member
    QRect changed;                    // show-area rectangle drawn by StartEffect (at-once paths)
};

struct EffectStepOutcome {
    bool finished = true;
    QRect changed;                    // show-area rectangle this tick drew; repaint only that
};

// Show mode 1 composes the next screen on imgTemp when the in effect starts: the picture at
// (PictureLeft, PictureTop), then the item's caption and notes. Staging supplies it.
using ComposeNextScreen = std::function<void(TPictureInfo& item, ShowImages& images)>;

class EffectRunner {
public:
    // Every random draw of the frame and its effects comes from random.
    EffectRunner(ShowImages& images, gf::RandomSource& random, int showMode = 0);

    // Without a composer, show mode 1 draws only the picture onto imgTemp.
    void SetComposeNextScreen(ComposeNextScreen compose) { Compose = std::move(compose); }

    EffectStartOutcome StartEffect(TPictureInfo& item, TSSBArray& list, bool isIn);
    // One tick of effect n (the caller passes CurrentEffect). Answers finished = true once.
    EffectStepOutcome StepEffect(int n);
    EffectStepOutcome StepEffect() { return StepEffect(CurrentEffect); }

    bool Running() const { return Active; }
    EffectState& State() { return Var; }
    const EffectState& State() const { return Var; }

    int CurrentEffect = -1;           // the EffectNumber StartEffect chose last, after the remap

private:
    // n, or its show-mode-1 stand-in, when the catalogue can run it; else -1.
    int runnableNumber(int n) const;
    int chooseNumber(TPictureInfo& item, TSSBArray& list);
    // Effects off or no runnable number: the picture comes in or goes at once.
    EffectStartOutcome showWithoutEffect(TPictureInfo& item, bool isIn);
    // Show mode 1: picture, caption and notes composed on imgTemp.
    void composeScreen(TPictureInfo& item);
    // The canvas, source and back images of an in or an out effect.
    void prepareInImages(TPictureInfo& item);
    void prepareOutImages();
    // The start values some members take besides the picture (a point, a strip count).
    EffectArgs extraArgs(EffectExtra extra);
    void completeFinish();

    ShowImages& Images;
    int ShowMode = 0;
    ComposeNextScreen Compose;
    EffectState Var;
    bool Active = false;
    bool FinishAtOnce = false;        // empty picture: the first tick finishes
    bool UseOutVariant = false;       // the running out effect uses the row's out routines
};
