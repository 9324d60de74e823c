// Effect 0205's work record and the routines its two files share.
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/fades.h"
#include "fxlib/ppp_records.h"
#include "fxlib/ppp_update.h"

// The extra resource the host loads for the effect, and its part.
constexpr int32_t kSpell0205Resource = 12308;
constexpr int32_t kSpell0205ResourcePart = 1;
// The extra actor stands in the battle context as character 32, at target
// position 1.
constexpr int32_t kSpell0205ActorCharacter = 32;
constexpr int kSpell0205ActorPosition = 1;

struct Spell0205WorkRecord {
  PppInstance instanceA;      // lands on the base when the actor arrives
  PppInstance instanceB;      // at the first target: the hit on all targets
  PppInstance instanceC;      // above the actor from the start
  Mat4 matrix;                // the actor's; its translation row is the current position
  Vec4 rotation;              // (0, facing, 0)
  Vec4 position;              // current
  Vec4 base;                  // resting point
  ColorFadeRecord dimFade;
  ColorFadeRecord returnFade;
  SoundCueList cuesC, cuesB, cuesA;
  int32_t descent;            // descent frames left
  int32_t hold;               // frames of holding before the descent
  int32_t wait;               // frames on the base before the fade-out
  int32_t fade;               // frames of the fade-out
  int32_t state;              // 0 to 4
  int32_t done;               // 1 once the actor is released
};

extern Spell0205WorkRecord Spell0205Work;

// The extra actor the host made (battle context actor slot 32).
void* Spell0205Actor();
// Makes the extra actor, writes it into the battle context, places it 50
// units above its resting point and binds its command list.
void Spell0205ActorSetup();
// The actor's scale matrix: the identity with the actor's scale x 0.001
// times its x, y and z scales on the diagonal.
void Spell0205ActorScale(Mat4* matrix);
