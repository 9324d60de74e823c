// Effect 0196: one object on the first target, its sound played just before it shows; the screen is dimmed
// meanwhile, the target is hit 30 frames after the object starts, and the chain finishes with a last wait for
// the host's chain end.
#include "effects/families/step_chain/target_object_chain.h"

TARGET_OBJECT_EFFECT(196,
                     MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppDrawMatrix, ppp::pppDrawShape),
                     {.object = ChainOnCharacter(3, 0x40, 0.07f, 0),
                      .sound = TargetObjectSound::BeforeShow,
                      .dimScreen = 1,
                      .finishWithWait = 1});
