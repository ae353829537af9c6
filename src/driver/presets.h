// Named groups of options (--preset NAME) for the common jobs: each one is a
// fixed list of existing options, applied as if typed at the place of the
// --preset option, so options after it still override what it sets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct OptionPreset {
  const char* name;
  const char* purpose;                // one line for the usage text
  std::vector<const char*> options;   // the arguments it stands for, in order
};

// Every preset, in the order the usage text and the error list them.
const std::vector<OptionPreset>& option_presets();

// The preset called `name`, or nullptr.
const OptionPreset* find_option_preset(std::string_view name);

// "name1, name2, ..." for messages.
std::string option_preset_names();

// "-x v -y w ..." of a preset, for the usage text.
std::string option_preset_expansion(const OptionPreset& preset);

}  // namespace vorn
