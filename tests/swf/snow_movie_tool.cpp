// Writes the demo show's scripted movie (SnowMovie) to the file named on the command line.
#include "support/SwfWriter.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: snow_movie_tool OUTPUT.swf\n");
        return 2;
    }
    if (!gf::test::WriteSwfFile(QString::fromLocal8Bit(argv[1]), gf::test::SnowMovie())) {
        std::fprintf(stderr, "snow_movie_tool: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
