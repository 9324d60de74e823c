// The battle characters' own queries: positions, measures, kinds and states.
#include <algorithm>
#include <cstring>

#include "host/domains/characters/characters.h"

namespace host {
namespace {

using R = Routine;
constexpr float kBodyWidth = 6.0f;
constexpr float kFactor = 8.0f;
constexpr uint32_t kCasterActionBase = 0x0ca50000;  // handles: base + 16 n

// The type of the fallback decides the type of the result, not the map's value type. A handler
// with several returns needs them to agree, which is why the fallbacks are typed as they are (0,
// int32_t{0}, 1.0f).
template <class M, class K, class V>
V Find(const M& map, const K& key, V otherwise) {
  auto it = map.find(key);
  return it != map.end() ? it->second : otherwise;
}

}  // namespace

void Characters::InstallMeasures() {
  HostCore& h = host();
  // A reference to the live world, not a copy: the handlers that capture it see positions and
  // settings changed after Install.
  const CharactersWorld& w = h.world().characters;
  Own<R::CharacterGetPosition>([&w](const args::CharacterGetPosition& a) {
    const Place p = w.PositionOf(a.character);
    StoreVec4(a.out, p.x, p.y, p.z, 1.0f);
  });
  // Writing a character's position or facing back restores it: the matrix
  // an effect attached to its actor is dropped.
  Own<R::CharacterSetPosition>([this, &h](const args::CharacterSetPosition& a) {
    // A null position leaves the character where it is, yet the attachment below is still dropped.
    if (const auto& in = a.position) h.world().characters.positions[a.character] = Place{in[0], in[1], in[2]};
    // Attachments are kept by actor name, so ActorOf supplies the name and makes the actor if
    // there was none. Only the main actor is detached; a matrix on the alternate actor stays and
    // EndChecks will report it.
    attached.erase(ActorOf(a.character, false)->name);
  });
  Own<R::CharacterSetFacing>([this, &h](const args::CharacterSetFacing& a) {
    h.world().characters.facings[a.character] = a.radians;
    attached.erase(ActorOf(a.character, false)->name);
  });
  Own<R::CharacterGetFacing>([this](const args::CharacterGetFacing& a) {
    const CharactersWorld& cw = host().world().characters;
    // The first map that lists the character wins: the facing last set, then character_yaws, then
    // yaws, then 0. With a set facing of 1.5 and a character yaw of 0.5 this answers 1.5, while
    // CharacterGetYaw answers 0.5 because it does not look at facings.
    return Find(cw.facings, a.character, Find(cw.character_yaws, a.character, Yaw(a.character)));
  });
  Own<R::CharacterGetHomePosition>([this](const args::CharacterGetHomePosition& a) {
    const Place p = Home(a.character);
    StoreVec4(a.out, p.x, p.y, p.z, 1.0f);
  });
  Own<R::CharacterGetAltPosition>([this, &w](const args::CharacterGetAltPosition& a) {
    const Place p = w.PositionOf(a.character);
    // Subtracting raises the point, as y grows downward: a character at y 0 with the default body
    // of 40 gets y -20. It follows the current position, not the home.
    StoreVec4(a.out, p.x, p.y - Body(a.character) * 0.5f, p.z, 1.0f);
  });
  Own<R::CharacterGetRefPosition>([&w](const args::CharacterGetRefPosition& a) {
    const Place p = w.PositionOf(a.character);
    StoreVec4(a.out, p.x, p.y, p.z, 1.0f);
  });
  // Taken from the home, so the answer stays the same when the character is moved up or down.
  Own<R::CharacterGetHeight>([this](const args::CharacterGetHeight& a) { return Home(a.character).y; });
  Own<R::CharacterGetBodyHeight>([this](const args::CharacterGetBodyHeight& a) { return Body(a.character); });
  Own<R::CharacterGetBodyWidth>(
      [&w](const args::CharacterGetBodyWidth& a) { return Find(w.body_widths, a.character, kBodyWidth); });
  Own<R::CharacterGetHitAmount>(
      [&w](const args::CharacterGetHitAmount& a) { return Find(w.hit_amounts, a.character, int32_t{0}); });
  Own<R::CharacterGetFactor>([&w](const args::CharacterGetFactor& a) { return Find(w.factors, a.character, kFactor); });
  Own<R::CharacterGetScale>([&w](const args::CharacterGetScale& a) {
    // One scale per character serves all three axes; an unlisted character has scale 1.
    const float s = Find(w.scales, a.character, 1.0f);
    StoreVec4(a.out, s, s, s, 1.0f);
  });
  Own<R::CharacterGetYaw>([&w](const args::CharacterGetYaw& a) {
    const float yaw = Find(w.character_yaws, a.character, Find(w.yaws, a.character, 0.0f));
    if (a.out) a.out.PutF32(0, yaw);
  });
}

void Characters::InstallStates() {
  HostCore& h = host();
  const CharactersWorld& w = h.world().characters;
  Own<R::CharacterGetKind>([&w](const args::CharacterGetKind& a) { return Find(w.kinds, a.character, 0); });
  // An unlisted character answers 256 here, not 0 as for its kind or action.
  Own<R::CharacterGetStateValue>(
      [&w](const args::CharacterGetStateValue& a) { return Find(w.state_values, a.character, 256); });
  Own<R::CharacterHasLargeFlag>([&w](const args::CharacterHasLargeFlag& a) {
    return std::count(w.large_characters.begin(), w.large_characters.end(), a.character) > 0 ? 1 : 0;
  });
  // Alive means not listed as dead, so an index that stands for no character also answers 1;
  // CharacterExists is the query that tells those apart.
  Own<R::CharacterIsAlive>([&w](const args::CharacterIsAlive& a) { return w.dead.count(a.character) ? 0 : 1; });
  Own<R::CharacterGetAction>([&w](const args::CharacterGetAction& a) { return Find(w.actions, a.character, 0); });
  Own<R::CharacterGetTableIndex>(
      [&w](const args::CharacterGetTableIndex& a) { return Find(w.table_indices, a.character, 0); });
  Own<R::CharacterGetRelated>(
      [&w](const args::CharacterGetRelated& a) { return Find(w.related, a.character, 0xff); });
  Own<R::CharacterRestoreSetting>(
      [this](const args::CharacterRestoreSetting& a) { restored_settings[a.character] = a.setting; });
  Own<R::CharacterExists>([&w](const args::CharacterExists& a) { return w.Exists(a.index) ? 1 : 0; });
  // A record of kCharacterRecordSize bytes per character, made on first ask
  // with every byte 1; null for a character that does not exist.
  Own<R::CharacterGetRecord>([this, &h, &w](const args::CharacterGetRecord& a) -> void* {
    // The test comes before the lookup and nothing is kept for a missing character, so one that
    // comes to exist later still gets its record.
    if (!w.Exists(a.index)) return nullptr;
    auto it = records_.find(a.index);
    if (it == records_.end()) {
      // The same address is answered on every later ask, so what the plug-in writes into the
      // record is still there next time. The fill is per byte: an untouched 32-bit word reads
      // 0x01010101.
      void* r = h.Record(kCharacterRecordSize, "character-record:" + std::to_string(a.index));
      std::memset(r, 1, kCharacterRecordSize);
      it = records_.emplace(a.index, r).first;
    }
    return it->second;
  });
  // The values are only collected in call order; Yaw and the facing queries do not read them.
  Own<R::CharacterSetYaw>([this](const args::CharacterSetYaw& a) { caster_yaws.push_back(a.yaw); });
  Own<R::CharacterSetParam>(
      [&h](const args::CharacterSetParam& a) { h.world().characters.character_params[a.character] = a.param; });
  Own<R::CharacterSetOption>(
      [&h](const args::CharacterSetOption& a) { h.world().characters.character_options[a.character] = a.option; });
  // Valid slots run from 0 to kValueSlots - 1. The handlers below capture this check by value,
  // because the local itself is gone once InstallStates returns.
  auto slot_ok = [&h](const char* routine, int32_t slot) {
    if (slot >= 0 && slot < CharactersWorld::kValueSlots) return true;
    h.Finding(std::string(routine) + " of slot " + std::to_string(slot) + ", which the host lacks");
    return false;
  };
  Own<R::CharacterSlotGetValue>([&h, slot_ok](const args::CharacterSlotGetValue& a) {
    // A bad slot reads as 0 after its finding, the same answer as a valid slot that was never set;
    // a bad write is dropped.
    if (!slot_ok("CharacterSlotGetValue", a.slot)) return 0;
    return Find(h.world().characters.slot_values, a.slot, 0);
  });
  Own<R::CharacterSlotSetValue>([&h, slot_ok](const args::CharacterSlotSetValue& a) {
    if (slot_ok("CharacterSlotSetValue", a.slot)) h.world().characters.slot_values[a.slot] = a.value;
  });
}

// Caster actions: CasterActionStart hands out a handle ("caster-action:n")
// that CasterActionRelease gives back once; an unknown or repeated release
// and a handle never released are findings.
void Characters::InstallCasterActions() {
  HostCore& h = host();
  Own<R::CasterActionStart>([this, &h](const args::CasterActionStart& a) {
    // Called only for its findings: an unknown or restored actor is reported, and the handle is
    // handed out all the same.
    Record("CasterActionStart", a.actor);
    // The number of actions so far gives the next handle, so the third is base + 32, 0x0ca50020.
    // This holds only while entries are never erased: release marks the entry, which also lets a
    // second release be told from an unknown handle.
    const uint32_t n = static_cast<uint32_t>(caster_actions_.size());
    const uint32_t handle = kCasterActionBase + 16 * n;
    caster_actions_[handle] = CasterAction{h.frame()};
    h.NameObject(uintptr_t{handle}, "caster-action:" + std::to_string(n));
    return Result::Address(handle);
  });
  Own<R::CasterActionRelease>([this, &h](const args::CasterActionRelease& a) {
    auto it = caster_actions_.find(static_cast<uint32_t>(a.handle));
    if (it == caster_actions_.end())
      h.Finding("CasterActionRelease of " + std::to_string(a.handle) + ", which CasterActionStart never gave");
    else if (it->second.released)
      h.Finding("CasterActionRelease of " + h.Describe(static_cast<uint32_t>(a.handle)) + " twice");
    else
      it->second.released = true;
  });
  // An action toward another character is kept with its length (the last
  // argument); a character or target the host lacks is a finding.
  Own<R::CharacterActToward>([this, &h](const args::CharacterActToward& a) {
    const CharactersWorld& cw = h.world().characters;
    if (!cw.Exists(a.character) || !cw.Exists(a.target))
      h.Finding("CharacterActToward of " + std::to_string(a.character) + " toward " + std::to_string(a.target) +
                ", which the host lacks");
    // Kept even after the finding above, so the list holds the calls as made and may name
    // characters that do not exist.
    acts_toward.push_back(ActToward{h.frame(), a.character, a.target, a.d});
  });
}

}  // namespace host
