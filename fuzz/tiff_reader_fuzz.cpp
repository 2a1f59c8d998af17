// Fuzz entry for the TIFF reader: any input must decode or raise gf::DecodeError.
#include "ReaderFuzz.h"

GLINTFORGE_READER_FUZZ("TIFF")
