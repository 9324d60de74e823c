// Effect 0421: the sweep chain with its first set of numbers. While the
// caster acts (192, 193, 194), particles fan out of its point 11 across the
// target group and back; every particle of the return sweep tests the
// targets within 10 units. The sweep starts with the effect switch off and a
// view set for the scene.
#include "effects/families/step_chain/sweep_chain.h"

SWEEP_CHAIN_EFFECT(421,
                   MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppRandFV,
                                ppp::pppSMatrix, ppp::pppDrawMatrixFront, ppp::pppDrawShape, ppp::pppKeShpTail),
                   {
                       .viewPoint = 11,
                       .viewModeByScene = 1,
                       .switchOff = 1,
                       .actions = {192, 193, 194},
                       .waits = {25, 90},
                       .sourcePoint = 11,
                       .sourceOffset = {0.0f, 0.0f, 0.0f, 0.0f},
                       .casterGlow = ChainAtPoint(11, 0x100, 0.1f, 2).Turned(0.0f, -90.0f, 0.0f),
                       .divisor = 38,
                       .outFrames = 38,
                       .backFrames = 39,
                       .proximityFrom = 0,
                       .proximityRadius = 10.0f,
                   });
