// The two rules that make a name safe: control characters replaced, and
// the leading-byte escape that a decoder can undo.
#include "core/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vorn::NameClient;

// Each row feeds one string through without_controls with '?' as the mark. One unwanted character
// becomes one mark however many bytes encode it: the two bytes c2 9b give a single '?', while a
// byte that belongs to no valid character is judged alone, so c0 9b keeps c0 and replaces only 9b.
TEST(Names, ControlCharactersAreReplacedOneEach) {
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  };
  // Two details of the literals matter. A hex escape takes in every hex digit that follows, so
  // "\x9b" "2J" is split to stop the 2 from joining the escape. The rows built with an explicit
  // length do not depend on a terminator, which the row with a NUL needs because a plain C string
  // would end at "a".
  const std::vector<Case> cases = {
      {"printable ASCII is kept", "chr1|x:1-2 (a)", "chr1|x:1-2 (a)"},
      {"C0 controls, tab and DEL", std::string("a\x01\tb\x1b[0m\x7f", 9), "a??b?[0m?"},
      {"NUL inside the text", std::string("a\0b", 3), "a?b"},
      {"UTF-8 letters of two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\xa7\xac",
       "\xc3\xa9\xe2\x82\xac\xf0\x9f\xa7\xac"},
      {"C1 encoded in UTF-8 (U+009B, CSI) is one character", "a\xc2\x9b" "1m", "a?1m"},
      {"U+00A0 is past C1 and kept", "a\xc2\xa0z", "a\xc2\xa0z"},
      {"a stray C1 byte (8-bit CSI)", "a\x9b" "2J", "a?2J"},
      {"a stray Latin-1 letter is kept", "caf\xe9", "caf\xe9"},
      {"a UTF-8 character cut short: its bytes go one by one", "\xe2\x82" "a\x85", "\xe2?a?"},
      {"an overlong form is not a character: its bytes go one by one", "\xc0\x9b", "\xc0?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vorn::without_controls(c.text, '?'), c.shown);
  }
  // A second mark shows that the replacement comes from the argument and is not fixed to '?'.
  EXPECT_EQ(vorn::without_controls("a\x1b" "b", '_'), "a_b");
}

// A decoder of the escape: a leading %XX is one byte, the rest literal.
std::string decoded(const std::string& name) {
  // The empty test comes first, so name[0] is read only from a name that has a first byte.
  if (name.empty() || name[0] != '%') return name;
  // For "%40read1", substr(1, 2) is "40", which base 16 turns into 64, the '@', and substr(3) adds
  // "read1". At least one hex digit must follow the '%': std::stoi throws on a lone "%".
  return static_cast<char>(std::stoi(name.substr(1, 2), nullptr, 16)) + name.substr(3);
}

TEST(Names, LeadingBytesThatAClientMisreadsAreEscapedReversibly) {
  struct Case {
    const char* what;
    NameClient client;
    std::string name;
    std::string written;
  };
  // The same first byte can be escaped for one client and kept for another: '#' changes for BED
  // and the BLAST table but not for SAM, and '@' only for SAM. Only the first byte is rewritten,
  // even where a whole word triggers the rule, as "track1" becoming "%74rack1" shows.
  const std::vector<Case> cases = {
      {"SAM: a record line read as a header", NameClient::kSam, "@read1", "%40read1"},
      {"SAM: '*' is no reference", NameClient::kSam, "*", "%2A"},
      {"SAM: '=' may not start a reference name", NameClient::kSam, "=x", "%3Dx"},
      {"SAM: '#' is an ordinary name", NameClient::kSam, "#x", "#x"},
      {"SAM: '@' inside a name stays", NameClient::kSam, "r@1", "r@1"},
      {"BED: a comment", NameClient::kBed, "#chr1", "%23chr1"},
      {"BED: a track line", NameClient::kBed, "track1", "%74rack1"},
      {"BED: a browser line", NameClient::kBed, "browser", "%62rowser"},
      {"BED: prefixes are case-sensitive", NameClient::kBed, "Track1", "Track1"},
      {"BED: '@' is an ordinary name", NameClient::kBed, "@x", "@x"},
      {"BLAST table: a comment", NameClient::kBlastTable, "#q", "%23q"},
      {"BLAST table: 'track' is an ordinary name", NameClient::kBlastTable, "track1", "track1"},
      {"every client: a leading '%' so that the escape can be undone", NameClient::kBlastTable, "%23q", "%2523q"},
      {"a '%' inside a name stays", NameClient::kBed, "a%23", "a%23"},
      {"a high first byte", NameClient::kSam, "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"an empty name", NameClient::kSam, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string written = vorn::client_name(c.name, c.client);
    EXPECT_EQ(written, c.written);
    // The round trip also covers names written unchanged. It is the reason a leading '%' is itself
    // escaped: "%23q" left as it is would decode to "#q", whereas "%2523q" decodes back to "%23q".
    EXPECT_EQ(decoded(written), c.name);
  }
  // A list escaped in place, or seen through a view, each name on its own;
  // the forms without a rule keep every name.
  std::vector<std::string> names = {"#a", "b", "%c"};
  const vorn::ClientNames view(names, NameClient::kBed);
  const vorn::ClientNames plain(names, NameClient::kPlain);
  EXPECT_EQ(view[0], "%23a");
  EXPECT_EQ(view[1], "b");
  // "%c" is no valid escape, yet its '%' is still encoded, since the rule looks at the first byte
  // alone.
  EXPECT_EQ(view[2], "%25c");
  EXPECT_EQ(plain[0], "#a");
  EXPECT_EQ(plain[2], "%c");
  // This changes names itself, so it comes after the checks on the views, whose expected values
  // are those of the unescaped list.
  vorn::escape_for_client(names, NameClient::kBed);
  EXPECT_EQ(names, (std::vector<std::string>{"%23a", "b", "%25c"}));
}

}  // namespace
