/*
 * Answers the plug-in's calls about a battle from the world's battle data, and records the hits
 * and spawned objects the effect reports. Install allocates most of the list buffers and then
 * registers the handlers, which read the world at call time. List answers go out as bytes in
 * buffers that belong to this domain and are reused, so a later call to the same routine
 * overwrites what an earlier one returned. Calls with unexpected arguments are noted as findings
 * but still get an answer, so the effect keeps running. Distances and bearings come from the
 * places the Characters domain gives.
 */
#include "host/domains/battle/battle.h"

#include <algorithm>
#include <cmath>

#include "host/domains/characters/characters.h"

namespace host {
namespace {

using R = Routine;
constexpr size_t kListSize = 256;

// Writes the characters of `l` into a list of `room` bytes, ended by 255.
void PutEndedList(uint8_t* bytes, size_t room, const std::vector<int>& l) {
  // One byte is kept back for the end mark, so room must be at least 1; with 0 the subtraction
  // would wrap. The list {1, 2, 3} becomes the bytes 1, 2, 3, 255.
  const size_t n = std::min(l.size(), room - 1);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(l[i]);
  bytes[n] = 255;
}

// The angle b with (-sin b, -cos b) pointing along (dx, dz).
float Bearing(float dx, float dz) { return std::atan2(-dx, -dz); }

}  // namespace

void Battle::Install() {
  hit_list_ = static_cast<uint8_t*>(host().Record(kListSize, "hit-list"));
  // The lists handed to the plug-in.
  character_list_ = host().Hand(kCharacterListRoom);
  targets_ = host().Hand(kTargetsRoom);
  participants_ = host().Hand(kParticipantsRoom);
  InstallLists();
  InstallGroups();
  InstallHitLists();
  InstallHits();
  InstallBearings();
}

// Only notes the mismatch: the handlers in this file ignore the result and answer from the world
// whatever source they were given.
bool Battle::SourceOk(std::string_view routine, int32_t source) {
  const World& w = host().world();
  if (source == w.effect.handle || source == w.battle.caster) return true;
  host().Finding(std::string(routine) + " called with " + std::to_string(source) +
                 ", which is neither the effect's handle nor its caster (frame " + std::to_string(host().frame()) +
                 ")");
  return false;
}

// Writes at most kListSize entries with no end mark, so the stored count alone tells the reader
// where the list stops. An empty list means "use the effect's targets"; a caller that needs a
// truly empty answer has to handle it before calling. The buffer must hold kListSize bytes.
Result Battle::List(uint8_t* bytes, const std::vector<int>& list, const GuestBytes& count) const {
  const std::vector<int>& l = list.empty() ? host().world().battle.targets : list;
  const size_t n = l.size() < kListSize ? l.size() : kListSize;
  const GuestBytes record = host().guest().HostBytes(bytes, kListSize);
  for (size_t i = 0; i < n; ++i) record.Put8(i, static_cast<uint8_t>(l[i]));
  StoreInt32(count, static_cast<int32_t>(n));
  return Result::Ptr(bytes);
}

// The effect's targets and participants, and the listed characters.
void Battle::InstallLists() {
  // The handlers capture h by reference, which binds to the core itself and not to this local
  // name, so it stays valid after the function returns.
  HostCore& h = host();
  Own<R::EffectGetCasterId>([this, &h](const args::EffectGetCasterId& a) {
    if (a.handle != h.world().effect.handle) h.Finding("EffectGetCasterId called with a handle the host never gave");
    return h.world().battle.caster;
  });
  Own<R::EffectGetTargets>([this, &h](const args::EffectGetTargets& a) {
    SourceOk("EffectGetTargets", a.source);
    const auto& t = h.world().battle.targets;
    // The cap keeps the copy inside the 33 bytes of targets_. No end mark is written here, so the
    // count bounds the list.
    const size_t n = t.size() > 32 ? 32 : t.size();
    for (size_t i = 0; i < n; ++i) targets_[i] = static_cast<uint8_t>(t[i]);
    StoreInt32(a.count, static_cast<int32_t>(n));
    return targets_;
  });
  Own<R::EffectGetParticipants>([this, &h](const args::EffectGetParticipants& a) {
    SourceOk("EffectGetParticipants", a.source);
    const BattleWorld& b = h.world().battle;
    size_t n = 0;
    participants_[n++] = static_cast<uint8_t>(b.caster);
    // The caster takes the first slot, so the limit of 33 leaves space for 32 targets. Caster 0
    // with targets 1, 2, 3 gives 0, 1, 2, 3 and a count of 4.
    for (size_t i = 0; i < b.targets.size() && n < 33; ++i) participants_[n++] = static_cast<uint8_t>(b.targets[i]);
    StoreInt32(a.count, static_cast<int32_t>(n));
    return participants_;
  });
  Own<R::CharacterListGet>([this, &h](const args::CharacterListGet& a) {
    SourceOk("CharacterListGet", a.source);
    const BattleWorld& b = h.world().battle;
    const auto& l = b.character_list.empty() ? b.targets : b.character_list;
    PutEndedList(character_list_, kCharacterListRoom, l);
    // The count leaves out the 255 that ends the list.
    StoreInt32(a.count, static_cast<int32_t>(l.size()));
    return character_list_;
  });
}

// The battle's groups 9 (the caster's side), 11 (the other side), 16 (every
// battle character) and 19: the world's lists where it gives them; any other
// group is empty.
std::vector<int> Battle::Group(int n) const {
  const BattleWorld& b = host().world().battle;
  if (n == 9) return b.list9.empty() ? std::vector<int>{b.caster} : b.list9;
  if (n == 11) return b.list11.empty() ? b.targets : b.list11;
  if (n == 19) return b.list19;
  if (n == 16 && !b.list16.empty()) return b.list16;
  if (n == 16) {
    // Built from the same fallbacks as groups 9 and 11, so the three groups agree when only the
    // caster and targets are set: caster 0 and targets 1, 2, 3 give 0, 1, 2, 3. The copy lets the
    // other side be appended without touching the world.
    std::vector<int> all = b.list9.empty() ? std::vector<int>{b.caster} : b.list9;
    const std::vector<int>& other = b.list11.empty() ? b.targets : b.list11;
    all.insert(all.end(), other.begin(), other.end());
    return all;
  }
  return std::vector<int>{};
}

// The groups' lists, each ended by 255, and whether a character is on the
// caster's side.
void Battle::InstallGroups() {
  Own<R::BattleGetCharacterList>([this](const args::BattleGetCharacterList& a) {
    const std::vector<int> l = Group(a.group);
    // A reference into the map, so the buffer made below is stored for the next call. Each group
    // number has its own buffer, which lets the plug-in hold the lists of two groups at once.
    uint8_t*& bytes = group_lists_[a.group];
    if (bytes == nullptr) bytes = host().Hand(kCharacterListRoom);
    PutEndedList(bytes, kCharacterListRoom, l);
    StoreInt32(a.count, static_cast<int32_t>(l.size()));
    return bytes;
  });
  Own<R::CharacterIsSideA>([this](const args::CharacterIsSideA& a) {
    // Goes through Group, so with no list 9 the caster alone counts as this side.
    for (int ch : Group(9))
      if (ch == a.character) return 1;
    return 0;
  });
}

// The hit lists, the held target and the battle's values.
void Battle::InstallHitLists() {
  HostCore& h = host();
  Own<R::HitListGet>(
      [this, &h](const args::HitListGet& a) { return List(hit_list_, h.world().battle.hit_list, a.count); });
  Own<R::HitListGetForShot>([this, &h](const args::HitListGetForShot& a) {
    if (a.handle != h.world().effect.handle) h.Finding("HitListGetForShot called with a handle the host never gave");
    // Made on the first call, so that the host's other records keep their
    // places.
    if (shot_hit_list_ == nullptr) shot_hit_list_ = static_cast<uint8_t*>(h.Record(kListSize, "shot-hit-list"));
    const auto& shots = h.world().battle.shot_hit_list;
    // A list that is set but empty means no hits for the shot. It is answered here because List
    // would replace it with the targets.
    if (shots.has_value() && shots->empty()) {
      StoreInt32(a.count, 0);
      return Result::Ptr(shot_hit_list_);
    }
    // An unset list is passed on as an empty one on purpose, to get the fallback to the targets.
    return List(shot_hit_list_, shots.has_value() ? *shots : std::vector<int>{}, a.count);
  });
  Own<R::EffectGetTargetValue>([&h](const args::EffectGetTargetValue&) { return h.world().battle.target_value; });
  // The target a character holds: the world's choice, or else the first target.
  Own<R::ActorGetColorMode>([&h](const args::ActorGetColorMode&) {
    const BattleWorld& b = h.world().battle;
    // Character 0 is a valid choice, so only negative values mean that nothing is held.
    if (b.held_target >= 0) return b.held_target;
    return b.targets.empty() ? -1 : b.targets.front();
  });
  Own<R::BattleGetValue>([&h](const args::BattleGetValue& a) {
    const auto& v = h.world().battle.values;
    // Looked up with find, since operator[] would add an entry to the world for each index asked
    // about.
    auto it = v.find(a.index);
    return it != v.end() ? it->second : 0;
  });
}

// Logs one report per call but counts per character: with targets 1, 2, 3, a report for -5 adds
// one entry to the log and one hit to each of the three. A single target is counted even if it is
// not in the effect's list. BattleHit and TargetHit keep separate logs and share these counts.
void Battle::Hit(std::vector<HitReport>& into, int32_t acting, int32_t target, int32_t kind) {
  into.push_back({host().frame(), acting, target, kind});
  if (target == -5) {
    for (int t : host().world().battle.targets) ++hits_per_target[t];
  } else {
    ++hits_per_target[target];
  }
}

// The hits the host reports per target, and the hits the effect reports.
void Battle::InstallHits() {
  HostCore& h = host();
  Own<R::BattleGetHitCount>([&h](const args::BattleGetHitCount& a) {
    // The three outputs are cleared whether or not the target is listed; the hit count itself is
    // the return value.
    for (const GuestBytes* p : {&a.a, &a.b, &a.c}) StoreInt32(*p, 0);
    const auto& hits = h.world().battle.hits;
    auto it = hits.find(a.target);
    // A listed count of 0 is returned as 0; the default of 1 applies only to targets with no
    // entry.
    return it != hits.end() ? it->second : 1;
  });
  Own<R::BattleGetHitFlags>([&h](const args::BattleGetHitFlags& a) {
    const BattleWorld& b = h.world().battle;
    auto f = b.hit_flags.find(a.target);
    // The flags and the word are looked up separately, so a target may have one without the other.
    // The flags go out twice, through flagsOut and as the return value.
    const int32_t flags = f != b.hit_flags.end() ? f->second : 0;
    auto word = b.hit_flag_words.find(a.target);
    StoreInt32(a.word, word != b.hit_flag_words.end() ? word->second : 0);
    StoreInt32(a.flagsOut, flags);
    return flags;
  });
  Own<R::TargetGetHitAmount>([this, &h](const args::TargetGetHitAmount& a) {
    SourceOk("TargetGetHitAmount", a.handle);
    const int32_t amount = h.world().battle.hit_amount;
    StoreInt32(a.a, amount);
    StoreInt32(a.b, amount);
    StoreInt32(a.c, 0);
  });
  Own<R::BattleHit>([this](const args::BattleHit& a) { Hit(hits, a.source, a.target, a.kind); });
  Own<R::TargetHit>([this](const args::TargetHit& a) { Hit(target_hits, 0, a.target, a.kind); });
  Own<R::EffectSpawnObject>([this](const args::EffectSpawnObject& a) {
    spawned.push_back({host().frame(), a.character, a.kind, a.target, a.b});
  });
}

// Turns a position in the target list into a character index. With targets {4, 7}, i = 1 gives 7,
// while i = 2 gives a finding and -1, which callers must test before using it as a character.
int Battle::TargetAt(std::string_view routine, int32_t i) {
  const auto& t = host().world().battle.targets;
  if (i >= 0 && static_cast<size_t>(i) < t.size()) return t[static_cast<size_t>(i)];
  host().Finding(std::string(routine) + " of target " + std::to_string(i) + ", which the effect lacks");
  return -1;
}

// The targets seen from the caster across the ground.
void Battle::InstallBearings() {
  HostCore& h = host();
  Characters& chars = h.Get<Characters>();
  Own<R::TargetGetRadius>([this, &h, &chars](const args::TargetGetRadius& a) {
    const int t = TargetAt("TargetGetRadius", a.target);
    if (t < 0) return 0.0f;
    const Place c = chars.Base(h.world().battle.caster), b = chars.Base(t);
    // Distance across the ground only, with y left out: differences of 3 in x and 4 in z give 5.
    return std::sqrt((b.x - c.x) * (b.x - c.x) + (b.z - c.z) * (b.z - c.z));
  });
  Own<R::TargetGetBearing>([this, &h, &chars](const args::TargetGetBearing& a) {
    const int t = TargetAt("TargetGetBearing", a.target);
    if (t < 0) return 0.0f;
    const Place c = chars.Base(h.world().battle.caster), b = chars.Base(t);
    return Bearing(b.x - c.x, b.z - c.z);
  });
  Own<R::TargetGetHeight>([this, &h](const args::TargetGetHeight& a) {
    // The index is checked, but the height is one world value shared by all characters.
    return TargetAt("TargetGetHeight", a.target) < 0 ? 0.0f : h.world().characters.extent_y;
  });
  Own<R::ReferenceAngleGet>([&h, &chars](const args::ReferenceAngleGet&) {
    const BattleWorld& b = h.world().battle;
    // Without targets there is no mean position, and the division below would be by zero.
    if (b.targets.empty()) return 0.0f;
    float x = 0.0f, z = 0.0f;
    for (int t : b.targets) {
      const Place p = chars.Base(t);
      x += p.x, z += p.z;
    }
    const float n = static_cast<float>(b.targets.size());
    const Place c = chars.Base(b.caster);
    // The direction from the caster to the mean position of the targets, not the mean of their
    // bearings, which would go wrong where angles wrap round. Targets at x 2 and 4 with z 0, seen
    // from a caster at the origin, average to (3, 0) and give -pi/2.
    return Bearing(x / n - c.x, z / n - c.z);
  });
}

}  // namespace host
