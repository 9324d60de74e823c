// Character marks and the characters' reactive and drawing state.
#include "host/domains/characters/characters.h"

namespace host {

using R = Routine;

void Characters::InstallMarks() {
  HostCore& h = host();
  // Both marks write the same entry, so a later mark of either kind restarts the time, and
  // CharacterIsMarked cannot tell them apart.
  Own<R::CharacterMarkA>([&h](const args::CharacterMarkA& a) { h.world().characters.marked_at[a.character] = h.frame(); });
  Own<R::CharacterMarkB>([&h](const args::CharacterMarkB& a) { h.world().characters.marked_at[a.character] = h.frame(); });
  Own<R::CharacterIsMarked>([&h](const args::CharacterIsMarked& a) {
    const CharactersWorld& w = h.world().characters;
    auto it = w.marked_at.find(a.character);
    if (it == w.marked_at.end()) return 0;
    // A negative mark_frames keeps the mark for good. Otherwise the end is exclusive: marked at
    // frame 10 with mark_frames 5, the answer is 1 through frame 14 and 0 from frame 15; with 0 it
    // is never 1.
    return w.mark_frames < 0 || h.frame() < it->second + w.mark_frames ? 1 : 0;
  });
  Own<R::CharacterIsInactive>(
      [&h](const args::CharacterIsInactive& a) { return h.world().characters.inactive.count(a.character) ? 1 : 0; });
  Own<R::CharacterSetDrawParam>(
      [&h](const args::CharacterSetDrawParam& a) { h.world().characters.draw_params[a.character] = a.param; });
  // The last value written counts: EndChecks reports a character whose entry is still 0.
  Own<R::CharacterSetReactive>(
      [&h](const args::CharacterSetReactive& a) { h.world().characters.reactive[a.character] = a.on; });
}

}  // namespace host
