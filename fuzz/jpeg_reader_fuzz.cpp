// Fuzz entry for the JPEG reader: any input must decode or raise gf::DecodeError.
#include "ReaderFuzz.h"

GLINTFORGE_READER_FUZZ("JPEG")
