// Writes the flash movies bench/sigterm plays into the folder it names: every hostile movie
// (HOSTILE-NAME.swf) and the two whose frame scripts hold up the player (looping.swf,
// busy.swf: 250 ms of a 300 ms script time limit a frame).
#include "support/SwfWriter.h"

#include <QString>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sigterm_movies DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]) + "/";
    bool ok = gf::test::WriteSwfFile(dir + "looping.swf", gf::test::LoopingScriptMovie()) &&
              gf::test::WriteSwfFile(dir + "busy.swf", gf::test::BusyScriptMovie(250));
    for (const gf::test::HostileMovie& movie : gf::test::HostileMovies())
        ok = ok && gf::test::WriteSwfFile(dir + movie.name + ".swf", movie.bytes);
    if (!ok) {
        std::fprintf(stderr, "sigterm_movies: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
