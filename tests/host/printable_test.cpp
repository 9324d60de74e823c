// The bytes of plug-in memory as the host's lines and findings show them:
// printable ASCII as it stands, every other byte as \xNN; a user's text
// with its UTF-8 letters as well, cut where it is long.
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

// A text the user gave keeps its UTF-8 letters; a control character (C0,
// DEL, C1) and every byte of no valid character is escaped.
TEST(Printable, KeepsTheLettersOfValidUtf8WhereAsked) {
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"Mes projets/fx \xc3\xbc", "Mes projets/fx \xc3\xbc"},
      {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80"},  // three and four bytes
      {"a\nb\x1b[2J\x7f", "a\\x0ab\\x1b[2J\\x7f"},
      {"\xc2\x9b" "1m", "\\xc2\\x9b1m"},                       // U+009B, a control character
      {"p\xff.so", "p\\xff.so"},                                 // no UTF-8 byte
      {"\xc3", "\\xc3"},                                        // cut short
      {"\xe2\x82" "x", "\\xe2\\x82x"},                          // cut short before a letter
      {"\xc0\xaf", "\\xc0\\xaf"},                               // an overlong form
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                     // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},            // past U+10FFFF
      {"\x80\xc3\xa9\xab", "\\x80\xc3\xa9\\xab"},               // a stray continuation byte on each side
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::Printable(c.text, host::Letters::kUtf8), c.shown) << c.shown;
    EXPECT_EQ(host::Printable(c.shown, host::Letters::kUtf8), c.shown);
  }
}

// A long text is cut where a line would be hard to read, between what it
// shows of one byte or letter and the next, and its length named.
TEST(Printable, EchoedCutsALongTextAndNamesItsLength) {
  EXPECT_EQ(host::Echoed("spell_0412"), "spell_0412");
  EXPECT_EQ(host::Echoed(std::string(200, 'a')), std::string(200, 'a'));
  EXPECT_EQ(host::Echoed(std::string(100000, 'a')), std::string(182, 'a') + "... (100000 bytes)");
  std::string letters;
  for (int i = 0; i < 150; ++i) letters += "\xc3\xbc";
  EXPECT_EQ(host::Echoed(letters), letters.substr(0, 184) + "... (300 bytes)");
  std::string escaped;
  for (int i = 0; i < 46; ++i) escaped += "\\x01";
  EXPECT_EQ(host::Echoed(std::string(100, '\x01')), escaped + "... (100 bytes)");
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
// a control byte quotes the name escaped, after the path it was given (named
// once, as it is), in a folder of a name that is no ASCII.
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
  EXPECT_EQ(error, path + ": cannot load: undefined symbol: s\\x1brt, version GLIBC_2.0");
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace
