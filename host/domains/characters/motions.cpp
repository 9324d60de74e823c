// Motions of battle characters and of actor objects: a motion runs for the
// world's number of frames (per motion number, or motion_frames), started in
// frame f it has ended from frame f + length.
#include "host/domains/characters/characters.h"

namespace host {
namespace {
using R = Routine;
}  // namespace

int32_t Characters::MotionLength(int32_t motion) const {
  const CharactersWorld& w = host().world().characters;
  auto it = w.motion_frames_by_motion.find(motion);
  return it != w.motion_frames_by_motion.end() ? it->second : w.motion_frames;
}

void Characters::StartMotion(ActorMotion& m, int32_t motion) {
  m.running = true;
  m.motion = motion;
  m.start = host().frame();
  m.length = MotionLength(motion);
  m.frame = 0;
}

bool Characters::Playing(const ActorMotion& m) const { return m.running && host().frame() < m.start + m.length; }

void Characters::Asked(const char* routine, const char* form) {
  ++host().world().characters.forms_asked[std::string(routine) + ":" + form];
}

void Characters::InstallMotions() {
  HostCore& h = host();
  Own<R::CharacterStartMotion>([this](const args::CharacterStartMotion& a) {
    ActorMotion& m = character_motions_[a.character];
    StartMotion(m, a.motion);
    return m.length;
  });
  Own<R::CharacterMotionDone>([this](const args::CharacterMotionDone& a) {
    // 0 while the motion runs, -1 once it is done (read as "nonzero" by most
    // callers and as "exactly -1" by a few).
    Asked("CharacterMotionDone", "-1 when done");
    auto it = character_motions_.find(a.character);
    return it != character_motions_.end() && Playing(it->second) ? 0 : -1;
  });
  Own<R::CharacterSetMotionSpeed>(
      [&h](const args::CharacterSetMotionSpeed& a) {
        h.world().characters.motion_speed[a.character] = a.speed < 0 ? 256 : a.speed;
      });
  Own<R::CharacterSetState>(
      [&h](const args::CharacterSetState& a) { h.world().characters.character_state[a.character] = a.state; });
  Own<R::CharacterPlayHitReaction>([this](const args::CharacterPlayHitReaction& a) {
    hit_reactions[a.character].push_back({a.reaction, a.mode});
  });
}

void Characters::InstallActorMotions() {
  HostCore& h = host();
  Own<R::ActorResetMotion>([this](const args::ActorResetMotion& a) {
    if (ActorRecord* actor = Record("ActorResetMotion", a.actor)) actor->motion = ActorMotion{};
  });
  Own<R::ActorStartMotion>([this](const args::ActorStartMotion& a) {
    if (ActorRecord* actor = Record("ActorStartMotion", a.actor)) StartMotion(actor->motion, a.motion);
  });
  Own<R::ActorStartMotionInSet>([this](const args::ActorStartMotionInSet& a) {
    if (ActorRecord* actor = Record("ActorStartMotionInSet", a.actor)) StartMotion(actor->motion, a.motion);
  });
  Own<R::ActorGetMotionEnd>([this](const args::ActorGetMotionEnd& a) {
    const ActorRecord* actor = Record("ActorGetMotionEnd", a.actor);
    return actor != nullptr && actor->motion.running ? actor->motion.length : 0;
  });
  // The sense of the answer is the world's: the command lists wait while it
  // is nonzero; the model-form readers take nonzero as finished.
  Own<R::ActorIsMotionPlaying>([this, &h](const args::ActorIsMotionPlaying& a) {
    const ActorRecord* actor = Record("ActorIsMotionPlaying", a.actor);
    const bool on = actor != nullptr && Playing(actor->motion);
    if (h.world().characters.playing_sense == CharactersWorld::PlayingSense::NonzeroWhilePlaying) {
      Asked("ActorIsMotionPlaying", "nonzero while playing");
      return on ? 1 : 0;
    }
    Asked("ActorIsMotionPlaying", "nonzero when done");
    return on ? 0 : 1;
  });
  Own<R::ActorSetMotionFrame>([this](const args::ActorSetMotionFrame& a) {
    if (ActorRecord* actor = Record("ActorSetMotionFrame", a.actor)) actor->motion.frame = a.frame;
  });
  // The frame in 8.8 fixed point.
  Own<R::ActorGetMotionFrame>([this, &h](const args::ActorGetMotionFrame& a) {
    const ActorRecord* actor = Record("ActorGetMotionFrame", a.actor);
    if (actor == nullptr) return 0;
    if (!actor->motion.running) {
      const auto& loops = h.world().characters.idle_motion_loops;
      auto it = loops.find(actor->character);
      return it != loops.end() && it->second > 0 ? (h.frame() % it->second) * 256 : 0;
    }
    return (actor->motion.frame + h.frame() - actor->motion.start) * 256;
  });
  Own<R::ActorSetMotionRate>([this, &h](const args::ActorSetMotionRate& a) {
    if (const ActorRecord* actor = Record("ActorSetMotionRate", a.actor))
      h.world().characters.motion_speed[actor->character] = a.rate < 0 ? 256 : a.rate;
  });
}

}  // namespace host
