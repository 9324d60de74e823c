// The data-only effect's routines, the same in every plug-in of the family;
// what differs between plug-ins is read from DataOnlyThisPlugin.
#include "effects/families/data_only/data_only.h"

#include "frame/prim_formats.h"  // pinned here in the plug-in builds
#include "frame/wrappers.h"

namespace {

// Slots for the instances of the template program, by slot number.
constexpr int kSlotCount = 64;

// The one manager behind every instance here. It is made current again before instances are
// started, stepped or released, since the host's current-manager pointer is shared.
constinit TemplatePppManager Manager = {};
constinit TemplateSlotRecord SlotRecords[kSlotCount] = {};
// Key of the element that holds the record of the same index; 0 marks the slot as free.
constinit uint32_t SlotKeys[kSlotCount] = {};
// Indexed by the set's position among the package's kind-8 items, not by instance slot; non-null
// means the set is already bound.
constinit void* ProgramSlots[kSlotCount] = {};
constinit void* SavedProgramSlots[kSlotCount] = {};

// Host records keep addresses as 32-bit words; this and AddressWord convert between the two forms.
template <class T>
T* Word(uint32_t w) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(w));
}
uint32_t AddressWord(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The template object is read at the start of the work area, whose address TemplateStart stores in
// this word and TemplateEnd sets to 0.
TemplateObject* Object() { return Word<TemplateObject>(HostBlock[1]); }

bool FlagRecordMode() { return TemplateFlagRecord[kTemplateFlagRecordMode] != 0; }
uint16_t* ModeRecordMode() { return reinterpret_cast<uint16_t*>(TemplateModeRecord + kTemplateModeRecordMode); }
void*& CurrentPackage() { return *reinterpret_cast<void**>(CurrentPackageRecord + kCurrentPackageRecordPackage); }
uint16_t Kind8Count(const void* package) {
  return *reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(package) + kPackageKind8CountOffset);
}

void MakeManagerCurrent() { *CurrentPppManager = &Manager; }

// Resolves the set's three manager handles into manager words 8 to 10 and
// makes the manager current.
void ResolveSetHandles(const void* program_set) {
  const ProgramSetHead* set = static_cast<const ProgramSetHead*>(program_set);
  for (int i = 0; i < 3; ++i) Manager.words[8 + i] = AddressWord(Host::HandleResolve(set->managerHandles[i]));
  MakeManagerCurrent();
}

// The slot a record belongs to: its slot number, or, should the number have
// been overwritten, its position in the record array.
int SlotOf(const TemplateSlotRecord* record) {
  if (record->slot < kSlotCount) return record->slot;
  // Unsigned subtraction turns an address below the array into a huge offset, so the single size
  // test rejects records on either side. A record two record sizes into the array gives slot 2.
  const uintptr_t at = reinterpret_cast<uintptr_t>(record) - reinterpret_cast<uintptr_t>(SlotRecords);
  if (at < sizeof SlotRecords) return static_cast<int>(at / sizeof(TemplateSlotRecord));
  return -1;
}

void FreeSlotOf(const TemplateSlotRecord* record) {
  const int slot = SlotOf(record);
  if (slot >= 0) SlotKeys[slot] = 0;
}

void ReleaseEverySlot() {
  MakeManagerCurrent();
  for (int i = 0; i < kSlotCount; ++i) {
    if (SlotKeys[i] == 0) continue;
    // The key is cleared along with the release, so the slot counts as free for the next attach.
    SlotKeys[i] = 0;
    Host::PppInstanceRelease(&SlotRecords[i]);
  }
}

void UpdatePacket(TemplateObject* object) {
  // A packet set by the host takes precedence; otherwise the object continues from the shared
  // HostPacketId.
  object->packet = object->hostPacket != 0 ? object->hostPacket : HostPacketId;
}

int TemplateObjectInit(TemplateObject* object) {
  Host::EffectConfigure(0x3400, 0x800);
  if (FlagRecordMode() && (*ModeRecordMode() & 0x10) != 0) {
    // The prepare call must see the mode word holding bit 0x10 alone, so the full value is kept
    // and put back afterwards.
    const uint16_t kept = *ModeRecordMode();
    *ModeRecordMode() = 0x10;
    Host::TemplateObjectPrepare(1);
    *ModeRecordMode() = kept;
  }
  // A host that could not build the object gets nothing written through it.
  if (object == nullptr) return 0;
  object->overlayTable = DataOnlyThisPlugin.overlay_table;
  // These tables are static and may still hold the last run's entries, so every slot starts free,
  // unbound and numbered with its own index.
  for (int i = 0; i < kSlotCount; ++i) {
    SlotKeys[i] = 0;
    SlotRecords[i] = TemplateSlotRecord{};
    SlotRecords[i].slot = static_cast<uint16_t>(i);
    ProgramSlots[i] = nullptr;
  }
  // Clearing the manager also zeroes word 8, which TemplateManagerInit tests before it does its
  // work.
  Manager = TemplatePppManager{};
  object->buffer = AddressWord(object) + kTemplateBufferOffset;
  return static_cast<int>(object->buffer);
}

}  // namespace

int TemplateStart(EffectHandle arg) {
  const DataOnlyPlugin& plugin = DataOnlyThisPlugin;
  const DataOnlyVariant& v = plugin.variant;
  void* work = Host::WorkAreaAlloc(static_cast<int32_t>(v.work_size), 16);
  // Stored before the object is created, because the other routines find the object through this
  // word.
  HostBlock[1] = AddressWord(work);
  if (v.clear_work && work != nullptr) __builtin_memset(work, 0, v.work_size);

  void* package = plugin.package;
  if (v.alt_package_test == AltPackageTest::SineTableWord) {
    // The alternative package replaces the plug-in's own only when the flag record's mode is also
    // set.
    if (FlagRecordMode() && (reinterpret_cast<uintptr_t>(SineTable) & 0x10) != 0) package = Word<void>(HostBlock[5]);
  } else {
    if (FlagRecordMode() && (*ModeRecordMode() & 0x10) != 0)
      package = *reinterpret_cast<void**>(TemplateModeRecord + kTemplateModeRecordPackage);
  }
  CurrentPackage() = package;

  Host::ResourcePackagePrepare(package);
  if (v.extra_block_at == ExtraBlockAt::AfterPrepare) Host::PackageSetExtraBlock(package, plugin.extra_block);
  void* item = Host::ResourceGetItem(package, 1, 0);
  if (v.extra_block_at == ExtraBlockAt::AfterItem) Host::PackageSetExtraBlock(package, plugin.extra_block);

  void* object = Host::TemplateObjectCreate(1, item, package, work, 0x200, 0, arg);
  const int result = TemplateObjectInit(static_cast<TemplateObject*>(object));
  // With attach set, the caller gets the attach call's result instead of the buffer address.
  if (v.attach) return Host::TemplateObjectAttach(arg);
  return result;
}

int TemplateEnd() {
  TemplateFlagRecord[kTemplateFlagRecordEndFlag] = 0;
  if (HostBlock[1] != 0) Host::WorkAreaFree(Word<void>(HostBlock[1]));
  // With the word at 0 a second end frees nothing, and TemplatePass3 returns early.
  HostBlock[1] = 0;
  if (DataOnlyThisPlugin.variant.attach) return Host::TemplateObjectDetach();
  return 0;
}

int TemplateCalc() {
  TemplateObject* object = Object();
  UpdatePacket(object);
  {
    HostLock lock;
    Host::TemplateObjectRunPhase(1, 0);
  }
  // Without a host packet, whatever the phase added is handed back through HostPacketId. With one,
  // the phase has to leave both values equal, or the error is reported.
  if (object->hostPacket == 0) {
    HostPacketId = object->packet;
  } else if (object->hostPacket != object->packet) {
    // The host changed the packet while the phase ran.
    DebugPrint("\n(op)\t\tmake packet in before routine !!!\n\n");
    Host::TemplateObjectPacketError(1);
  }
  return 0;
}

int TemplateDraw() {
  TemplateObject* object = Object();
  UpdatePacket(object);
  // Both matrices are fetched before the draw phase runs, so the phase and the draw call see this
  // frame's camera.
  Host::CameraGetViewMatrix(TemplateViewMatrix);
  Host::CameraGetProjectionMatrix(TemplateProjectionMatrix);
  {
    HostLock lock;
    Host::TemplateObjectRunPhase(1, 1);
    *LockFlag = 1;
    Host::TemplateObjectDraw(1);
  }
  if (object->hostPacket == 0) HostPacketId = object->packet;
  return 0;
}

void TemplatePass3() {
  TemplateObject* object = Object();
  if (object == nullptr) return;
  // Unlike UpdatePacket, this leaves the object's packet as it is when the host has set one.
  if (object->hostPacket == 0) object->packet = HostPacketId;
  {
    HostLock lock;
    Host::TemplateObjectRunPhase(1, 2);
  }
  if (object->hostPacket == 0) HostPacketId = object->packet;
}

int TemplateBindProgram(TemplateElement* element) {
  void* set = element->programSet;
  ResolveSetHandles(set);
  void* package = CurrentPackage();
  if (package == nullptr) return 0;
  // The set's position among the kind-8 items selects its binding table: the set found as item 1
  // uses table_list[1] and ProgramSlots[1], and is refused if table_count is 1.
  const uint32_t count = Kind8Count(package);
  uint32_t i = 0;
  while (i < count && Host::ResourceGetItem(package, 8, static_cast<int32_t>(i)) != set) ++i;
  if (i == count) return 0;
  // An item beyond the slots kept or the tables carried cannot be bound.
  if (i >= static_cast<uint32_t>(kSlotCount) || i >= DataOnlyThisPlugin.table_count) return 0;
  // A set is bound once; its slot has to be cleared before another bind takes effect.
  if (ProgramSlots[i] != nullptr) return 0;
  ProgramSlots[i] = set;
  PppTableBind(set, DataOnlyThisPlugin.table_list[i], DataOnlyThisPlugin.variant.bind_flag);
  return 0;
}

int TemplateAttachInstance(TemplateElement* element) {
  const ProgramSetHead* set = static_cast<const ProgramSetHead*>(element->programSet);
  ResolveSetHandles(set);
  const uint32_t key = TemplateElementKey(*element);
  int slot = -1;
  // An element attaching again under the same key has its running instance released and reuses
  // that slot, so one key never holds two slots.
  for (int i = 0; i < kSlotCount; ++i) {
    if (SlotKeys[i] != key) continue;
    MakeManagerCurrent();
    Host::PppInstanceRelease(&SlotRecords[i]);
    slot = i;
    break;
  }
  // Only a key not found above takes a new slot, the lowest free one.
  if (slot < 0) {
    for (int i = 0; i < kSlotCount; ++i) {
      if (SlotKeys[i] != 0) continue;
      slot = i;
      break;
    }
  }
  // Every slot is held by another key: the element gets no instance.
  if (slot < 0) {
    element->record = nullptr;
    return 0;
  }
  SlotKeys[slot] = key;
  element->record = &SlotRecords[slot];
  MakeManagerCurrent();
  // The set's handle resolves to an array of program pointers, which the element's program number
  // indexes without a range check, so it must be valid for this set.
  void* const* list = static_cast<void* const*>(Host::HandleResolve(set->programListHandle));
  PppStart(&SlotRecords[slot], 0x1000, list[element->program], 1);
  return 0;
}

int TemplateStepInstance(TemplateElement* element) {
  TemplateSlotRecord* record = element->record;
  // An element whose attach found no free slot has nothing to run.
  if (record == nullptr) return 1;
  ResolveSetHandles(element->programSet);
  int32_t r;
  {
    // The lock covers the step alone; the release below runs after it has been given up.
    HostLock lock;
    r = Host::PppInstanceStep(record, 0x30);
  }
  // A nonzero result ends the instance. Its slot is freed while the record still carries its
  // number, then the record is released.
  if (r != 0) {
    FreeSlotOf(record);
    MakeManagerCurrent();
    Host::PppInstanceRelease(record);
  }
  return r;
}

void TemplateReleaseIfDone(TemplateElement* element) {
  if (element->state != kTemplateElementDone || element->record == nullptr) return;
  MakeManagerCurrent();
  Host::PppInstanceRelease(element->record);
  // Here the slot is looked up after the release, so SlotOf's fallback to the array position
  // matters if the release changed the number.
  FreeSlotOf(element->record);
  // Resetting state and record makes a repeated call do nothing.
  element->state = 0;
  element->record = nullptr;
}

void TemplateSaveReleaseAll() {
  for (int i = 0; i < kSlotCount; ++i) {
    // Only the bindings are saved; the instances are released for good. A second save before
    // TemplateRestoreSaved would overwrite the saved list with the emptied one.
    SavedProgramSlots[i] = ProgramSlots[i];
    ProgramSlots[i] = nullptr;
  }
  ReleaseEverySlot();
}

void TemplateReleaseAll() {
  // Nothing is saved here, so the sets must be bound anew afterwards.
  for (int i = 0; i < kSlotCount; ++i) ProgramSlots[i] = nullptr;
  ReleaseEverySlot();
}

void TemplateRestoreSaved() {
  // Puts the entries back without calling PppTableBind, so the restored sets count as bound and
  // TemplateBindProgram skips them.
  for (int i = 0; i < kSlotCount; ++i) ProgramSlots[i] = SavedProgramSlots[i];
}

int TemplateClearProgramSlots(void* package) {
  const uint32_t count = Kind8Count(package);
  for (uint32_t i = 0; i < count; ++i) {
    void* item = Host::ResourceGetItem(package, 8, static_cast<int32_t>(i));
    if (item == nullptr) continue;
    // Compares by item address over all slots, so a set is forgotten wherever it was entered, and
    // a later bind of it goes through again.
    for (int j = 0; j < kSlotCount; ++j)
      if (ProgramSlots[j] == item) ProgramSlots[j] = nullptr;
  }
  // Returns the package's number of kind-8 items, not the number of slots cleared.
  return static_cast<int>(count);
}

void TemplateManagerInit(TemplateElement* element) {
  // ResolveSetHandles fills word 8 too, so once a set's handles are in place this call leaves the
  // manager alone instead of initialising over them.
  if (Manager.words[8] != 0) return;
  Host::PppManagerInit(&Manager, nullptr, element->buffer, element->bufferSize);
  if (FlagRecordMode()) Host::PppManagerSetMode(&Manager, 0x8003);
}
