/*
 * Sets up the host's characters and actors, answers the lookups their handlers share, and judges
 * at the end what was left unrestored. Install copies the homes, allocates the shared matrix and
 * query records, then has the groups of routines install their handlers. ActorOf makes an actor on
 * first request and enters it in by_address_, through which a routine gets from an object address
 * back to its record. The small readers take place, body height and yaw from the world, with a
 * default for unlisted characters. EndChecks walks the state the handlers kept and turns leftovers
 * into findings.
 */
#include "host/domains/characters/characters.h"

#include <cstring>
#include <set>

namespace host {
namespace {

constexpr float kBodyHeight = 40.0f;

}  // namespace

void Characters::Install() {
  HostCore& h = host();
  // Homes are a copy taken now, so a position that CharacterSetPosition writes later leaves Home
  // as it was. The copy has to be made before an effect can move a character.
  for (auto& [ch, p] : h.world().characters.positions) homes_[ch] = p;
  object_matrices_ = static_cast<float*>(h.Record(64 * 64, "actor-matrices"));
  // 64 records of 64 bytes, or 16 floats each: QueryRecord steps 16 floats per record and wraps at
  // 64, so the size here and the wrap there must change together.
  query_ring_ = static_cast<float*>(h.Allocate("query", 64 * 64, 16));
  InstallActors();
  InstallAttachments();
  InstallCopies();
  InstallFixedActors();
  InstallObjects();
  InstallPlaces();
  InstallMatrices();
  InstallActorState();
  InstallMotions();
  InstallReadiness();
  InstallActorMotions();
  InstallMeasures();
  InstallStates();
  InstallCasterActions();
  InstallMarks();
  InstallChainPoints();
  InstallChainMatrices();
  InstallChainPairs();
  InstallSceneActors();
  InstallActorModels();
}

// The record comes back by value and is not yet known by address: the caller puts it into a map
// and passes the map's element to Register. Moving it leaves the plug-in's memory in place, as
// bytes and bone are only pointers.
ActorRecord Characters::NewActor(std::string name, int character) {
  ActorRecord rec;
  rec.name = std::move(name);
  rec.character = character;
  rec.bytes = host().Hand(kActorRecordSize);
  rec.bone = host().Hand<float>(16 * sizeof(float));
  return rec;
}

ActorRecord* Characters::Register(ActorRecord& placed) {
  // The address map keeps a pointer, so placed must be the element inside its std::map, whose
  // nodes stay put while others are added. A local record, or an element erased later, would leave
  // that pointer dangling.
  by_address_[reinterpret_cast<uintptr_t>(placed.bytes)] = &placed;
  host().NameObject(placed.bytes, placed.name);
  return &placed;
}

ActorRecord* Characters::ActorOf(int character, bool alt) {
  auto& map = alt ? alt_actors_ : actors_;
  auto it = map.find(character);
  if (it != map.end()) return &it->second;
  ActorRecord* a =
      Register(map.emplace(character, NewActor((alt ? "alt:" : "actor:") + std::to_string(character), character))
                   .first->second);
  a->alt = alt;
  // Runs once per actor, when the record is registered and its alt mark set; later calls return
  // the kept record above.
  FurnishActor(*a);
  return a;
}

ActorRecord* Characters::Record(std::string_view routine, uint32_t object) {
  auto it = by_address_.find(object);
  if (it != by_address_.end()) {
    // A restored object is reported but its record is still returned, so the calling routine
    // carries on. Only an unknown address gives null.
    if (auto made = objects_.find(it->first); made != objects_.end() && made->second.restored)
      host().Finding(std::string(routine) + " of " + it->second->name + " after it was restored" + At());
    return it->second;
  }
  host().Finding(std::string(routine) + " called with an object that is no actor of the host" + At());
  return nullptr;
}

// Answers without a finding. An object the host made gives -1 just as an unknown address does,
// since its number names no battle character.
int Characters::CharacterOf(uint32_t object) const {
  auto it = by_address_.find(object);
  return it == by_address_.end() || it->second->object ? -1 : it->second->character;
}

// The -1 is passed on after the finding, so a caller must still test it before using it as a
// character index.
int Characters::Character(std::string_view routine, uint32_t object) {
  const int ch = CharacterOf(object);
  if (ch < 0) host().Finding(std::string(routine) + " called with an object that is no actor of the host" + At());
  return ch;
}

int Characters::ActorOrObject(std::string_view routine, uint32_t object) {
  auto it = by_address_.find(object);
  if (it == by_address_.end()) {
    host().Finding(std::string(routine) + " called with an object that is no actor of the host" + At());
    return -1;
  }
  // A -1 from here is an object the host made and leaves no finding; the -1 above is an unknown
  // address and does.
  return it->second->object ? -1 : it->second->character;
}

Place Characters::Standing(const ActorRecord* a) const {
  if (a == nullptr) return {0, 0, 0};
  // The id is tested first because a fixed actor stands at the place listed for that id, whatever
  // its character number says.
  if (a->lookup >= 0) return host().world().characters.LookupPlaceOf(a->lookup);
  if (!a->object) return host().world().characters.PositionOf(a->character);
  // An object's place is the translation (elements 12 to 14) of its attached matrix, read anew on
  // each call, so a matrix rewritten in place moves the object. A matrix that cannot be read
  // counts as the origin.
  auto m = attached.find(a->name);
  if (m == attached.end()) return {0, 0, 0};
  const std::optional<GuestMatrix<>> f = AttachedMatrix(a->name, m->second);
  if (!f) return {0, 0, 0};
  return {(*f)[12], (*f)[13], (*f)[14]};
}

// The matrix ActorAttachMatrix kept for an actor, read where it is used:
// the plug-in may have handed it over from its stack, for the frame that
// calls the host with it.
std::optional<GuestMatrix<>> Characters::AttachedMatrix(const std::string& actor, uint32_t matrix) const {
  return host().guest().Floats<16>(
      matrix, [&] { return "the matrix at " + AddressText(matrix) + " attached to " + actor; }, true);
}

GuestBytes Characters::ActorBytes(const ActorRecord& actor) const {
  return host().guest().HostBytes(actor.bytes, kActorRecordSize);
}

Place Characters::Home(int ch) const {
  auto it = homes_.find(ch);
  if (it != homes_.end()) return it->second;
  // A character without a place at Install gets one by its index: character 3 has its home at (30,
  // 0, 20).
  return Place{10.0f * static_cast<float>(ch), 0.0f, 20.0f};
}

float Characters::Body(int ch) const {
  const auto& set = host().world().characters.body_heights;
  auto it = set.find(ch);
  return it != set.end() ? it->second : kBodyHeight;
}

float Characters::Yaw(int ch) const {
  // CharacterSetFacing writes facings, not this map, so turning a character that way does not
  // change its yaw here.
  const auto& y = host().world().characters.yaws;
  auto it = y.find(ch);
  return it != y.end() ? it->second : 0.0f;
}

void Characters::EndChecks() {
  HostCore& h = host();
  CopyEndChecks();
  for (const auto& [actor, routine] : point_callbacks_)
    h.Finding("the point callback of " + h.Describe(actor) + " was never removed");
  for (const auto& [address, info] : objects_)
    if (!info.restored)
      h.Finding("object " + h.Describe(static_cast<uint32_t>(address)) + " made at frame " +
                std::to_string(info.frame) + " was never restored");
  const CharactersWorld& w = h.world().characters;
  if (w.check_restored) {
    for (auto [ch, v] : w.visible)
      if (v == 0) h.Finding("character " + std::to_string(ch) + " was left invisible");
    // An object the effect made and restored is the host's again, shown or not.
    std::set<int> given_back;
    // The lookup with at throws for an unregistered address, so a restored object has to stay in
    // by_address_ until these checks have run.
    for (const auto& [address, info] : objects_)
      if (info.restored) given_back.insert(by_address_.at(address)->character);
    for (auto [ch, v] : w.hidden)
      if (v != 0 && !given_back.count(ch)) h.Finding("the actor of character " + std::to_string(ch) + " was left hidden");
    // 256 is the speed that counts as restored; any other value left in the map is a finding.
    for (auto [ch, v] : w.motion_speed)
      if (v != 256)
        h.Finding("the motion speed of character " + std::to_string(ch) + " was left at " + std::to_string(v));
    for (const auto& [ch, color] : color_scale)
      if (color[0] != 1.0f || color[1] != 1.0f || color[2] != 1.0f)
        h.Finding("the colour scale of character " + std::to_string(ch) + " was left at (" + FloatJson(color[0]) +
                  ", " + FloatJson(color[1]) + ", " + FloatJson(color[2]) + ")");
  }
  // A character the effect made unreactive is given back reactive.
  for (auto [ch, on] : w.reactive)
    if (on == 0) h.Finding("character " + std::to_string(ch) + " was left unreactive");
  for (const auto& [handle, action] : caster_actions_)
    if (!action.released)
      h.Finding("caster action " + h.Describe(handle) + " started at frame " + std::to_string(action.frame) +
                " was never released");
  // An object the effect made is given back by its restore; a battle
  // character's actor by detaching its matrix.
  for (const auto& [name, matrix] : attached)
    if (name.rfind("object:", 0) != 0)
      h.Finding("the actor " + name + " is still attached to the plug-in's matrix " + h.Describe(matrix) +
                " (attached at frame " + std::to_string(attach_frames[name]) + ")");
  // Level 0 and part value 1 count as given back. The float is compared exactly, so 0.999 is still
  // a finding.
  if (w.check_given_back) {
    for (const auto& [name, level] : levels)
      if (level != 0) h.Finding("the level of " + name + " was left at " + std::to_string(level));
    if (!w.host_resets_parts)
      for (const auto& [key, value] : part_values)
        if (value != 1.0f) h.Finding("the part value " + key + " was left at " + FloatJson(value));
  }
  ChainEndChecks();
}

}  // namespace host
