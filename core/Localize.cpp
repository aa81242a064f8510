/*
 * Loads a tab-separated table into memory and looks texts up by key for the device's language.
 * Langs fixes both how many columns a row must have and which language each one holds, so the
 * array and the table must change together. Init has to run before the first lookup, since every
 * lookup in an empty table throws.
 */
#include "core/Localize.h"

#include "platform/log.h"
#include "platform/resources.h"

#include <algorithm>

namespace Tessera {
namespace {

// Keeps empty parts, so "a\t\tb" gives "a", "" and "b", and an empty text gives one empty part. An
// empty translation therefore still counts as a column.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

void Localize::Init() {
  // The rows themselves are the loaded flag: a load that stored none is tried again on the next
  // call.
  if (!Datas.empty()) return;
  auto text = engine::resources::LoadText("Langs");
  if (!text) {
    engine::log::Error("言語ファイルの読み込みに失敗しました。");
    return;
  }
  for (const auto& line : Split(*text, '\n')) {
    // A newline at the end of the table leaves one empty last part.
    if (line.empty()) continue;
    auto columns = Split(line, '\t');
    // This check is what lets the lookup index Text[column] without a bounds test.
    if (columns.size() != Langs.size()) {
      engine::log::Error("言語数が一致しません、言語設定の過不足を確認してください。 : " + line);
      return;
    }
    Datas.push_back(Language{std::move(columns)});
  }
}

size_t Localize::CurrentColumn() {
  auto language = engine::Device::the().Language();
  // A device that names Chinese without a script reads the simplified column,
  // as its language code (zh-CN) says.
  if (language == engine::SystemLanguage::Chinese) language = engine::SystemLanguage::ChineseSimplified;
  auto found = std::find(Langs.begin(), Langs.end(), language);
  // Korean gives 4; a language not in Langs gives 0, the key's own text.
  return found == Langs.end() ? 0 : size_t(found - Langs.begin());
}

std::string Localize::_(std::string_view key) {
  size_t column = CurrentColumn();
  // The scan goes in file order, so the first of two rows with the same key wins.
  for (const auto& row : Datas)
    if (row.Text[0] == key) return row.Text[column];
  throw MissingTranslation("指定された翻訳がありません key = \"" + std::string(key) + "\"");
}

std::string Localize::GetCurrentCode() {
  switch (engine::Device::the().Language()) {
    case engine::SystemLanguage::Japanese: return "ja";
    case engine::SystemLanguage::English: return "en";
    case engine::SystemLanguage::Chinese:
    case engine::SystemLanguage::ChineseSimplified: return "zh-CN";
    case engine::SystemLanguage::ChineseTraditional: return "zh-TW";
    case engine::SystemLanguage::Korean: return "kr";
    case engine::SystemLanguage::Indonesian: return "in";
    case engine::SystemLanguage::Portuguese: return "pt";
    case engine::SystemLanguage::German: return "de";
    default: return "en";
  }
}

}  // namespace Tessera
