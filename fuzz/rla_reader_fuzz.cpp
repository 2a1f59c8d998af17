// Feeds arbitrary bytes to the RLA reader: it must answer an image or a DecodeError,
// never crash, read out of bounds or allocate beyond its caps.
#include "ReaderFuzz.h"

GLINTFORGE_READER_FUZZ("RLA")
