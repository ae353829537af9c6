// The preset table. Every preset was chosen by measurement with the
// simulated-homolog benchmark and the two-genome benchmark under bench/
// (see bench/README.md, "Sensitivity and the presets", for the figures, and
// doc/tuning.md for how they were chosen); changing one changes
// what users get for the same command line, so re-measure before editing.
#include "driver/presets.h"

namespace vorn {

const std::vector<OptionPreset>& option_presets() {
  static const std::vector<OptionPreset> presets = {
      {"fast", "close genomes (above ~90% identity)", {"-p", "###-#-##-#-####"}},
      {"sensitive", "divergent homologs (25-45% divergence)", {"-m", "40", "-X", "80", "-E", "0.1"}},
      {"very-sensitive", "most divergent homologs (35-45% divergence), twice the time of sensitive",
       {"-p", "###-#@-##@##,###--#-#--#-###,##-#-#----##-###", "-m", "40", "-X", "80", "-E", "0.1"}},
      {"map", "reads, contigs or genes against a large genome (up to ~15% divergence)",
       {"-p", "###-#-#-###-###", "-F", "0.75", "--batch-memory", "1G", "--minimizers", "3", "-m", "30", "-X", "50"}},
  };
  return presets;
}

const OptionPreset* find_option_preset(std::string_view name) {
  for (const OptionPreset& p : option_presets()) {
    if (name == p.name) return &p;
  }
  return nullptr;
}

std::string option_preset_names() {
  std::string names;
  for (const OptionPreset& p : option_presets()) {
    if (!names.empty()) names += ", ";
    names += p.name;
  }
  return names;
}

std::string option_preset_expansion(const OptionPreset& preset) {
  std::string text;
  for (const char* arg : preset.options) {
    if (!text.empty()) text += ' ';
    text += arg;
  }
  return text;
}

}  // namespace vorn
