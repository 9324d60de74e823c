// The bytes of plug-in memory as the host's lines and findings show them:
// printable ASCII as it stands, every other byte as \xNN.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/common/play.h"

namespace {

using ::testing::ElementsAre;

TEST(Printable, EscapesEveryByteButPrintableAscii) {
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"", ""},
      {" pppAngMove~", " pppAngMove~"},
      {"a\\b \\x41", "a\\b \\x41"},  // a backslash stands as it is
      {std::string("\0\x01\t\n\r\x1b[31m", 10), "\\x00\\x01\\x09\\x0a\\x0d\\x1b[31m"},
      {"\x1f \x7f", "\\x1f \\x7f"},
      {"pppM\xff\xff\xff" "pppAngMove", "pppM\\xff\\xff\\xffpppAngMove"},
      {"\x80\xc3\xa9\xab", "\\x80\\xc3\\xa9\\xab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::Printable(c.text), c.shown);
    EXPECT_EQ(host::Printable(c.shown), c.shown);  // what it shows it shows again unchanged
  }
}

// A finding that quotes the plug-in's bytes, here the conversion of a debug
// print's format, quotes them escaped; so does any finding made.
TEST(Printable, FindingsQuotePlugInBytesEscaped) {
  using Print = void (*)(const char*, void*);
  host::HostCore h;
  uint32_t words[4] = {};
  const char format[] = "%\x1b[2J";
  reinterpret_cast<Print>(static_cast<uintptr_t>(h.Table()->words[hostdef::DebugVPrint / 4]))(format, words);
  h.Finding(std::string("ProgramSetBind of \"item:8.0\": the set uses pppM\xff\x01\x7f"));
  EXPECT_THAT(h.Findings(),
              ElementsAre("DebugVPrint not printed: it asks for the conversion %\\x1b, which the host does not make",
                          "ProgramSetBind of \"item:8.0\": the set uses pppM\\xff\\x01\\x7f"));
}

// The system loader's refusal of a shared object whose import is named with
// a control byte quotes the name escaped, and the path it was given as it
// is, in a folder of a name that is no ASCII.
TEST(Printable, TheSystemLoadersRefusalQuotesTheFilesBytesEscaped) {
  std::ifstream in(fxtest::PluginPath("spell_0307", false), std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string import("\0sqrt\0", 6);
  ASSERT_NE(bytes.find(import), std::string::npos);
  for (size_t at = bytes.find(import); at != std::string::npos; at = bytes.find(import, at)) bytes[at + 2] = '\x1b';
  char dir[] = "/tmp/fx-printable-\xc3\xbc-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/spell_0307.so";
  std::ofstream(path, std::ios::binary) << bytes;
  std::string error;
  EXPECT_EQ(host::Plugin::Open(path, &error), nullptr);
  EXPECT_EQ(error, path + ": cannot load: " + path + ": undefined symbol: s\\x1brt, version GLIBC_2.0");
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace
