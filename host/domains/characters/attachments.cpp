// A character's attachments and row, and the actors' after-image copies and
// lock state.
#include <cstring>

#include "host/domains/characters/characters.h"

namespace host {
namespace {

using R = Routine;

}  // namespace

uint32_t Characters::GiveModel(uint32_t object, const std::string& name) {
  auto it = by_address_.find(object);
  if (it == by_address_.end()) return 0;
  // An actor record of the host's, whose model word the plug-in may have set.
  const GuestBytes record = ActorBytes(*it->second);
  uint32_t word = record.U32(kModelWordOffset);
  if (word == 0) {
    word = Addr(host().Record(0x100, name));
    record.Put32(kModelWordOffset, word);
    // A battle character's actor's model is drawn by the host every frame.
    if (!it->second->object && it->second->lookup < 0 &&
        (it->second->name.rfind("actor:", 0) == 0 || it->second->name.rfind("alt:", 0) == 0))
      actor_models_.insert(word);
  }
  return word;
}

// The models attached to a character: slot 0 of every character by
// default, the pairs the world lists besides (CharactersWorld); each an actor
// of its own that stands for a character number of its own, placed and
// turned as its owner when it is first asked for, with a model record behind
// its model word.
void Characters::InstallAttachments() {
  HostCore& h = host();
  Own<R::CharacterGetAttachment>([this](const args::CharacterGetAttachment& a) -> void* {
    return AttachmentOf(a.character, a.which);
  });
  Own<R::CharacterGetRow>([&h](const args::CharacterGetRow&) { return h.world().characters.row; });
  // Switches on actors; each names an actor of the host. Only the part
  // visibility is kept (by actor, for the tests); the others change nothing
  // the host answers.
  Own<R::AttachmentSetActive>([this](const args::AttachmentSetActive& a) { Record("AttachmentSetActive", a.actor); });
  Own<R::ActorSetPartVisible>([this](const args::ActorSetPartVisible& a) {
    if (Record("ActorSetPartVisible", a.actor) != nullptr)
      part_visible[{host().PlainName(a.actor), a.part}] = a.visible;
  });
  Own<R::ActorSetHostDriven>([this](const args::ActorSetHostDriven& a) { Record("ActorSetHostDriven", a.actor); });
  Own<R::CharacterSetPair>([this](const args::CharacterSetPair& a) { Record("CharacterSetPair", a.actor); });
}

void* Characters::AttachmentOf(int owner, int slot) {
  CharactersWorld& w = host().world().characters;
  if (!w.HasAttachment(owner, slot)) return nullptr;
  const int ch = CharactersWorld::AttachmentCharacter(owner, slot);
  auto it = attachments_.find(ch);
  if (it == attachments_.end()) {
    if (!w.positions.count(ch)) w.positions[ch] = w.PositionOf(owner);
    if (!w.yaws.count(ch)) w.yaws[ch] = Yaw(owner);
    const std::string name = "attachment:" + std::to_string(owner) + "." + std::to_string(slot);
    it = attachments_.emplace(ch, NewActor(name, ch)).first;
    Register(it->second);
    GiveModel(Addr(it->second.bytes), "model:" + name);
  }
  return it->second.bytes;
}

// An actor's after-image: begun and ended in pairs, updated and moved only
// while begun; the lock state the effect sets, kept for the tests.
void Characters::InstallCopies() {
  HostCore& h = host();
  Own<R::ActorCopyBegin>([this](const args::ActorCopyBegin& a) {
    if (Record("ActorCopyBegin", a.actor) != nullptr) ++copies_open[host().PlainName(a.actor)];
  });
  Own<R::ActorCopyEnd>([this, &h](const args::ActorCopyEnd& a) {
    if (Record("ActorCopyEnd", a.actor) == nullptr) return;
    const std::string name = host().PlainName(a.actor);
    int& open = copies_open[name];
    if (open <= 0) h.Finding("ActorCopyEnd of " + name + " without ActorCopyBegin" + At());
    --open;
  });
  auto begun = [this, &h](std::string_view routine, uint32_t actor, uint32_t buffer) {
    if (Record(routine, actor) == nullptr) return false;
    const std::string name = host().PlainName(actor);
    if (copies_open[name] > 0 && buffer != 0) return true;
    h.Finding(std::string(routine) + " of " + name + " without ActorCopyBegin or a copy buffer" + At());
    return false;
  };
  Own<R::ActorCopyUpdate>([begun](const args::ActorCopyUpdate& a) { begun("ActorCopyUpdate", a.actor, a.buffer); });
  Own<R::ActorCopySetOffsets>([this, &h, begun](const args::ActorCopySetOffsets& a) {
    if (begun("ActorCopySetOffsets", a.actor, a.buffer))
      copy_offsets[host().PlainName(a.actor)].push_back({h.frame(), {a.a, a.b, a.c, a.d}});
  });
  // The size a copy of the actor takes (the effect adds its own room).
  Own<R::ActorCopyGetSize>([this, &h](const args::ActorCopyGetSize& a) -> int32_t {
    if (Record("ActorCopyGetSize", a.actor) == nullptr) return 0;
    return h.world().characters.copy_size;
  });
  Own<R::ActorSetLockState>([this](const args::ActorSetLockState& a) {
    if (Record("ActorSetLockState", a.actor) != nullptr) lock_state[host().PlainName(a.actor)] = a.on;
  });
}

void Characters::CopyEndChecks() {
  for (const auto& [actor, open] : copies_open)
    if (open > 0) host().Finding("the copy of " + actor + " was never ended");
}

}  // namespace host
