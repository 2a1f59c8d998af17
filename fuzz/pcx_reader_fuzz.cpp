// Fuzz entry for the PCX reader: any input must decode or raise gf::DecodeError.
#include "ReaderFuzz.h"

GLINTFORGE_READER_FUZZ("PCX")
