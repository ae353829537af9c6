// Sequence names made safe for whatever reads them. A name comes from a
// header line and may hold any byte but a line end; before it reaches a
// terminal or a client program it passes two rules:
//
//  - control characters are replaced, one replacement character each: C0
//    (0x00-0x1F), DEL (0x7F) and C1 (U+0080-U+009F as UTF-8, or a byte
//    0x80-0x9F that is not part of a UTF-8 character). Other bytes, UTF-8
//    letters among them, are kept.
//  - a name that a client would read as a header or comment line (SAM
//    '@', BED '#'/"track"/"browser", BLAST tables '#', and so on: see
//    kClientNameRules) is written with its first byte percent-encoded as
//    %XX (two upper-case hexadecimal digits). A leading '%' is encoded the
//    same way, so the rule can be undone: a name that starts with '%' has
//    one encoded byte, its first three characters; the rest is literal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorn {

// `text` with every control character replaced by `replacement`.
std::string without_controls(std::string_view text, char replacement);

// The programs a form is read by, for the leading-byte rule.
enum class NameClient {
  kPlain,       // no rule: the -d forms but 2 and 4, PAF, MAF
  kSam,         // SAM: samtools and htslib
  kBed,         // BED: bedtools, UCSC tools
  kBlastTable,  // BLAST tabular (outfmt 6 and 7 and the -d 2 table)
};

// `name` as `client` must be given it: unchanged, or with its first byte
// encoded as %XX when it starts as kClientNameRules says.
std::string client_name(std::string_view name, NameClient client);

// Replaces every name of `names` by its client_name.
void escape_for_client(std::vector<std::string>& names, NameClient client);

// The names of a list as `client` must get them, without a copy of the
// list: only the few names that change are kept apart. The list must
// outlive the view.
class ClientNames {
 public:
  ClientNames(const std::vector<std::string>& names, NameClient client);
  const std::string& operator[](size_t k) const {
    if (changed_.empty()) return (*names_)[k];
    const auto it = changed_.find(k);
    return it == changed_.end() ? (*names_)[k] : it->second;
  }

 private:
  const std::vector<std::string>* names_;
  std::unordered_map<size_t, std::string> changed_;
};

// The longest query name (QNAME) a SAM record may have.
constexpr size_t kSamMaxQueryName = 254;

}  // namespace vorn
