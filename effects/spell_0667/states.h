// Effect 0667's state machine, shared by its state files: one routine per
// state and the helpers they all use. states.cpp runs the frame (the load
// wait, the binding of the programs, the current state, the common tail);
// the states are grouped by scene:
//   states_opening.cpp   0, 1, 3   the caster's opening, the circle
//   states_rise.cpp      6, 8, 9   the rise in bursts, on arcs, the pillars
//   states_lightning.cpp 13, 16    the descent, the lightning, the convergence
//   states_closing.cpp   21 to 100 the hits, the return, the restore
//
// Frame c of a state is the frame whose counter reads c when the state's
// per-frame part runs. Every state but 1 has an entry flag: its entry runs
// on its first call, paused or not; its per-frame part only in running
// frames.
#pragma once

#include <stdint.h>

#include "effects/spell_0667/spell.h"
#include "frame/frame.h"

namespace states {

void State0();
void State1();
void State3();
void State6();
void State8();
void State9();
void State13();
void State16();
void State21();
void State23();
void State24();
void State100();

inline Spell0667Slot& Caster() { return PartySlots[0]; }
inline Spell0667Slot& PartnerB() { return PartySlots[1]; }
inline Spell0667Slot& PartnerC() { return PartySlots[2]; }
inline void* ActorOf(const Spell0667Slot& s) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(s.motion.effectWord)));
}
inline int32_t StartMotion(Spell0667Slot& s, int32_t motion) { return ActorSlotStartMotion(&s.motion, motion); }
inline bool Paused() { return *HostPauseFlag != 0; }
inline CameraPath& Channel0() { return CameraPaths.channels[0]; }
inline void ShakeOff() { Channel0().shakeOn = 0; }
inline void Shots(int k) { CameraShotSequenceStart(Spell0667Sequences[k], kSpell0667ShotCounts[k]); }

// Entry flag of the current state: true on its first call.
bool Enter();
inline int16_t& Counter() { return StateFlags[State].counter; }
// The counter moved on; true when it reached `end`.
bool Advance(int32_t end);

// Member i's sprite burst; its home rises by `lift`.
void Burst(int i, float lift);
void SpritesReset();
void RibbonsReset();
// A draw of the host's random number, less 1: in [0, 1).
float Unit();
Vec4 Transformed(const Mat4& m, const Vec4& v);

// The pillars' colours (one per party member), shared by the pillars, the
// descent and the spokes.
constexpr uint32_t kPillarColours[3] = {Colour(0x20, 0x20, 0x40, 0x80), Colour(0x40, 0x20, 0x20, 0x80),
                                        Colour(0x40, 0x40, 0x20, 0x80)};
constexpr uint32_t kPillarColourStep = Colour(0, 0, 0, 4);

}  // namespace states
