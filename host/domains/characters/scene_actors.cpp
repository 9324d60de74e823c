// Scene actors: the actors the effect finds by id, and the scene's actor
// list. A found or listed actor is the actor object of a number the world
// lists, so every actor model serves it.
#include "host/domains/characters/characters.h"

namespace host {
namespace {

using R = Routine;
constexpr size_t kActorListRoom = 256;  // actors ActorListGet writes at most

}  // namespace

void Characters::InstallSceneActors() {
  HostCore& h = host();
  Own<R::ActorFindById>([this, &h](const args::ActorFindById& a) -> void* {
    const auto& ids = h.world().characters.actor_ids;
    auto it = ids.find(a.id);
    return it == ids.end() ? nullptr : ActorOf(it->second, false)->bytes;
  });
  Own<R::ActorListGet>([this, &h](const args::ActorListGet& a) {
    const World& w = h.world();
    std::vector<int> numbers = w.characters.actor_list;
    if (numbers.empty()) {
      numbers.push_back(w.battle.caster);
      numbers.insert(numbers.end(), w.battle.targets.begin(), w.battle.targets.end());
      for (const auto& [id, number] : w.characters.actor_ids) numbers.push_back(number);
    }
    const size_t n = numbers.size() < kActorListRoom ? numbers.size() : kActorListRoom;
    // The plug-in's room (its row names no reach: the host checks the
    // room it writes here) is named so that traces read the same in both
    // builds.
    if (a.list != 0) {
      h.NameObject(uintptr_t{a.list}, "actor-list");
      if (n > 0)
        if (const std::optional<GuestBytes> list =
                h.guest().ArgumentBytes(R::ActorListGet, "list", a.list, 4 * n, true))
          for (size_t i = 0; i < n; ++i) list->Put32(4 * i, Addr(ActorOf(numbers[i], false)->bytes));
    }
    const int32_t count = w.characters.actor_list_count;
    return count >= 0 ? count : static_cast<int32_t>(n);
  });
}

}  // namespace host
