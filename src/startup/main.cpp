/*
 * Passes the process arguments to gf::ScreensaverMain and returns its exit status.
 */
#include "startup/Screensaver.h"

int main(int argc, char** argv) { return gf::ScreensaverMain(argc, argv); }
