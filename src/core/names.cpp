// Control characters and the leading-byte escape of names.
#include "core/names.h"

#include <cstdint>

namespace vorn {

namespace {

// Length of the well-formed UTF-8 character at the start of `s` (2 to 4),
// or 0 when `s` does not start with one.
size_t utf8_length(std::string_view s) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  size_t n = 0;
  unsigned char low = 0x80;  // allowed range of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (s.size() < n || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < n; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return n;
}

// Walks `text` one character at a time: `keep(from, length)` for what is
// shown as it is, `control()` for each control character.
template <class Keep, class Control>
void walk_characters(std::string_view text, Keep keep, Control control) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) {
      control();
      ++i;
    } else if (b < 0x80) {
      keep(i, 1);
      ++i;
    } else if (const size_t n = utf8_length(text.substr(i)); n > 0) {
      // U+0080-U+009F are C2 80 to C2 9F.
      if (b == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
        control();
      } else {
        keep(i, n);
      }
      i += n;
    } else {
      // A byte outside any UTF-8 character: 0x80-0x9F are C1 controls in
      // an 8-bit terminal (0x9B starts an escape sequence).
      if (b <= 0x9F) {
        control();
      } else {
        keep(i, 1);
      }
      ++i;
    }
  }
}

// The starts of a name that each client reads as something else than a
// record's name.
struct ClientNameRule {
  NameClient client;
  std::string_view prefix;
};

constexpr ClientNameRule kClientNameRules[] = {
    {NameClient::kSam, "@"},           // a record line read as a header line
    {NameClient::kSam, "*"},           // "no reference" / "no name"; may not start a reference name
    {NameClient::kSam, "="},           // "same reference"; may not start a reference name
    {NameClient::kBed, "#"},           // a comment line
    {NameClient::kBed, "track"},       // a track line (bedtools drops any line that starts so)
    {NameClient::kBed, "browser"},     // a browser line (likewise)
    {NameClient::kBlastTable, "#"},    // a comment line
};

bool needs_escape(std::string_view name, NameClient client) {
  if (name.empty() || client == NameClient::kPlain) return false;
  if (name[0] == '%') return true;  // the escape itself: encoded so that it can be undone
  for (const ClientNameRule& r : kClientNameRules) {
    if (r.client == client && name.substr(0, r.prefix.size()) == r.prefix) return true;
  }
  return false;
}

}  // namespace

std::string without_controls(std::string_view text, char replacement) {
  std::string out;
  out.reserve(text.size());
  walk_characters(
      text, [&](size_t from, size_t n) { out.append(text.substr(from, n)); }, [&] { out += replacement; });
  return out;
}

std::string client_name(std::string_view name, NameClient client) {
  if (!needs_escape(name, client)) return std::string(name);
  static const char kHex[] = "0123456789ABCDEF";
  const auto first = static_cast<unsigned char>(name[0]);
  std::string out = "%";
  out += kHex[first >> 4];
  out += kHex[first & 15];
  out.append(name.substr(1));
  return out;
}

void escape_for_client(std::vector<std::string>& names, NameClient client) {
  for (std::string& name : names) {
    if (needs_escape(name, client)) name = client_name(name, client);
  }
}

ClientNames::ClientNames(const std::vector<std::string>& names, NameClient client) : names_(&names) {
  for (size_t k = 0; k < names.size(); ++k) {
    if (needs_escape(names[k], client)) changed_.emplace(k, client_name(names[k], client));
  }
}

}  // namespace vorn
