// Test kit for effects that move blocks of the picture: the screen such a member should show
// after a tick is the show area's background with a few blocks of the source copied onto the
// picture rectangle, so a checkpoint lists those copies.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <ostream>
#include <string>
#include <vector>

namespace effectkit {

// The source's rectangle src shown on the picture's rectangle dst (picture coordinates, the
// same size).
struct Move {
    QRect src, dst;
};

// Lines [lo, hi) of the source shown on lines [dstLo, dstHi) of the picture: rows when rows
// is true, else columns, across the whole picture.
struct Lines {
    int lo, hi, dstLo, dstHi;
};
std::vector<Move> LineMoves(bool rows, QSize picture, const std::vector<Lines>& lines);
Move Whole(QSize picture);

struct MoveCheckpoint {
    int tick;                        // 1-based
    std::vector<Move> moves;         // everything the screen shows of the picture
};

struct MoveCase {
    const char* what;
    int number;
    QSize picture;
    int speed;
    int finishTick;
    std::vector<MoveCheckpoint> checks;
};

inline void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.what; }

// "" when the images are equal, else the first pixel where they differ.
std::string FirstDifference(const QImage& got, const QImage& want);

// The unique source on a patterned show area that no source pixel matches.
QImage PatternArea(QSize size);
QImage ExpectedScreen(const QImage& background, const QImage& source, QPoint at, const std::vector<Move>& moves);

// Runs the case's in effect with the picture away from the show area's origin and checks
// the finishing tick, the screen at every checkpoint, that the end shows the whole picture and
// that every tick stays inside the picture and reports what it changed.
void CheckMoves(const MoveCase& c);

} // namespace effectkit
