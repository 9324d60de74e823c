// Plug-in globals bound from the host's service table, and the two exports.
//
// InitMagicPRX copies the host's published data words into these globals once;
// they are never refreshed, so a plug-in that needs the current state of a
// host variable reads it through the copied address.
#pragma once

#include <stdint.h>

#include "frame/host_table.h"
#include "frame/types.h"

extern "C" {
void InitMagicPRX(HostTable* table);
void* GetEffectOverlayTable(int flag);
}

extern void** CurrentPppManager;        // host variable holding the current manager
extern int32_t HostPacketId;            // value, copied once
extern uint32_t HostBlock[16];          // copy of the 16 words behind HostBlockSource
extern Mat4* TemplateViewMatrix;
extern Mat4* TemplateProjectionMatrix;
extern uint8_t* TemplateModeRecord;
extern uint8_t* CurrentPackageRecord;
extern uint8_t* TemplateFlagRecord;
extern uint8_t* PartAddressRecord;
extern uint32_t HostDataWordA;
extern float* SineTable;                // 4096 floats, one full turn
extern Mat4* ViewMatrix;
extern int32_t* PppStepState;
extern Mat4* WorldMatrix;
extern Mat4* CurrentWorldViewMatrix;
extern Mat4* ProjectionMatrix;
extern Mat4* WorldViewMatrix;
extern int32_t* HostPauseFlag;
extern uint32_t* DrawContextWord;
extern uint8_t* HostTaskContext;
extern int32_t* PppStepParam;
extern float* PppDrawColor;
extern uint8_t* ScreenSurfaceRecord;
extern int32_t* FrameCounter;
extern int8_t* SignedByteTable;
extern int32_t* FrameStep;
extern int32_t* LockFlag;
extern uint32_t HostDataWordB;
extern uint32_t HostDataWordC;
extern int32_t* HostExtraCount;
extern uint32_t HostDataWordD;
extern uint32_t HostDataWordE;
extern int32_t* DrawCallbackFlag;

// Saves the host lock int, sets it to 1 for the lifetime of the guard and
// restores the saved value: binding, particle starts and primitive-cache
// calls run under it.
class HostLock {
 public:
  HostLock() : saved_(*LockFlag) { *LockFlag = 1; }
  ~HostLock() { *LockFlag = saved_; }
  HostLock(const HostLock&) = delete;
  HostLock& operator=(const HostLock&) = delete;

 private:
  int32_t saved_;
};
