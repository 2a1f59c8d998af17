// Scripts' filter objects (flash.filters.*) as the renderer's filters: the kind from the class
// that made the object, the settings from its properties, Flash's defaults where one is
// missing. Objects of other classes are left out.
#pragma once

#include "flash/avm1/Vm.h"
#include "flash/format/SwfFilters.h"

#include <optional>
#include <vector>

namespace gf::avm1 {

std::optional<swf::Filter> filterOf(Vm& vm, Object* filter);
std::vector<swf::Filter> filtersOf(Vm& vm, Object* list);

} // namespace gf::avm1
