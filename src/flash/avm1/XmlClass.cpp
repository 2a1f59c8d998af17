// placeholder
#include "flash/avm1/Builtins.h"
namespace gf::avm1 {
void installXml(Vm&) {}
}
