// What a plug-in built on the effect runtime tells the runtime about itself.
// Every such plug-in defines one record under this name:
//
//   constinit EffectDescription ThisEffect = {
//       .package = &Package, .pppTable = Programs.entry, .onLoaded = &OnLoaded};
#pragma once

#include <stdint.h>

#include "frame/ppp_table.h"

struct EffectDescription {
  void* package;          // the plug-in's own ResourcePackage
  PppEntry* pppTable;     // its particle-program binding table (null when it has none)
  void (*onLoaded)();     // OnLoadedRoutine: called once when the resources are loaded
  int32_t pppWorkSize;    // PppManager work buffer size; 0 = 0x40000
};

extern EffectDescription ThisEffect;
