// The two exports and the globals they bind; the same in every plug-in.
#include "frame/frame.h"

#include "frame/overlay.h"

extern "C" {
// Null until InitMagicPRX stores the host's table here. C linkage keeps the symbol name unmangled.
HostTable* HostTableRef = nullptr;
}

// The pointers from here down start null and are bound by InitMagicPRX, so nothing may be read
// through them before that call, static initialisers included.
void** CurrentPppManager = nullptr;
// Holds a copy of the host's integer, not its address: a later change on the host's side does not
// show here.
int32_t HostPacketId = 0;
uint32_t HostBlock[16] = {};
Mat4* TemplateViewMatrix = nullptr;
Mat4* TemplateProjectionMatrix = nullptr;
uint8_t* TemplateModeRecord = nullptr;
uint8_t* CurrentPackageRecord = nullptr;
uint8_t* TemplateFlagRecord = nullptr;
uint8_t* PartAddressRecord = nullptr;
// Kept as a plain table word, neither cast to a pointer nor followed, as are the words B to E.
uint32_t HostDataWordA = 0;
float* SineTable = nullptr;
Mat4* ViewMatrix = nullptr;
int32_t* PppStepState = nullptr;
Mat4* WorldMatrix = nullptr;
Mat4* CurrentWorldViewMatrix = nullptr;
Mat4* ProjectionMatrix = nullptr;
Mat4* WorldViewMatrix = nullptr;
int32_t* HostPauseFlag = nullptr;
uint32_t* DrawContextWord = nullptr;
uint8_t* HostTaskContext = nullptr;
int32_t* PppStepParam = nullptr;
float* PppDrawColor = nullptr;
uint8_t* ScreenSurfaceRecord = nullptr;
int32_t* FrameCounter = nullptr;
int8_t* SignedByteTable = nullptr;
int32_t* FrameStep = nullptr;
int32_t* LockFlag = nullptr;
uint32_t HostDataWordB = 0;
uint32_t HostDataWordC = 0;
int32_t* HostExtraCount = nullptr;
uint32_t HostDataWordD = 0;
uint32_t HostDataWordE = 0;
int32_t* DrawCallbackFlag = nullptr;

// Each plug-in defines its table under this name (64 bytes, or the 128-byte
// form of the data-only effect, which begins with the same 16 words).
extern "C" EffectOverlayTable EffectOverlay;

namespace {
// Reads one table entry as T. The offset counts bytes while the table is indexed by 4-byte words,
// so offset 0x20 reads words[8]; an offset must be a multiple of 4, or the division rounds it down
// to the entry before.
template <class T>
T Word(const HostTable* t, uint32_t offset) {
  // Widening to uintptr_t first gives the cast an integer of pointer size, also where pointers are
  // wider than the table's words.
  return reinterpret_cast<T>(static_cast<uintptr_t>(t->words[offset / 4]));
}
}  // namespace

// Binds the globals to the host's table, which must be filled in beforehand: no entry is checked
// for null, and two of them are followed during this call. The table must outlive the call, since
// its address is kept.
extern "C" FRAME_EXPORT void InitMagicPRX(HostTable* t) {
  CurrentPppManager = Word<void**>(t, hostdef::CurrentPppManager);
  HostPacketId = *Word<int32_t*>(t, hostdef::HostPacketId);
  HostTableRef = t;
  const uint32_t* block = Word<const uint32_t*>(t, hostdef::HostBlockSource);
  // Copies 16 words (64 bytes) by value, so HostBlock is a snapshot from the time of this call.
  for (int i = 0; i < 16; ++i) HostBlock[i] = block[i];
  TemplateViewMatrix = Word<Mat4*>(t, hostdef::TemplateViewMatrix);
  TemplateProjectionMatrix = Word<Mat4*>(t, hostdef::TemplateProjectionMatrix);
  TemplateModeRecord = Word<uint8_t*>(t, hostdef::TemplateModeRecord);
  CurrentPackageRecord = Word<uint8_t*>(t, hostdef::CurrentPackageRecord);
  TemplateFlagRecord = Word<uint8_t*>(t, hostdef::TemplateFlagRecord);
  PartAddressRecord = Word<uint8_t*>(t, hostdef::PartAddressRecord);
  HostDataWordA = t->words[hostdef::HostDataWordA / 4];
  SineTable = Word<float*>(t, hostdef::SineTable);
  ViewMatrix = Word<Mat4*>(t, hostdef::ViewMatrix);
  PppStepState = Word<int32_t*>(t, hostdef::PppStepState);
  WorldMatrix = Word<Mat4*>(t, hostdef::WorldMatrix);
  CurrentWorldViewMatrix = Word<Mat4*>(t, hostdef::CurrentWorldViewMatrix);
  ProjectionMatrix = Word<Mat4*>(t, hostdef::ProjectionMatrix);
  WorldViewMatrix = Word<Mat4*>(t, hostdef::WorldViewMatrix);
  HostPauseFlag = Word<int32_t*>(t, hostdef::HostPauseFlag);
  DrawContextWord = Word<uint32_t*>(t, hostdef::DrawContextWord);
  HostTaskContext = Word<uint8_t*>(t, hostdef::HostTaskContext);
  PppStepParam = Word<int32_t*>(t, hostdef::PppStepParam);
  PppDrawColor = Word<float*>(t, hostdef::PppDrawColor);
  ScreenSurfaceRecord = Word<uint8_t*>(t, hostdef::ScreenSurfaceRecord);
  FrameCounter = Word<int32_t*>(t, hostdef::FrameCounter);
  SignedByteTable = Word<int8_t*>(t, hostdef::SignedByteTable);
  FrameStep = Word<int32_t*>(t, hostdef::FrameStep);
  LockFlag = Word<int32_t*>(t, hostdef::LockFlag);
  HostDataWordB = t->words[hostdef::HostDataWordB / 4];
  HostDataWordC = t->words[hostdef::HostDataWordC / 4];
  HostExtraCount = Word<int32_t*>(t, hostdef::HostExtraCount);
  HostDataWordD = t->words[hostdef::HostDataWordD / 4];
  HostDataWordE = t->words[hostdef::HostDataWordE / 4];
  DrawCallbackFlag = Word<int32_t*>(t, hostdef::DrawCallbackFlag);
}

// Hands out the plug-in's own table for flag 0 and null for any other value. It uses none of the
// globals bound above, so its result does not depend on InitMagicPRX.
extern "C" FRAME_EXPORT void* GetEffectOverlayTable(int flag) {
  return flag == 0 ? &EffectOverlay : nullptr;
}
