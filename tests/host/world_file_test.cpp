// The world as a file: the default world printed and read back, fields set
// by section and name, and refusals that name the field and leave the world
// as it was: every refusal one line, every field within its range, files
// read by path up to 1 MiB and in time linear in their size.
#include "host/world_file.h"

#include <gmock/gmock.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "host/world.h"

namespace {

using ::testing::HasSubstr;

// Prints the default world, reads that text into a world with two fields already changed, and
// prints again. A reader that skipped a printed field, or added to a list instead of replacing it,
// would leave one of those two changes behind and the texts would differ.
TEST(WorldFile, TheDefaultWorldReadsBackAsItself) {
  const std::string text = host::WorldFileText(host::World{});
  host::World w;
  w.battle.targets = {7};
  w.characters.playing_sense = host::CharactersWorld::PlayingSense::NonzeroWhenDone;
  std::string error;
  ASSERT_TRUE(host::ReadWorldFile(text, &w, &error)) << error;
  // The comparison is between printed texts, not structs, so it covers what the printer writes; a
  // field missing from the printout would go unnoticed here.
  EXPECT_EQ(host::WorldFileText(w), text);
  EXPECT_THAT(text, HasSubstr("\"screen_param_a\": 1.5"));  // floats as their shortest decimals
}

TEST(WorldFile, SetsNamedFieldsAndKeepsTheRest) {
  host::World w;
  std::string error;
  // 4294967295 is the largest 32-bit unsigned value, so the seed has to pass through without being
  // squeezed into a signed int. The text also shows the two ways of writing a pair: as an object
  // key, "5,2", and as a list item, [5, 0].
  ASSERT_TRUE(host::ReadWorldFile(R"({
      "effect": {"seed": 4294967295, "frame_step": 3},
      "battle": {"targets": [4, 5], "hits": {"4": 2}},
      "characters": {"large_characters": [5], "kinds": {"5": 3}, "playing_sense": "nonzero_when_done",
                     "points": {"5,2": {"x": 1, "y": -2.5, "z": 0}}, "no_attachments": [[5, 0]]},
      "sound": {"busy_spells": [{"frame": 10, "group": 2, "calls": 4}]},
      "template_object": {"elements": [{"set": 1, "kill_frame": 40}], "finale": ["release_all"]},
      "signals": {"schedule": {"1": {"30": 1}}}})",
                                  &w, &error))
      << error;
  EXPECT_EQ(w.effect.seed, 4294967295u);
  EXPECT_EQ(w.effect.frame_step, 3);
  // The text sets two effect fields and leaves out this one. Comparing with a freshly built
  // EffectWorld keeps the check right if the default changes.
  EXPECT_EQ(w.effect.handle, host::EffectWorld{}.handle);
  EXPECT_EQ(w.battle.targets, (std::vector<int>{4, 5}));
  EXPECT_EQ(w.battle.hits, (std::map<int, int32_t>{{4, 2}}));
  EXPECT_EQ(w.characters.large_characters, std::vector<int>{5});
  EXPECT_EQ(w.characters.kinds.at(5), 3);
  EXPECT_EQ(w.characters.playing_sense, host::CharactersWorld::PlayingSense::NonzeroWhenDone);
  // -2.5 has an exact binary form, so comparing floats for equality is sound here.
  EXPECT_EQ(w.characters.points.at({5, 2}).y, -2.5f);
  EXPECT_FALSE(w.characters.HasAttachment(5, 0));
  EXPECT_EQ(w.characters.motion_frames, host::CharactersWorld{}.motion_frames);
  // ASSERT rather than EXPECT, because the next line indexes element 0 and must not run on an
  // empty list.
  ASSERT_EQ(w.sound.busy_spells.size(), 1u);
  EXPECT_EQ(w.sound.busy_spells[0].calls, 4);
  ASSERT_EQ(w.template_object.elements.size(), 1u);
  EXPECT_EQ(w.template_object.elements[0].set, 1);
  EXPECT_EQ(w.template_object.elements[0].kill_frame, 40);
  // The element in the text gives set and kill_frame but no start_frame, so an item made from text
  // starts from its own defaults, here 1, and not from zeros.
  EXPECT_EQ(w.template_object.elements[0].start_frame, 1);  // an element's own default
  EXPECT_EQ(w.template_object.finale, std::vector<host::TemplateWorld::Op>{host::TemplateWorld::Op::ReleaseAll});
  EXPECT_EQ(w.signals.schedule.at(1).at(30), 1);
}

// Checks a part of each message. The test after the next two helpers compares whole lines, so
// wording that may vary can be left loose here.
TEST(WorldFile, RefusesWithTheFieldNamedAndNothingApplied) {
  struct Case {
    const char* text;
    const char* message;
  };
  // In the first two cases a good caster stands ahead of the bad name, both in the text and in
  // alphabetical order. A reader that applied fields as it met them would already have stored 2
  // when it refused.
  const Case cases[] = {
      {R"({"battle": {"caster": 2}, "weather": {}})", "weather: is no section"},
      {R"({"battle": {"caster": 2, "castor": 1}})", "battle.castor: is no field"},
      {R"({"battle": {"caster": "2"}})", "battle.caster: must be an integer, not string"},
      {R"({"battle": {"caster": 2.5}})", "battle.caster: must be an integer"},
      {R"({"battle": {"caster": 2147483648}})", "battle.caster: must lie from"},
      {R"({"effect": {"seed": -1}})", "effect.seed: must lie from 0 to 4294967295"},
      {R"({"effect": {"frame_step": 0}})", "effect.frame_step: must lie from 1 to 100"},
      {R"({"battle": {"targets": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                  23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33]}})",
       "battle.targets: holds more than 32 items"},
      {R"({"battle": {"hits": {"two": 2}}})", "battle.hits.two: key \"two\" is not a number"},
      {R"({"camera": {"eye": [0, 1, 2]}})", "camera.eye: must be a list of 4"},
      {R"({"camera": {"projection": 1e300}})", "camera.projection: is out of the range of a float"},
      {R"({"characters": {"playing_sense": "sometimes"}})", "characters.playing_sense: must be one of"},
      {R"({"characters": {"dead": [3, 3]}})", "characters.dead.1: is listed twice"},
      {R"({"characters": {"check_restored": 1}})", "characters.check_restored: must be true or false"},
      {R"({"sound": {"busy_spells": [{"frame": 1, "grup": 2}]}})", "sound.busy_spells.0.grup: is no field"},
      {R"({"tasks": {"turn_word": 5}})", "tasks.turn_word: must lie from 3 to 4"},
      {R"([1, 2])", "must be an object of sections"},
      {R"({"battle": )", "not valid JSON"},
  };
  for (const Case& c : cases) {
    // Each case gets its own world, so a change leaked by one refusal can't hide or cause a
    // failure in the next.
    host::World w;
    const std::string before = host::WorldFileText(w);
    std::string error;
    EXPECT_FALSE(host::ReadWorldFile(c.text, &w, &error)) << c.text;
    EXPECT_THAT(error, HasSubstr(c.message)) << c.text;
    // The message must stay on one line even where the bad text itself spans several, as the list
    // of 33 targets does.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(host::WorldFileText(w), before) << c.text;
  }
}

// A text of `n` map entries {"0": 1, "1": 1, ...} under battle.hits.
std::string HitsText(int n) {
  // The opening leaves three objects open, which the return closes: the map, the section and the
  // whole. HitsText(2) gives {"battle": {"hits": {"0": 1, "1": 1}}}. Keys are distinct and written
  // plainly, so a refusal can come only from the number of entries or the length of the text.
  std::string t = R"({"battle": {"hits": {)";
  for (int i = 0; i < n; ++i) t += (i ? ", \"" : "\"") + std::to_string(i) + "\": 1";
  return t + "}}}";
}

// Joins n copies with ", " and adds no brackets, so callers supply them: Repeat("1", 3) gives "1,
// 1, 1". With n of 0 the result is empty.
std::string Repeat(const std::string& item, int n) {
  std::string t;
  for (int i = 0; i < n; ++i) t += (i ? ", " : "") + item;
  return t;
}

// Every refusal in full: one line naming the field (its dotted path) and,
// for a value out of range, the range.
TEST(WorldFile, RefusesEachBadInputWithItsOneLine) {
  struct Case {
    // The text is a std::string because some cases are built by repetition and some contain NUL
    // bytes, which a plain C string could not carry past the first one.
    std::string text, line;
  };
  // The nesting case opens 21 lists. The outermost has an empty path, so the seventeenth, the
  // first one too deep, is named by sixteen zeros. The NUL cases pass an explicit length, since
  // building from the literal alone would stop at the NUL: 21 bytes of JSON, the NUL and "garbage"
  // make 29, with the NUL at column 22. Change such a text and its length must change with it.
  const Case cases[] = {
      // Numbers the JSON library cannot hold.
      {R"({"characters": {"extent_x": 1e999}})", "characters.extent_x: number overflow parsing '1e999'"},
      {R"({"characters": {"extent_x": -1e400}})", "characters.extent_x: number overflow parsing '-1e400'"},
      {R"({"nosuch": 1e999})", "nosuch: number overflow parsing '1e999'"},
      {R"({"battle": {"targets": [1, 2e999]}})", "battle.targets.1: number overflow parsing '2e999'"},
      // Text that is no JSON.
      {R"({"battle": )",
       "not valid JSON: parse error at line 1, column 12: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      {"{\"battle\": {\"list9\": [\"\xff\"]}}",
       "not valid JSON: parse error at line 1, column 24: syntax error while parsing value - invalid string: "
       "ill-formed UTF-8 byte; last read: '\"\\xff'"},
      {"", "not valid JSON: parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
           "input; expected '[', '{', or a literal"},
      {R"({"battle": {}} {})",
       "not valid JSON: parse error at line 1, column 16: syntax error while parsing value - unexpected '{'; "
       "expected end of input"},
      {"[" + std::string(20, '[') + std::string(21, ']'),
       "0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0: nests lists and objects more than 16 deep"},
      // Keys given twice, at every level; keys that are numbers written plainly.
      {R"({"battle": {"caster": 1, "caster": 2}})", "battle.caster: is given twice"},
      {R"({"battle": {}, "battle": {}})", "battle: is given twice"},
      {R"({"sound": {"busy_spells": [{"frame": 1, "frame": 2}]}})", "sound.busy_spells.0.frame: is given twice"},
      {R"({"battle": {"hits": {"2": 1, "2": 2}}})", "battle.hits.2: is given twice"},
      {R"({"battle": {"hits": {"2": 1, "02": 2}}})", R"(battle.hits.02: key "02" is not written plainly: write "2")"},
      {R"({"battle": {"hits": {"+2": 1}}})", R"(battle.hits.+2: key "+2" is not written plainly: write "2")"},
      {R"({"battle": {"hits": {" 2": 1}}})", R"(battle.hits. 2: key " 2" is not written plainly: write "2")"},
      {R"({"battle": {"hits": {"-0": 1}}})", R"(battle.hits.-0: key "-0" is not written plainly: write "0")"},
      {R"({"battle": {"hits": {"2.0": 1}}})", R"(battle.hits.2.0: key "2.0" is not a number)"},
      {R"({"battle": {"hits": {"": 1}}})", R"(battle.hits.: key "" is not a number)"},
      {R"({"characters": {"points": {"1,02": {"x": 0, "y": 0, "z": 0}}}})",
       R"(characters.points.1,02: key "02" is not written plainly: write "2")"},
      {R"({"characters": {"points": {"1": {"x": 0, "y": 0, "z": 0}}}})",
       R"(characters.points.1: key "1" is not a pair "a,b")"},
      // Indices out of range: the field and its range named.
      {R"({"battle": {"targets": [-1]}})", "battle.targets.0: must lie from 0 to 63, not -1"},
      {R"({"battle": {"targets": [64]}})", "battle.targets.0: must lie from 0 to 63, not 64"},
      {R"({"battle": {"caster": 99999999999999999999}})", "battle.caster: must lie from 0 to 63, not 1e+20"},
      {R"({"battle": {"hits": {"64": 1}}})", "battle.hits.64: the key must lie from 0 to 63"},
      {R"({"battle": {"hits": {"99999999999999999999": 1}}})",
       "battle.hits.99999999999999999999: the key must lie from 0 to 63"},
      {R"({"characters": {"points": {"320,0": {"x": 0, "y": 0, "z": 0}}}})",
       "characters.points.320,0: the key's first number must lie from 0 to 319"},
      {R"({"characters": {"attachments": [[0, 4]]}})", "characters.attachments.0.1: must lie from 0 to 3, not 4"},
      {R"({"characters": {"dead": [64]}})", "characters.dead.0: must lie from 0 to 63, not 64"},
      {R"({"characters": {"slot_values": {"18": 1}}})", "characters.slot_values.18: the key must lie from 0 to 17"},
      {R"({"panel": {"entries": [{"characters": [70]}]}})",
       "panel.entries.0.characters.0: must lie from 0 to 63, not 70"},
      {R"({"battle": {"held_target": -2}})", "battle.held_target: must lie from -1 to 63, not -2"},
      // Counts, frames and sizes that are never negative (nor huge).
      {R"({"battle": {"hits": {"1": -1}}})", "battle.hits.1: must lie from 0 to 1000, not -1"},
      {R"({"sound": {"busy_spells": [{"frame": 0, "group": 1, "calls": -5}]}})",
       "sound.busy_spells.0.calls: must lie from 0 to 1000000, not -5"},
      {R"({"sound": {"busy_calls": -1}})", "sound.busy_calls: must lie from 0 to 1000000, not -1"},
      {R"({"characters": {"motion_frames": -30}})", "characters.motion_frames: must lie from 0 to 1000000, not -30"},
      {R"({"tasks": {"wait_limit": 0}})", "tasks.wait_limit: must lie from 1 to 1000000, not 0"},
      {R"({"signals": {"schedule": {"1": {"-5": 1}}}})",
       R"(signals.schedule.1.-5: the key must lie from 0 to 1000000)"},
      {R"({"particles": {"particle_count": 100000}})", "particles.particle_count: must lie from 0 to 256, not 100000"},
      {R"({"particles": {"lifetime": -2}})", "particles.lifetime: must lie from -1 to 500000, not -2"},
      {R"({"draw": {"model_parts": 65}})", "draw.model_parts: must lie from 0 to 64, not 65"},
      {R"({"camera": {"projection": 0}})", "camera.projection: must lie from 1 to 1000000, not 0"},
      {R"({"effect": {"frame_step": 0}})", "effect.frame_step: must lie from 1 to 100, not 0"},
      // Lists and maps of more items than their fields hold.
      {R"({"battle": {"targets": [)" + Repeat("1", 33) + "]}}", "battle.targets: holds more than 32 items"},
      {R"({"battle": {"list9": [)" + Repeat("1", 100000) + "]}}", "battle.list9: holds more than 64 items"},
      {HitsText(65), "battle.hits: holds more than 64 items"},
      {R"({"signals": {"phases": [)" + Repeat("1", 9) + "]}}", "signals.phases: holds more than 8 items"},
      {R"({"scene": {"paused": [)" + Repeat("[1, 2]", 257) + "]}}", "scene.paused: holds more than 256 items"},
      {R"({"characters": {"enabled": {")" + std::string(129, 'a') + R"(": 1}}})",
       "characters.enabled." + std::string(60, 'a') + "...: key holds more than 128 bytes"},
      {R"({"draw": {"surface_actors": [")" + std::string(129, 'a') + R"("]}})",
       "draw.surface_actors.0: holds more than 128 bytes"},
      // Names, types and the ranges printed with the world.
      {"{\"battle\": {\"a\\nb\": 1}}", "battle.a\\x0ab: is no field of this section"},
      {R"({"battle": {"caster": 2.5}})", "battle.caster: must be an integer, not 2.5"},
      {R"({"battle": {"caster": "2"}})", "battle.caster: must be an integer, not string"},
      {R"({"ranges": {"battle": {"caster": "an integer from 0 to 99"}}})",
       "ranges.battle.caster: is not the range the host gives it (leave the ranges out, or keep them as printed)"},
      {R"({"ranges": {"battle": {"castor": "an integer from 0 to 63"}}})",
       "ranges.battle.castor: is no field of the ranges"},
      {"{\"battle\": {\"caster\": 1" + std::string(host::kWorldFileMaxBytes, ' ') + "}}",
       "the text is more than the 1 MiB (1048576 bytes) a world file may hold"},
      {HitsText(100000), "the text is more than the 1 MiB (1048576 bytes) a world file may hold"},
      // A NUL byte anywhere, where the JSON library would stop reading.
      {std::string("{\"effect\":{\"seed\":5}}\0garbage", 29), "not valid JSON: a NUL byte at line 1, column 22"},
      {std::string("{\"effect\":{\"seed\":5}}\0", 22), "not valid JSON: a NUL byte at line 1, column 22"},
      {std::string("{\"battle\":\n {\"ca\0ster\": 1}}", 27), "not valid JSON: a NUL byte at line 2, column 6"},
      {std::string("\0", 1), "not valid JSON: a NUL byte at line 1, column 1"},
  };
  for (const Case& c : cases) {
    host::World w;
    // A value set beforehand makes the world differ from an untouched one if the default is not 5,
    // so a refusal that reset the world to its defaults would be caught as well as one that
    // applied part of the text.
    w.battle.caster = 5;
    const std::string before = host::WorldFileText(w);
    std::string error;
    // Some texts here are longer than 1 MiB, so only the first 200 characters go into a failure
    // message.
    EXPECT_FALSE(host::ReadWorldFile(c.text, &w, &error)) << c.text.substr(0, 200);
    // The whole line is compared, so rewording a message, or a JSON library that phrases its parse
    // errors differently, means changing the table above.
    EXPECT_EQ(error, c.line) << c.text.substr(0, 200);
    EXPECT_EQ(host::WorldFileText(w), before) << c.text.substr(0, 200);
  }
}

TEST(WorldFile, TheRangesPrintedWithTheWorldMayBeKeptOrLeftOut) {
  const std::string text = host::WorldFileText(host::World{});
  EXPECT_THAT(text, HasSubstr(R"("caster": "an integer from 0 to 63")"));
  EXPECT_THAT(text, HasSubstr(R"("targets": "a list of at most 32 integers from 0 to 63")"));
  // The delimiter x is needed because the expected text contains a closing parenthesis followed by
  // a quote, which would end a plain raw string early. The two literals join into one.
  EXPECT_THAT(text, HasSubstr(R"x("hits": "an object of at most 64 entries (keys integers from 0 to 63, )x"
                              R"x(values integers from 0 to 1000)")x"));
  host::World w;
  std::string error;
  // Ranges that match the printed ones are accepted even when just one of them is kept, and the
  // section beside them is still applied. The refusal table covers a range that was altered.
  ASSERT_TRUE(host::ReadWorldFile(R"({"battle": {"caster": 2}, "ranges": {"battle": {"caster": )"
                                  R"("an integer from 0 to 63"}}})",
                                  &w, &error))
      << error;
  EXPECT_EQ(w.battle.caster, 2);
}

TEST(WorldFile, EveryFieldWithinItsRangeIsTakenAtBothEnds) {
  host::World w;
  std::string error;
  // Values sit on the very ends that the refusal table steps over: target 63 is taken where 64 is
  // refused, point key 319 where 320 is refused, attachment 3 where 4 is refused, and held_target
  // -1 where -2 is refused. When a range changes, both tests have to move together.
  ASSERT_TRUE(host::ReadWorldFile(R"({
      "battle": {"caster": 63, "targets": [0, 63], "held_target": -1, "hits": {"0": 0, "63": 1000}},
      "characters": {"points": {"319,255": {"x": 1, "y": 2, "z": 3}}, "attachments": [[47, 3]],
                     "slot_values": {"17": -5}, "mark_frames": -1},
      "signals": {"schedule": {"255": {"1000000": -1}}, "end_event_frame": -2, "end_signal": -1},
      "effect": {"frame_step": 100}})",
                                  &w, &error))
      << error;
  // A few values are read back to show that the end values are stored as given and not clamped.
  EXPECT_EQ(w.battle.targets, (std::vector<int>{0, 63}));
  EXPECT_EQ(w.characters.points.at({319, 255}).z, 3.0f);
  EXPECT_EQ(w.signals.schedule.at(255).at(1000000), -1);
  EXPECT_EQ(w.signals.end_signal, -1);
}

// The file's size is refused before it is read whole; reading is linear.
class WorldFileOnDisk : public ::testing::Test {
 protected:
  // Makes a name and records it for removal, but creates nothing. The process id keeps test
  // processes running at the same time from using each other's files. Recording happens before the
  // caller creates the file, so it is removed even if an ASSERT ends the test early.
  std::string Path(const std::string& name) {
    const std::string p = ::testing::TempDir() + "world_file_test_" + std::to_string(::getpid()) + "_" + name;
    paths_.push_back(p);
    return p;
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string p = Path(name);
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before the path is returned. Binary mode keeps the file exactly
    // text.size() bytes long, which the size limit tests depend on.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  void TearDown() override {
    // The result of remove is ignored, since some paths, such as the missing file's, are never
    // created. It removes sockets and named pipes as well as plain files.
    for (const auto& p : paths_) std::remove(p.c_str());
  }
  std::vector<std::string> paths_;
};

TEST_F(WorldFileOnDisk, ReadsAFileByItsPath) {
  const std::string p = Write("hits.json", R"({"battle": {"hits": {"2": 2}}})");
  host::World w;
  std::string error;
  ASSERT_TRUE(host::LoadWorldFile(p, &w, &error)) << error;
  EXPECT_EQ(w.battle.hits.at(2), 2);
}

// Covers three stages of refusal: the path can't be read, the content is bad, and the path is of
// the wrong kind. Content errors carry the same line the text reader gives, with the file's name
// put before it.
TEST_F(WorldFileOnDisk, RefusesWithTheFileNamed) {
  host::World w;
  std::string error;
  // The name is taken but nothing is written there, so opening it fails with the system's own "No
  // such file or directory".
  const std::string missing = Path("none.json");
  EXPECT_FALSE(host::LoadWorldFile(missing, &w, &error));
  EXPECT_EQ(error, "cannot read world file " + missing + " (No such file or directory)");
  EXPECT_FALSE(host::LoadWorldFile(::testing::TempDir(), &w, &error));
  EXPECT_EQ(error, "cannot read world file " + ::testing::TempDir() + " (Is a directory)");
  const std::string bad = Write("bad.json", R"({"battle": {"targets": [-1]}})");
  EXPECT_FALSE(host::LoadWorldFile(bad, &w, &error));
  EXPECT_EQ(error, "world file " + bad + ": battle.targets.0: must lie from 0 to 63, not -1");
  // What is neither a file nor a pipe, refused by its kind before it is opened.
  const std::string socket_path = Path("socket");
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Socket paths have a small fixed size. The strict comparison leaves room for the ending NUL,
  // which the copy below includes through size() + 1. A long temporary directory makes the test
  // stop here instead of writing past the array.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  // Binding is what creates the socket's entry in the file system. That entry outlives the
  // descriptor closed at the end, and TearDown removes it.
  ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // The first element spells out its pair type because the loop takes the list's element type from
  // it; the second is then converted to match.
  for (const auto& [path, kind] : {std::pair<std::string, std::string>{"/dev/null", "Is a character device"},
                                   {socket_path, "Is a socket"}}) {
    EXPECT_FALSE(host::LoadWorldFile(path, &w, &error));
    EXPECT_EQ(error, "cannot read world file " + path + " (" + kind + ", not a file or a pipe)");
  }
  ::close(s);
}

// The bytes this process has read through the system so far (the "rchar"
// of /proc/self/io), where the system tells.
std::optional<uint64_t> BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  // The file holds lines of a name and a number, such as "rchar: 1234", so reading word and value
  // in turn walks through them. If the file can't be opened the loop doesn't run and the result is
  // nullopt.
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return std::nullopt;
}

TEST_F(WorldFileOnDisk, RefusesAFileAbove1MiBBeforeReadingIt) {
  // A sparse file of 1 GiB: refused by its size, with not a byte of it read.
  const std::string large = Path("large.json");
  std::ofstream(large, std::ios::binary) << "{}";
  // Truncating upwards stretches the two bytes written above to 1 << 30, which is 1073741824
  // bytes, without filling the disk. The gap would read as NUL bytes.
  ASSERT_EQ(::truncate(large.c_str(), 1 << 30), 0);
  host::World w;
  std::string error;
  // The counter belongs to the whole process, so nothing else that reads should be put between the
  // two samples.
  const std::optional<uint64_t> read_before = BytesReadSoFar();
  EXPECT_FALSE(host::LoadWorldFile(large, &w, &error));
  // Where the system gives no counter the check is skipped, and the message alone shows that the
  // size was what led to the refusal.
  if (const std::optional<uint64_t> read_after = BytesReadSoFar(); read_before && read_after) {
    // Reading /proc/self/io is itself a read of some hundred bytes.
    EXPECT_LT(*read_after - *read_before, 4096u);
  }
  EXPECT_EQ(error, "world file " + large +
                       ": is 1073741824 bytes long, more than the 1 MiB (1048576 bytes) a world file may hold");
  // One byte past the limit is refused, the limit itself is read.
  const std::string text = R"({"battle": {"caster": 1})";
  // The text lacks its last brace, and the spaces go before it, so the JSON stays valid and size
  // is the only ground for refusal. The text is 24 bytes long: 24 + 1048552 spaces + 1 brace make
  // 1048577, one past the limit.
  const std::string over =
      Write("over.json", text + std::string(host::kWorldFileMaxBytes + 1 - text.size() - 1, ' ') + "}");
  EXPECT_FALSE(host::LoadWorldFile(over, &w, &error));
  EXPECT_EQ(error, "world file " + over +
                       ": is 1048577 bytes long, more than the 1 MiB (1048576 bytes) a world file may hold");
  // One space fewer, 1048551, makes exactly 1048576 bytes, which is allowed.
  const std::string at = Write("at.json", text + std::string(host::kWorldFileMaxBytes - text.size() - 1, ' ') + "}");
  EXPECT_TRUE(host::LoadWorldFile(at, &w, &error)) << error;
  EXPECT_EQ(w.battle.caster, 1);
}

TEST_F(WorldFileOnDisk, RefusesAPipeAbove1MiBOnceItHasReadThatMuch) {
  // A pipe has no length to ask for beforehand, so unlike a plain file it can be refused only
  // after more than the limit has come through. That is why the message below gives no byte count.
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A writer that would go on for ever: the reader stops past 1 MiB.
  std::FILE* writer = ::popen(("exec yes ' ' > '" + fifo + "' 2>/dev/null").c_str(), "r");
  // The shell blocks while opening the pipe for writing until a reader opens it, so the load below
  // is what sets the writer going. Because of exec, yes takes the shell's place and ends when it
  // writes to a pipe whose reader has gone, which lets pclose return.
  ASSERT_NE(writer, nullptr);
  host::World w;
  std::string error;
  // The writer sends nothing but spaces and line ends, which are blank in JSON, so the limit has
  // to stop the reader and not a syntax error.
  EXPECT_FALSE(host::LoadWorldFile(fifo, &w, &error));
  EXPECT_EQ(error, "world file " + fifo + ": is more than the 1 MiB (1048576 bytes) a world file may hold");
  // A writer still waiting for its reader (if the file was never opened) is let go.
  ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
  ::pclose(writer);
}

// A pipe is read as its writer sends it, a writer that comes after the
// reader or is slow included; one that nothing writes to, or whose writer
// never ends it, is refused once its wait is over.
TEST_F(WorldFileOnDisk, ReadsAPipeAsItsWriterSendsItAndWaitsNoLonger) {
  using namespace std::chrono_literals;
  const std::string text = R"({"battle": {"caster": 7}})";
  // Short waits keep the test quick. The first bounds the wait for a writer to appear, the second
  // the wait for it to finish; they show up in the messages below as 1 second and 1.5 seconds.
  const host::PipeWaits waits{.writer_ms = 1000, .text_ms = 1500};
  // Closing the descriptor is part of sending: a reader sees the end of a pipe only once every
  // writing end is closed. The 25 bytes fit in the pipe's buffer, so a single write takes them all
  // without waiting for the reader.
  const auto send = [&](int fd, std::chrono::milliseconds after) {
    std::this_thread::sleep_for(after);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  };
  // A shell's pipe (/dev/fd/N): its writer gone, or sending after a while.
  for (const auto after : {0ms, 100ms}) {
    // With no delay the writer may be gone before the load begins, and its bytes wait in the pipe.
    // With 100 ms the reader finds an empty pipe and has to wait, well within the 1000 ms allowed.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::thread writer(send, fds[1], after);
    host::World w;
    std::string error;
    // EXPECT and not ASSERT while the thread runs: leaving the scope with a thread not yet joined
    // would end the whole process.
    EXPECT_TRUE(host::LoadWorldFile("/dev/fd/" + std::to_string(fds[0]), &w, &error, waits)) << error;
    EXPECT_EQ(w.battle.caster, 7);
    // The join comes before the reading end is closed, because writing to a pipe with no reader
    // raises SIGPIPE.
    writer.join();
    ::close(fds[0]);
  }
  // A named pipe whose writer opens it after the reader (which it cannot
  // open for writing before).
  const std::string fifo = Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    int fd = -1;
    for (int i = 0; i < 500 && fd < 0; ++i) {
      std::this_thread::sleep_for(10ms);
      // Opening a named pipe for writing with O_NONBLOCK fails while nobody has it open for
      // reading, so success means that the reader has come. The 500 tries of 10 ms give up after
      // roughly 5 seconds, so the join below can't hang if the reader never opens it.
      fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    }
    if (fd >= 0) send(fd, 0ms);
  });
  host::World w;
  std::string error;
  EXPECT_TRUE(host::LoadWorldFile(fifo, &w, &error, waits)) << error;
  EXPECT_EQ(w.battle.caster, 7);
  // Besides ending the thread, this makes sure its writing end is closed, so the next load really
  // finds a pipe without a writer.
  writer.join();
  // Nothing writes to it.
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(host::LoadWorldFile(fifo, &w, &error, waits));
  EXPECT_EQ(error, "world file " + fifo + ": is a pipe that nothing writes to (no writer within 1 second)");
  // The lower bound shows that the reader waited its full time for a writer and did not give up at
  // once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
  // No longer than ten times the wait, and a minute at least: only a wait
  // that never ends is a fault here, not a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  // A writer that holds it open with half a world in it.
  const int holder = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  // The holder is open for reading and writing, so it counts as a writer, and it stays open
  // through the load: the reader gets the five bytes {"bat and then no end. This is the case for
  // the second wait, as a writer is there from the start.
  ASSERT_EQ(::write(holder, text.data(), 5), 5);
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(host::LoadWorldFile(fifo, &w, &error, waits));
  EXPECT_EQ(error, "world file " + fifo + ": is a pipe whose writer did not end it within 1.5 seconds");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  ::close(holder);
}

// A map of 80,000 entries (just under 1 MiB) is refused, and a world of half
// a megabyte read. (Its cost, linear in the text, is a benchmark's figure:
// tests/bench.)
TEST(WorldFile, ReadsALargeFile) {
  // The text comes to 948,912 bytes, under the limit, so the refusal must come from the count of
  // entries. With 100,000 entries, as in the refusal table, the size is refused first.
  const std::string many = HitsText(80000);
  ASSERT_LT(many.size(), host::kWorldFileMaxBytes);
  std::string parts;
  for (int k = 0; k < 20; ++k) {
    // Each part is 31,773 bytes, 1024 vertices and 1024 triangles, so twenty of them with their
    // separators and wrapping make 635,530, between the two bounds asserted below. Changing the
    // counts or the item texts moves that sum.
    parts += std::string(k ? ", " : "") + R"({"vertices": [)" + Repeat("[1.5, 2.5, 3.5, 1]", 1024) +
             R"(], "triangles": [)" + Repeat("[0, 1, 2]", 1024) + "]}";
  }
  const std::string large = R"({"draw": {"triangle_model": [)" + parts + "]}}";
  ASSERT_GT(large.size(), host::kWorldFileMaxBytes / 2);
  ASSERT_LT(large.size(), host::kWorldFileMaxBytes);
  host::World w;
  std::string error;
  EXPECT_FALSE(host::ReadWorldFile(many, &w, &error));
  EXPECT_EQ(error, "battle.hits: holds more than 64 items");
  // The same world is used again after the refusal above, so a refused text must not get in the
  // way of a later good one.
  ASSERT_TRUE(host::ReadWorldFile(large, &w, &error)) << error;
  EXPECT_EQ(w.draw.triangle_model.size(), 20u);
  // Looking at the last model shows that the list was read to its end and not just counted.
  EXPECT_EQ(w.draw.triangle_model[19].vertices.size(), 1024u);
}

}  // namespace
