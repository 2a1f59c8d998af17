// Temporary: replaced by the run window.
#include "show/ShowEntry.h"
#include <cstdio>
namespace gf {
int RunShow(const ShowStart&) { std::fprintf(stderr, "glintforge: run window not built yet\n"); return 1; }
}
