// Start and step routines of the built effect families, referred to by the catalogue rows.
// Each family's .cpp says how it reads the row's parameters.
#pragma once

#include "effects/EffectTable.h"

namespace effects {

// Rectangle wipes.
void startEdgeWipe(TShowPictureVar& v, const EffectParams& p, const EffectArgs& args);
bool stepEdgeWipe(TShowPictureVar& v, const EffectParams& p);
void startTwoBandWipe(TShowPictureVar& v, const EffectParams& p, const EffectArgs& args);
bool stepInwardWipe(TShowPictureVar& v, const EffectParams& p);
bool stepOutwardWipe(TShowPictureVar& v, const EffectParams& p);
void startCornerWipe(TShowPictureVar& v, const EffectParams& p, const EffectArgs& args);
bool stepCornerWipe(TShowPictureVar& v, const EffectParams& p);
void startBoxOut(TShowPictureVar& v, const EffectParams& p, const EffectArgs& args);
bool stepBoxOut(TShowPictureVar& v, const EffectParams& p);
void startInterleavedWipe(TShowPictureVar& v, const EffectParams& p, const EffectArgs& args);
bool stepInterleavedWipe(TShowPictureVar& v, const EffectParams& p);

// Ragged wipes.
void startRaggedWipe(TShowPictureVar& v, const EffectParams& p, const EffectArgs& args);
bool stepRaggedWipe(TShowPictureVar& v, const EffectParams& p);
void startRaggedCornerBox(TShowPictureVar& v, const EffectParams& p, const EffectArgs& args);
bool stepRaggedCornerBox(TShowPictureVar& v, const EffectParams& p);
void startRaggedCentreBox(TShowPictureVar& v, const EffectParams& p, const EffectArgs& args);
bool stepRaggedCentreBox(TShowPictureVar& v, const EffectParams& p);

} // namespace effects
