// The catalogue of the 161 effects, indexed by EffectNumber. Each family's header under
// effects/families/ declares its own rows; the catalogue gathers them and is checked at
// compile time to hold every number 0..160 exactly once.
#pragma once

#include "effects/EffectRow.h"

constexpr int EffectCount = 161;

const char* FamilyName(EffectFamily family);

const EffectRow& EffectRowOf(int number);      // number in 0..160
bool EffectBuilt(int number);                  // the row has its routines; false outside 0..160
