// Effect 0667's camera: the shot sequences S0 to S9 the states start, their
// keys in channel 0's reference frame (see Spell0667CameraReference).
#include "effects/spell_0667/spell.h"

namespace {

// Key arrays are flat runs of x, y, z triples, so six floats are two keys and three floats are
// one. An array does not carry its key count: the shot tables below state it by hand, and a count
// above length / 3 would reach past the array's end.
constexpr float kS0Shot0Eye[6] = {30.0f, -30.0f, -60.0f, 22.02f, -23.31f, -33.244f};
constexpr float kS0Shot0Target[6] = {0.0f, -10.0f, 0.0f, 0.276f, -6.586f, -0.207f};
// S0's shots join without a jump, because a shot opens on the key the one before it ended on. Shot
// 1, whose arrays are in spell.h, ends with its eye at (10.814, -2.659, -47.959), which is the
// first key here. Change one side of such a join and the other must follow.
constexpr float kS0Shot2Eye[6] = {10.814f, -2.659f, -47.959f, -8.0f, -12.0f, -60.0f};
constexpr float kS0Shot2Target[6] = {1.874f, -37.919f, 9.252f, 0.0f, -30.0f, 0.0f};
constexpr float kS0Shot3Eye[6] = {-8.0f, -12.0f, -60.0f, -20.0f, -40.0f, -90.0f};
constexpr float kS0Shot3Target[6] = {0.0f, -30.0f, 0.0f, 0.0f, -45.0f, 0.0f};
constexpr float kS0Shot4Eye[3] = {-20.0f, -40.0f, -90.0f};
constexpr float kS0Shot4Target[3] = {0.0f, -45.0f, 0.0f};

constexpr float kS1Shot0Eye[6] = {0.0f, -160.0f, -330.0f, 0.0f, -120.0f, -250.0f};
constexpr float kS1Shot0Target[6] = {0.0f, -380.0f, 0.0f, 0.0f, -60.0f, 0.0f};
// Holds the last key of shot 0, so the camera comes to rest where the move ended.
constexpr float kS1Shot1Eye[3] = {0.0f, -120.0f, -250.0f};
constexpr float kS1Shot1Target[3] = {0.0f, -60.0f, 0.0f};

constexpr float kS2Shot0Eye[3] = {0.0f, -420.0f, -160.0f};
constexpr float kS2Shot0Target[3] = {0.0f, -395.0f, 0.0f};
constexpr float kS2Shot1Eye[6] = {0.0f, -420.0f, -160.0f, 40.0f, -500.0f, -120.0f};
constexpr float kS2Shot1Target[6] = {0.0f, -395.0f, 0.0f, 0.0f, -390.0f, 0.0f};

// S3's shots have one key apiece at unrelated places, so the view cuts between them instead of
// moving.
constexpr float kS3Shot0Eye[3] = {0.0f, -330.0f, -220.0f};
constexpr float kS3Shot0Target[3] = {0.0f, -320.0f, 0.0f};
constexpr float kS3Shot1Eye[3] = {60.0f, -500.0f, -200.0f};
constexpr float kS3Shot1Target[3] = {0.0f, -480.0f, 0.0f};
constexpr float kS3Shot2Eye[3] = {0.0f, -700.0f, -240.0f};
constexpr float kS3Shot2Target[3] = {0.0f, -600.0f, 0.0f};

constexpr float kS4Shot0Eye[3] = {66.603f, -66.042f, 53.448f};
constexpr float kS4Shot0Target[3] = {9.929f, -868.638f, 38.841f};
// Same eye and target as shot 0; what sets the two shots apart is the fov (1094 against 1214) and
// the roll given in kS4.
constexpr float kS4Shot1Eye[3] = {66.603f, -66.042f, 53.448f};
constexpr float kS4Shot1Target[3] = {9.929f, -868.638f, 38.841f};
constexpr float kS4Shot2Eye[6] = {66.603f, -66.042f, 53.448f, 112.326f, -585.94f, 113.185f};
constexpr float kS4Shot2Target[6] = {9.929f, -868.638f, 38.841f, 9.929f, -1510.138f, 38.841f};
constexpr float kS4Shot3Eye[3] = {112.326f, -585.94f, 113.185f};
constexpr float kS4Shot3Target[3] = {9.929f, -1510.138f, 38.841f};

// Four eye keys in even steps of 300 in y and 20 in z, against a single target key that stays put.
constexpr float kS5Eye[12] = {0.0f, -1400.0f, -300.0f, 0.0f, -1100.0f, -280.0f,
                              0.0f, -800.0f,  -260.0f, 0.0f, -500.0f,  -240.0f};
constexpr float kS5Target[3] = {0.0f, -80.0f, 0.0f};

// Eight triples that wrap across the rows, so a row is not a key: the second key is (-380, -220,
// 40). The last one is repeated as shot 1's eye.
constexpr float kS6Shot0Eye[24] = {-402.017f, -281.799f, -54.989f, -380.0f, -220.0f, 40.0f,   -340.0f, -160.0f,
                                   140.0f,    -300.0f,   -90.0f,   240.0f,  -260.0f, 0.0f,    340.0f,  -210.0f,
                                   120.0f,    440.0f,    -160.0f,  280.0f,  550.0f,  -114.5f, 451.38f, 654.889f};
// Seven target keys against eight eye keys, so the two counts in kS6 differ on purpose of the
// data. The first six are equal and the seventh is shot 1's target.
constexpr float kS6Shot0Target[21] = {0.0f, 15.9f, 0.0f,  0.0f, 15.9f, 0.0f,  0.0f, 15.9f, 0.0f,  0.0f, 15.9f,
                                      0.0f, 0.0f,  15.9f, 0.0f, 0.0f,  15.9f, 0.0f, 0.0f,  82.0f, 16.5f};
constexpr float kS6Shot1Eye[3] = {-114.5f, 451.38f, 654.889f};
constexpr float kS6Shot1Target[3] = {0.0f, 82.0f, 16.5f};

constexpr float kS7Eye[3] = {0.0f, -80.0f, -420.0f};
constexpr float kS7Target[3] = {0.0f, -100.0f, 0.0f};

constexpr float kS9Shot0Eye[3] = {20.0f, -40.0f, -90.0f};
constexpr float kS9Shot0Target[3] = {0.0f, -25.0f, 0.0f};
constexpr float kS9Shot1Eye[3] = {-30.0f, -35.0f, -80.0f};
constexpr float kS9Shot1Target[3] = {0.0f, -25.0f, 0.0f};
constexpr float kS9Shot2Eye[3] = {0.0f, -30.0f, -70.0f};
constexpr float kS9Shot2Target[3] = {0.0f, -20.0f, 0.0f};
constexpr float kS9Shot3Eye[6] = {0.0f, -30.0f, -70.0f, 0.0f, -60.0f, -150.0f};
constexpr float kS9Shot3Target[6] = {0.0f, -20.0f, 0.0f, 0.0f, -30.0f, 0.0f};
constexpr float kS9Shot4Eye[3] = {0.0f, -60.0f, -150.0f};
constexpr float kS9Shot4Target[3] = {0.0f, -30.0f, 0.0f};

// Passed with shots of two keys that also change fov; shots built by Linear pass null in this
// place.
constexpr float kS4Weights[5] = {0.0f, 0.2f, 0.5f, 1.0f, 1.9999f};
constexpr float kS9Weights[5] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f};

// Builds a shot whose fov and roll stay constant by giving the same value for start and end, with
// no weight table. The shot keeps the pointers it is given, so the key arrays need static storage.
constexpr CameraShot Linear(const float* eye, int32_t eyeKeys, const float* target, int32_t targetKeys, float fov,
                            float roll, int32_t end) {
  return CameraShot{eye, eyeKeys, target, targetKeys, nullptr, fov, fov, roll, roll, end};
}

// The last argument rises through a sequence, so it is the point where a shot ends and not its
// length: shot 1 runs from 16 to 40, which is 24 long.
constexpr CameraShot kS0[5] = {
    Linear(kS0Shot0Eye, 2, kS0Shot0Target, 2, 1024.0f, 0.0f, 16),
    Linear(kS0Shot1Eye, 2, kS0Shot1Target, 2, 1024.0f, 0.0f, 40),
    Linear(kS0Shot2Eye, 2, kS0Shot2Target, 2, 1024.0f, 0.0f, 60),
    Linear(kS0Shot3Eye, 2, kS0Shot3Target, 2, 1024.0f, 0.0f, 100),
    Linear(kS0Shot4Eye, 1, kS0Shot4Target, 1, 1024.0f, 0.0f, 1000),
};
constexpr CameraShot kS1[2] = {
    Linear(kS1Shot0Eye, 2, kS1Shot0Target, 2, 629.5234375f, -0.242784f, 75),
    Linear(kS1Shot1Eye, 1, kS1Shot1Target, 1, 629.5234375f, -0.242784f, 321),
};
// Shot 1 takes over shot 0's eye and target, yet the fov drops from 1024 to 344 at the join before
// it widens to 720.4751.
constexpr CameraShot kS2[2] = {
    Linear(kS2Shot0Eye, 1, kS2Shot0Target, 1, 1024.0f, 0.0f, 45),
    CameraShot{kS2Shot1Eye, 2, kS2Shot1Target, 2, nullptr, 344.0f, 720.4751f, -0.034907f, -0.034907f, 106},
};
constexpr CameraShot kS3[3] = {
    Linear(kS3Shot0Eye, 1, kS3Shot0Target, 1, 844.0f, 0.0f, 85),
    Linear(kS3Shot1Eye, 1, kS3Shot1Target, 1, 844.0f, 0.0f, 155),
    Linear(kS3Shot2Eye, 1, kS3Shot2Target, 1, 864.0f, -0.143117f, 1000),
};
constexpr CameraShot kS4[4] = {
    Linear(kS4Shot0Eye, 1, kS4Shot0Target, 1, 1094.0f, -0.253945f, 70),
    Linear(kS4Shot1Eye, 1, kS4Shot1Target, 1, 1214.0f, -0.252316f, 82),
    CameraShot{kS4Shot2Eye, 2, kS4Shot2Target, 2, kS4Weights, 1214.0f, 1444.0f, -0.252316f, -0.248825f, 131},
    Linear(kS4Shot3Eye, 1, kS4Shot3Target, 1, 1444.0f, -0.248825f, 1000),
};
constexpr CameraShot kS5[1] = {Linear(kS5Eye, 4, kS5Target, 1, 1024.0f, 0.0f, 61)};
constexpr CameraShot kS6[2] = {
    Linear(kS6Shot0Eye, 8, kS6Shot0Target, 7, 1024.0f, 0.0f, 280),
    Linear(kS6Shot1Eye, 1, kS6Shot1Target, 1, 1024.0f, 0.0f, 305),
};
constexpr CameraShot kS7[1] = {Linear(kS7Eye, 1, kS7Target, 1, 1174.0f, -0.031418f, 1000)};
constexpr CameraShot kS8[1] = {Linear(kS8Eye, 1, kS8Target, 1, 754.0f, 0.0f, 1000)};
// Shots 0 to 2 are held cuts, shot 3 pulls back from shot 2's view while the fov goes from 714 to
// 994, and shot 4 holds that end.
constexpr CameraShot kS9[5] = {
    Linear(kS9Shot0Eye, 1, kS9Shot0Target, 1, 714.0f, -0.245217f, 52),
    Linear(kS9Shot1Eye, 1, kS9Shot1Target, 1, 714.0f, -0.245217f, 88),
    Linear(kS9Shot2Eye, 1, kS9Shot2Target, 1, 714.0f, 0.027928f, 109),
    CameraShot{kS9Shot3Eye, 2, kS9Shot3Target, 2, kS9Weights, 714.0f, 994.0f, 0.027928f, 0.027928f, 145},
    Linear(kS9Shot4Eye, 1, kS9Shot4Target, 1, 994.0f, 0.027928f, 161),
};

}  // namespace

// The entries are bare pointers, so the number of shots in a sequence comes from
// kSpell0667ShotCounts in spell.h. Adding or removing a shot means changing that count as well.
const CameraShot* const Spell0667Sequences[10] = {kS0, kS1, kS2, kS3, kS4, kS5, kS6, kS7, kS8, kS9};
