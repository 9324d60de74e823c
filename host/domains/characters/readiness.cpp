// A battle character's played motion and its readiness: ActorPlayMotion
// starts a motion of the character as CharacterStartMotion does (and is
// kept apart as its played motion); CharacterIsReady is 1 from the world's
// ready_from frame on, once no played motion of the character runs.
#include "host/domains/characters/characters.h"

namespace host {

void Characters::InstallReadiness() {
  Own<Routine::ActorPlayMotion>([this](const args::ActorPlayMotion& a) {
    StartMotion(character_motions_[a.character], a.motion);
    StartMotion(played_motions_[a.character], a.motion);
  });
  Own<Routine::CharacterIsReady>([this](const args::CharacterIsReady& a) {
    if (host().frame() < host().world().characters.ready_from) return 0;
    auto it = played_motions_.find(a.character);
    return it != played_motions_.end() && Playing(it->second) ? 0 : 1;
  });
}

}  // namespace host
