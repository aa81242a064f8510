#pragma once
// Loads a content folder into the store. The folder holds a manifest per item
// (YAML) beside its markdown and media files; see server/demo/README.md for
// the layout. An import makes the store's content equal to the folder: it
// either succeeds as a whole or leaves the store as it was.

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace Tessera::Server {

class Database;

class ImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ImportSummary {
  std::map<std::string, int> itemsPerSection;
  int files = 0;
};

// Copies the files into the object folder and records everything in one
// transaction. Throws ImportError naming the manifest and the field when the
// folder is not valid; nothing is changed in the store then.
ImportSummary ImportContent(Database& database, const std::filesystem::path& objectsRoot,
                            const std::filesystem::path& contentFolder);

}  // namespace Tessera::Server
