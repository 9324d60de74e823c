// Characters, actors, motions, sounds and the callbacks the host makes into
// the plug-in: actor objects per character, positions, facing, scale, points
// and bones; motions that start, run for a number of frames and end; placed
// sounds that end; draw hooks; host requests and their polls; the battle's
// hit data and character lists. Objects the effect has the host make from
// an extra resource (ObjectCreate) are actors too (motions, model word at
// +0x830); each must be restored (ActorRestore) once by the end.
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "host/test_host.h"

namespace host {
namespace {

// Room for the model word as well, which takes up 0x830 to 0x833.
constexpr size_t kActorRecordSize = 0x900;  // plug-ins read words up to +0x830

// A motion timed by the host's frame counter. running stays true after the motion has run out;
// whether it is still playing is worked out from start and length when asked.
struct Motion {
  bool running = false;
  int32_t motion = -1;
  int start = 0;
  int32_t length = 0;
  int32_t frame = 0;  // set by ActorSetMotionFrame
};

// The host's side of an actor. The plug-in is handed the address of bytes, which is allocated
// separately and so stays the same when the record is moved into its map.
struct ActorRecord {
  int character;
  bool alt;
  std::unique_ptr<uint8_t[]> bytes;
  Motion motion;
  float bone[16];
};

// An object the host made for the effect from an extra resource
// (ObjectCreate): an actor record of its own, with a model record behind
// its model word at +0x830.
struct ObjectInfo {
  int resource;
  int frame;
  bool restored = false;
  // Owns the model record whose address is written into the actor's bytes, so it has to live as
  // long as the plug-in may follow that word.
  std::unique_ptr<uint8_t[]> model;
};
// Added to the object's number, so the third object has character number 66. Lookups by character,
// such as yaw or hidden, then keep objects apart from characters numbered below 64.
constexpr int kObjectCharacterBase = 64;  // objects stand for no battle character
constexpr size_t kModelWordOffset = 0x830;

// Shared by the models through a shared_ptr. by_address points into the actor maps; that holds
// because std::map does not move its entries and no actor is ever erased.
struct WorldState {
  std::map<int, ActorRecord> actors, alt_actors;
  std::map<int, ActorRecord> object_actors;  // by object number
  std::map<uintptr_t, ObjectInfo> objects;
  std::map<uintptr_t, ActorRecord*> by_address;
  std::map<int, Motion> character_motions;
  // The position is part of the key as the raw argument word. The same item played with another
  // position word is a separate sound.
  std::map<std::pair<uint32_t, uint32_t>, int> sounds;  // (item, position) -> start frame
  std::map<int, int> requests;                         // character -> frame of HostRequestBegin
  std::map<int, std::vector<uint8_t>> lists;
  int32_t next_hook = 1;
  std::map<int32_t, int> hook_frames;                  // handle -> frame it was added
};

}  // namespace

void InstallWorldModels(TestHost& h) {
  auto st = std::make_shared<WorldState>();
  TestHost* host = &h;

  // Makes the actor on first request and returns the same one afterwards, so its address is
  // stable. The normal and the alternative actor of a character have separate bytes and motions
  // but share the character number, and with it the position and yaw.
  auto actor_of = [host, st](int character, bool alt) -> ActorRecord* {
    auto& map = alt ? st->alt_actors : st->actors;
    auto it = map.find(character);
    if (it == map.end()) {
      ActorRecord rec{character, alt, std::make_unique<uint8_t[]>(kActorRecordSize), {}, {}};
      std::memset(rec.bytes.get(), 0, kActorRecordSize);
      it = map.emplace(character, std::move(rec)).first;
      // Taken from the map after the move, since the local record is gone by then. Without the
      // by_address entry the other models would reject this actor.
      ActorRecord* a = &it->second;
      st->by_address[reinterpret_cast<uintptr_t>(a->bytes.get())] = a;
      host->NameObject(a->bytes.get(), (alt ? "alt:" : "actor:") + std::to_string(character));
    }
    return &it->second;
  };
  // Turns argument n into an actor by its address. An address the host did not hand out is
  // reported and gives null, so callers have to handle null.
  auto record = [host, st](const Call& c, int n) -> ActorRecord* {
    auto it = st->by_address.find(c.W(n));
    if (it == st->by_address.end()) {
      host->Finding(std::string(c.routine().name) + " called with an object that is no actor of the host");
      return nullptr;
    }
    return it->second;
  };
  auto place = [host](int character) { return host->world().PositionOf(character); };
  // A length set for this motion number wins over the general motion_frames.
  auto length_of = [host](int32_t motion) {
    auto& m = host->world().motion_frames_by_motion;
    auto it = m.find(motion);
    return it != m.end() ? it->second : host->world().motion_frames;
  };
  // Replaces whatever motion was there. The length is fixed at this moment, so changing the
  // world's motion lengths later does not affect a motion under way.
  auto start = [host, length_of](Motion& m, int32_t motion) {
    m.running = true;
    m.motion = motion;
    m.start = host->frame();
    m.length = length_of(motion);
    m.frame = 0;
  };
  // The end frame is exclusive: a motion of length 5 started in frame 10 plays in frames 10 to 14
  // and is done in 15. A length of 0 is done at once.
  auto playing = [host](const Motion& m) { return m.running && host->frame() < m.start + m.length; };
  // Counts which reading of a return value the plug-in was given, under a key such as
  // "ActorIsMotionPlaying:nonzero when done".
  auto asked = [host](const char* routine, const char* form) {
    ++host->world().forms_asked[std::string(routine) + ":" + form];
  };

  // Actor objects.
  h.SetModel("CharacterGetActor", [actor_of](Call& c) { return Result::Ptr(actor_of(c.I(0), false)->bytes.get()); });
  h.SetModel("CharacterGetActorAlt", [actor_of](Call& c) { return Result::Ptr(actor_of(c.I(0), true)->bytes.get()); });
  // The step chains' form of CharacterGetActor: the same actor object.
  h.SetModel("CharacterGetActorB", [actor_of](Call& c) { return Result::Ptr(actor_of(c.I(0), false)->bytes.get()); });

  // Objects made from extra resources, restored by the effect's end.
  h.SetModel("ObjectCreate", [host, st](Call& c) {
    // Objects are not removed from the map, so its size is an unused number. The first object,
    // made from resource 7, is named "object:7.0".
    const int n = static_cast<int>(st->object_actors.size());
    const std::string name = "object:" + std::to_string(c.I(0)) + "." + std::to_string(n);
    ActorRecord rec{kObjectCharacterBase + n, false, std::make_unique<uint8_t[]>(kActorRecordSize), {}, {}};
    std::memset(rec.bytes.get(), 0, kActorRecordSize);
    ActorRecord* a = &st->object_actors.emplace(n, std::move(rec)).first->second;
    const uintptr_t address = reinterpret_cast<uintptr_t>(a->bytes.get());
    st->by_address[address] = a;
    host->NameObject(a->bytes.get(), name);
    ObjectInfo info{c.I(0), host->frame(), false, std::make_unique<uint8_t[]>(0x100)};
    std::memset(info.model.get(), 0, 0x100);
    host->NameObject(info.model.get(), "model:" + name);
    // The plug-in reads the model address as a 32-bit word, so the upper half is dropped and the
    // record must lie in low memory.
    const uint32_t model = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.model.get()));
    std::memcpy(a->bytes.get() + kModelWordOffset, &model, 4);
    // Moving the info hands over the unique_ptr but not the buffer itself, so the address written
    // above stays valid.
    st->objects[address] = std::move(info);
    return Result::Ptr(a->bytes.get());
  });
  // Restoring an object twice is a finding; other actors are only recorded.
  h.SetModel("ActorRestore", [host, st](Call& c) {
    auto it = st->objects.find(c.W(0));
    // An actor that did not come from ObjectCreate has no entry here and needs no restoring.
    if (it == st->objects.end()) return Result::None();
    if (it->second.restored) {
      host->Finding("ActorRestore of " + host->Describe(c.W(0)) + " twice");
    } else {
      it->second.restored = true;
    }
    return Result::None();
  });
  // Reports objects that still wait for their ActorRestore at the end, with the frame they were
  // made in.
  h.AddEndCheck([host, st] {
    for (const auto& [address, info] : st->objects)
      if (!info.restored)
        host->Finding("object " + host->Describe(static_cast<uint32_t>(address)) + " made at frame " +
                      std::to_string(info.frame) + " was never restored");
  });
  h.SetModel("ActorGetModelData", [record](Call& c) {
    ActorRecord* a = record(c, 0);
    if (a == nullptr) return Result::Ptr(nullptr);
    uint32_t model;
    // Read from the actor's bytes and not from ObjectInfo, so a word the plug-in has written there
    // is returned as it stands. For a battle character the word starts as zero, which gives null.
    std::memcpy(&model, a->bytes.get() + kModelWordOffset, 4);
    return Result::Ptr(reinterpret_cast<void*>(static_cast<uintptr_t>(model)));
  });

  // Positions, facing, scale, points and bones.
  h.SetModel("ActorGetPosition", [record, place](Call& c) {
    // Any of the three outputs may be null and is then skipped. For an unknown actor none of them
    // is written.
    if (ActorRecord* a = record(c, 0)) {
      World::Place p = place(a->character);
      if (float* x = c.P<float>(1)) *x = p.x;
      if (float* y = c.P<float>(2)) *y = p.y;
      if (float* z = c.P<float>(3)) *z = p.z;
    }
    return Result::None();
  });
  h.SetModel("CharacterGetPosition", [place](Call& c) {
    World::Place p = place(c.I(0));
    // Writes four floats, the last being 1, so the caller's buffer must hold a full vector.
    if (float* out = c.P<float>(1)) {
      out[0] = p.x, out[1] = p.y, out[2] = p.z, out[3] = 1.0f;
    }
    return Result::None();
  });
  h.SetModel("CharacterSetPosition", [host](Call& c) {
    // Three floats are read and the fourth is ignored. A null vector changes nothing.
    if (const float* in = c.P<float>(1)) host->world().positions[c.I(0)] = World::Place{in[0], in[1], in[2]};
    return Result::None();
  });
  // Point k of an actor lies k units above its position.
  h.SetModel("ActorGetPointPosition", [record, place](Call& c) {
    float* out = c.P<float>(2);
    if (out == nullptr) return Result::None();
    // An unknown actor counts as standing at the origin, so the output is written either way. For
    // an actor at (1, 2, 3), point 4 is (1, 6, 3).
    World::Place p{0, 0, 0};
    if (ActorRecord* a = record(c, 0)) p = place(a->character);
    out[0] = p.x, out[1] = p.y + static_cast<float>(c.I(1)), out[2] = p.z, out[3] = 1.0f;
    return Result::None();
  });
  h.SetModel("ActorGetYaw", [host, record](Call& c) {
    ActorRecord* a = record(c, 0);
    if (a == nullptr) return Result::Float(0.0f);
    auto& y = host->world().yaws;
    // An actor without an entry faces 0. Searching with find keeps the question from adding an
    // entry to the world.
    auto it = y.find(a->character);
    return Result::Float(it != y.end() ? it->second : 0.0f);
  });
  h.SetModel("ActorGetScale", [](Call&) { return Result::Float(1000.0f); });
  for (const char* name : {"ActorGetScaleX", "ActorGetScaleY", "ActorGetScaleZ"})
    h.SetModel(name, [](Call&) { return Result::Float(1.0f); });
  // Bone matrices: the actor's own placement (identity turned nowhere, at
  // its position), one host record per actor.
  h.SetModel("ActorGetBoneMatrix", [record, place](Call& c) {
    ActorRecord* a = record(c, 0);
    if (a == nullptr) return Result::Ptr(nullptr);
    World::Place p = place(a->character);
    // Indices 0, 5, 10 and 15 form the diagonal of the 4x4 matrix; 12 to 14 then take the
    // position. The matrix is rebuilt on each call in the actor's own array, so a pointer from an
    // earlier call shows the new values and any changes by the caller are lost.
    for (int i = 0; i < 16; ++i) a->bone[i] = i % 5 == 0 ? 1.0f : 0.0f;
    a->bone[12] = p.x, a->bone[13] = p.y, a->bone[14] = p.z;
    return Result::Ptr(a->bone);
  });

  // Kinds, sides, lists and hits.
  h.SetModel("CharacterGetKind", [host](Call& c) {
    auto& k = host->world().kinds;
    auto it = k.find(c.I(0));
    return Result::Int(it != k.end() ? it->second : 0);
  });
  h.SetModel("CharacterHasLargeFlag", [host](Call& c) {
    for (int ch : host->world().large_characters)
      if (ch == c.I(0)) return Result::Int(1);
    return Result::Int(0);
  });
  // Group 9 falls back to the caster and group 11 to the targets when the world gives no list. Any
  // other group is empty.
  auto list_of = [host](int group) {
    const World& wd = host->world();
    std::vector<int> out;
    if (group == 9) out = wd.list9.empty() ? std::vector<int>{wd.caster} : wd.list9;
    if (group == 11) out = wd.list11.empty() ? wd.targets : wd.list11;
    return out;
  };
  h.SetModel("BattleGetCharacterList", [st, list_of](Call& c) {
    std::vector<int> l = list_of(c.I(0));
    // The list is returned as one byte per character, closed by 255, and the count leaves the
    // closing byte out: a lone caster 3 gives 3, 255 and a count of 1. The bytes are kept in the
    // state so that the pointer outlives the call; asking for the same group again rewrites them.
    auto& bytes = st->lists[c.I(0)];
    bytes.assign(l.begin(), l.end());
    bytes.push_back(255);
    if (int32_t* count = c.P<int32_t>(1)) *count = static_cast<int32_t>(l.size());
    return Result::Ptr(bytes.data());
  });
  // Side A is whoever is in group 9, so with no list9 set that is the caster alone.
  h.SetModel("CharacterIsSideA", [list_of](Call& c) {
    for (int ch : list_of(9))
      if (ch == c.I(0)) return Result::Int(1);
    return Result::Int(0);
  });
  h.SetModel("BattleGetHitCount", [host](Call& c) {
    // These three outputs are cleared whatever the character. One without an entry in hits counts
    // as hit once.
    for (int n : {2, 3, 4})
      if (int32_t* p = c.P<int32_t>(n)) *p = 0;
    auto& hits = host->world().hits;
    auto it = hits.find(c.I(1));
    return Result::Int(it != hits.end() ? it->second : 1);
  });
  h.SetModel("BattleGetHitFlags", [host](Call& c) {
    auto& f = host->world().hit_flags;
    auto it = f.find(c.I(1));
    int32_t flags = it != f.end() ? it->second : 0;
    // A second table, separate from the flags: its word goes to argument 2, while the flags go to
    // argument 4 and are also returned. Missing entries read as 0.
    auto& words = host->world().hit_flag_words;
    auto word = words.find(c.I(1));
    if (int32_t* p = c.P<int32_t>(2)) *p = word != words.end() ? word->second : 0;
    if (int32_t* p = c.P<int32_t>(4)) *p = flags;
    return Result::Int(flags);
  });

  // Motions of battle characters.
  h.SetModel("CharacterStartMotion", [st, start](Call& c) {
    // Battle characters keep their motions here, apart from those of their actor objects, so
    // starting one does not make ActorIsMotionPlaying report it.
    Motion& m = st->character_motions[c.I(0)];
    start(m, c.I(1));
    return Result::Int(m.length);
  });
  h.SetModel("CharacterMotionDone", [st, playing, asked](Call& c) {
    // 0 while the motion runs, -1 once it is done (read as "nonzero" by most
    // callers and as "exactly -1" by a few).
    asked("CharacterMotionDone", "-1 when done");
    // A character that never started a motion counts as done, so a caller waiting for the end does
    // not hang.
    auto it = st->character_motions.find(c.I(0));
    return Result::Int(it != st->character_motions.end() && playing(it->second) ? 0 : -1);
  });
  h.SetModel("CharacterSetMotionSpeed", [host](Call& c) {
    // Shares its map with ActorSetMotionRate. The end check treats 256 as the restored value.
    host->world().motion_speed[c.I(0)] = c.I(1);
    return Result::None();
  });
  h.SetModel("CharacterSetState", [host](Call& c) {
    host->world().character_state[c.I(0)] = c.I(1);
    return Result::None();
  });

  // Motions of actor objects.
  h.SetModel("ActorResetMotion", [record](Call& c) {
    if (ActorRecord* a = record(c, 0)) a->motion = Motion{};
    return Result::None();
  });
  h.SetModel("ActorStartMotion", [record, start](Call& c) {
    if (ActorRecord* a = record(c, 0)) start(a->motion, c.I(1));
    return Result::None();
  });
  h.SetModel("ActorStartMotionInSet", [record, start](Call& c) {
    // Argument 1 is not used: the motion number in argument 2 alone decides the length.
    if (ActorRecord* a = record(c, 0)) start(a->motion, c.I(2));
    return Result::None();
  });
  h.SetModel("ActorGetMotionEnd", [record](Call& c) {
    ActorRecord* a = record(c, 0);
    // Gives the full length even after the motion has run out, until the motion is reset. An
    // unknown actor gives 0.
    return Result::Int(a != nullptr && a->motion.running ? a->motion.length : 0);
  });
  h.SetModel("ActorIsMotionPlaying", [host, record, playing, asked](Call& c) {
    ActorRecord* a = record(c, 0);
    const bool on = a != nullptr && playing(a->motion);
    // The world chooses which sense the answer has. An unknown actor counts as not playing, which
    // is 0 in the first form and 1 in the second.
    if (host->world().playing_sense == World::PlayingSense::NonzeroWhilePlaying) {
      asked("ActorIsMotionPlaying", "nonzero while playing");
      return Result::Int(on ? 1 : 0);
    }
    asked("ActorIsMotionPlaying", "nonzero when done");
    return Result::Int(on ? 0 : 1);
  });
  h.SetModel("ActorSetMotionFrame", [record](Call& c) {
    if (ActorRecord* a = record(c, 0)) a->motion.frame = c.I(1);
    return Result::None();
  });
  h.SetModel("ActorGetMotionFrame", [host, record](Call& c) {
    ActorRecord* a = record(c, 0);
    if (a == nullptr || !a->motion.running) return Result::Int(0);
    // The result is in 256ths of a frame: a motion started in frame 10 and asked about in frame 13
    // gives 3 * 256 = 768. A frame set by ActorSetMotionFrame is added before the scaling. The
    // value goes on rising past the motion's length.
    return Result::Int((a->motion.frame + host->frame() - a->motion.start) * 256);
  });
  h.SetModel("ActorSetMotionRate", [host, record](Call& c) {
    if (ActorRecord* a = record(c, 0)) host->world().motion_speed[a->character] = c.I(1);
    return Result::None();
  });

  // Visibility.
  h.SetModel("CharacterSetVisible", [host](Call& c) {
    host->world().visible[c.I(0)] = c.I(1);
    return Result::None();
  });
  h.SetModel("ActorSetHidden", [host, record](Call& c) {
    // The opposite sense of CharacterSetVisible: here nonzero means hidden, there 0 means
    // invisible. The two are kept in separate maps, so undoing one does not undo the other.
    if (ActorRecord* a = record(c, 0)) host->world().hidden[a->character] = c.I(1);
    return Result::None();
  });

  // Placed sounds, which end after sound_frames.
  h.SetModel("SoundPlayAt", [host, st](Call& c) {
    // Playing the same item and position again restarts its time.
    st->sounds[{c.W(0), c.W(1)}] = host->frame();
    return Result::None();
  });
  h.SetModel("SoundUpdateAt", [host, st](Call& c) {
    // Returns 1 while the sound lasts. The first update after its end drops the entry and returns
    // 0, the same answer as for a sound that was never played.
    auto it = st->sounds.find({c.W(0), c.W(1)});
    if (it == st->sounds.end()) return Result::Int(0);
    if (host->frame() < it->second + host->world().sound_frames) return Result::Int(1);
    st->sounds.erase(it);
    return Result::Int(0);
  });

  // Draw hooks.
  h.SetModel("DrawHookAdd", [host, st](Call& c) {
    if (c.W(0) == 0) {
      host->Finding("DrawHookAdd of a null routine");
      return Result::Int(-1);
    }
    // Handles count up from 1 and are not reused, so a stale handle cannot remove a later hook.
    // The -1 above can never be a valid one.
    const int32_t handle = st->next_hook++;
    host->world().draw_hooks.push_back({handle, c.W(0), {c.W(1), c.W(2), c.W(3)}});
    st->hook_frames[handle] = host->frame();
    return Result::Int(handle);
  });
  h.SetModel("DrawHookRemove", [host](Call& c) {
    auto& hooks = host->world().draw_hooks;
    for (auto it = hooks.begin(); it != hooks.end(); ++it)
      if (it->handle == c.I(0)) {
        // Erasing invalidates the iterator, so the loop has to be left at once.
        hooks.erase(it);
        return Result::None();
      }
    host->Finding("DrawHookRemove of handle " + std::to_string(c.I(0)) + ", which is not registered");
    return Result::None();
  });
  // Hooks still registered at the end are reported with the frame they were added in, which is why
  // hook_frames keeps its entries after a removal.
  h.AddEndCheck([host, st] {
    for (const auto& hook : host->world().draw_hooks)
      host->Finding("draw hook " + std::to_string(hook.handle) + " added in frame " +
                    std::to_string(st->hook_frames[hook.handle]) + " was never removed");
  });

  // Looks at what the effect changed and did not put back. Only characters with an entry in these
  // maps are checked, and the whole check is skipped unless the world asks for it.
  h.AddEndCheck([host] {
    const World& wd = host->world();
    if (!wd.check_restored) return;
    for (auto [ch, v] : wd.visible)
      if (v == 0) host->Finding("character " + std::to_string(ch) + " was left invisible");
    for (auto [ch, v] : wd.hidden)
      if (v != 0) host->Finding("the actor of character " + std::to_string(ch) + " was left hidden");
    for (auto [ch, v] : wd.motion_speed)
      if (v != 256) host->Finding("the motion speed of character " + std::to_string(ch) + " was left at " + std::to_string(v));
  });

  // Host requests for a character, answered after request_frames.
  h.SetModel("HostRequestBegin", [host, st](Call& c) {
    // A new request for the same character starts the wait again.
    st->requests[c.I(0)] = host->frame();
    return Result::None();
  });
  h.SetModel("HostRequestPoll", [host, st](Call& c) {
    auto it = st->requests.find(c.I(0));
    // -1 stands both for no request and for one not answered yet. With request_frames at 3, a
    // request from frame 10 is answered from frame 13 on. The entry is kept, so later polls go on
    // getting the answer.
    if (it == st->requests.end()) return Result::Int(-1);
    if (host->frame() < it->second + host->world().request_frames) return Result::Int(-1);
    return Result::Int(host->world().request_answer);
  });
  h.SetModel("EffectGetTargetValue", [host](Call&) { return Result::Int(host->world().target_value); });

}

}  // namespace host
