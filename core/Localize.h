#pragma once
// Translations of the app's user-visible strings. The key of every string is
// its Japanese text (a few keys are short English words); the table "Langs"
// has one tab-separated column per language, column 0 being the key.

#include "platform/device.h"

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Tessera {

// One row of the table: one text per column; Text[0] is the key.
struct Language {
  std::vector<std::string> Text;
};

// Raised by a lookup of a key the table does not hold.
class MissingTranslation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Localize {
 public:
  // The language of each column, in column order.
  static constexpr std::array<engine::SystemLanguage, 8> Langs = {
      engine::SystemLanguage::Japanese,          engine::SystemLanguage::English,
      engine::SystemLanguage::ChineseSimplified, engine::SystemLanguage::ChineseTraditional,
      engine::SystemLanguage::Korean,            engine::SystemLanguage::Indonesian,
      engine::SystemLanguage::Portuguese,        engine::SystemLanguage::German,
  };

  // The loaded rows, in file order.
  static inline std::vector<Language> Datas;

  // Loads the table once; a second call does nothing. A missing table or a
  // row without exactly one column per language is logged: the rows before
  // it are kept and loading goes on no further.
  static void Init();
  // The translation of `key` for the device's current language (read at each
  // call); throws MissingTranslation when no row has the key.
  static std::string _(std::string_view key);
  // "ja", "en", "zh-CN", "zh-TW", "kr", "in", "pt", "de"; "en" for any other language.
  static std::string GetCurrentCode();

 private:
  static size_t CurrentColumn();
};

}  // namespace Tessera
