#pragma once
// Reads the table of floors (cmake/layers.txt) and checks the quoted
// includes of every source file of the program against it.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace leafrun::testing {

struct LayerTable {
    // Folders in the order listed (lowest floor first), each with what its
    // files may include besides their own folder: folders or single headers.
    std::vector<std::string> folders;
    std::map<std::string, std::vector<std::string>> allowed;
    // Faults of the table itself (syntax, an entry naming a folder listed
    // later or not at all), as "layers.txt:<line>: <what>".
    std::vector<std::string> faults;
};

LayerTable readLayerTable(const std::filesystem::path& tableFile);

// Every forbidden include under `root`, as "<file>:<line>: includes <path>
// (<why>)", file names relative to `root`. Also reports source folders that
// no table entry covers. Empty when the tree keeps to the table.
std::vector<std::string> checkLayers(const std::filesystem::path& root, const LayerTable& table);

} // namespace leafrun::testing
