// Particle-program instances: the effect's PppManager with its list of live
// instances, the binding of the effect's particle-program table, and the
// routines that create, initialise and release instances.
//
// Creation forms: every initialiser and creator is one routine with its
// per-form values (start delay, callback frame, frame callback, program)
// given as arguments; the named forms below pass the values of their row.
//
// A ring without a free entry: the creators take the list entry before they
// start the program, and when none is free they do not start it at all (a
// started program that is never listed would never be stepped or released);
// the instance is then initialised with its live bit clear, as if it had
// already ended.
#pragma once

#include <stdint.h>

#include "fxlib/ppp_records.h"

struct PppEntry;

extern PppManager EffectPppManager;
// The static word holding the work buffer of the forms without an argument.
extern void* PppWorkBuffer;
extern PppPool InstancePool;

constexpr int32_t kPppWorkSize = 0x40000;

// Sprite item k of the list the host placed in the effect's manager (its
// word 0x24); 0 while the host has placed none.
int32_t PppManagerSpriteItem(int32_t k);
// The same for any manager of the effect.
int32_t PppManagerSpriteItemOf(const PppManager* manager, int32_t k);

// Makes the effect's manager current for the next host call.
void PppMakeCurrent(PppManager* manager);
// The program addresses of the manager's ProgramSet (HandleResolve of the
// program-list handle at offset 0x10), with the manager made current.
void* const* PppProgramList(PppManager* manager);

// Binds the table to the ProgramSet (stored at 0x2c before), initialises the
// manager on the work buffer and empties its instance list.
void PppManagerSetup(void* work_buffer);
// The same for another manager of the effect: its ProgramSet (already set)
// bound to `table`, the manager initialised on `size` bytes of `work_buffer`.
void PppManagerSetupOn(PppManager* manager, PppEntry* table, void* work_buffer, int32_t size);
void PppManagerSetupStatic();  // the buffer of PppWorkBuffer

// Initialisers: the instance's plug-in fields reset, live.
void PppInstanceInitForm(PppInstance* p, int32_t delay, int32_t callback_frame, PppInstanceRoutine frame_callback);
void PppInstanceInit(PppInstance* p, int32_t delay);
void PppInstanceInitWithCallback(PppInstance* p, int32_t delay, int32_t ignored, PppInstanceRoutine frame_callback);
void PppInstanceReset(PppInstance* p);

// Creators: the program started on the instance and the instance listed.
PppInstance* PppInstanceCreateForm(PppInstance* p, float scale, int32_t program, int32_t delay,
                                   int32_t callback_frame, PppInstanceRoutine frame_callback);
PppInstance* PppInstanceCreate(PppInstance* p, float scale, int32_t program, int32_t delay);
// The plain form on another manager of the effect (its program set, its list).
PppInstance* PppInstanceCreateIn(PppManager* manager, PppInstance* p, float scale, int32_t program, int32_t delay);
PppInstance* PppInstanceCreateWithCallback(PppInstance* p, float scale, int32_t program, int32_t delay,
                                           int32_t ignored, PppInstanceRoutine frame_callback);
PppInstance* PppInstanceCreateImmediate(PppInstance* p, float scale, int32_t program);
// The form whose initialiser the plug-in supplies: program 0, and `init` must
// leave the instance as PppInstanceInitWithCallback does with the plug-in's
// fixed delay and callback frame.
using PppCustomInit = void (*)(PppInstance*, PppInstanceRoutine frame_callback);
PppInstance* PppInstanceCreateCustom(PppInstance* p, float scale, PppCustomInit init,
                                     PppInstanceRoutine frame_callback);

// A frame callback that fades an instance out: the user word counts down
// from where it was set, the four level words follow it down over 60
// frames, and at 0 the callback clears itself.
void GlowFadeCountdown(PppInstance* p);

// Releases every listed instance; returns how many.
int PppReleaseAll();
// Releases the instance when it is in the manager's list: 1, else 0.
int PppInstanceDrop(PppManager* manager, PppInstance* p);
// A free pooled instance record, or null (InstancePool, or a pool of its own).
PooledPppInstance* PppPoolAlloc();
PooledPppInstance* PppPoolAllocFrom(PppPool* pool);
