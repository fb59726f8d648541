/*
 * Checks quoted includes against a table that says which folder may use which. readLayerTable
 * parses the table line by line and collects its faults in the table itself; checkLayers then
 * walks the tree, assigns each source to the longest listed folder it lies in, and compares the
 * includes that lead to another folder with that folder's list. Both steps report through lists of
 * messages, so one run shows many faults. A caller should look at the table's faults first,
 * because checkLayers does not.
 */
#include "tests/layers/LayerCheck.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace leafrun::testing {

namespace fs = std::filesystem;

namespace {

// Folders of the tree that are not part of the program.
const std::set<std::string> kNotProgram = {".git",    ".ci",   "build", "cmake",
                                           "scripts", "tests", "bench"};

// The comparison is exact and includes the dot, so other endings such as .hpp are passed over.
bool isSource(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".cpp" || ext == ".c";
}

// The slash after the name is required, so "imaging2/a.h" does not lie in "imaging". The size test
// comes first and keeps the index in range; a folder does not lie in itself.
bool startsWithFolder(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// The longest listed folder that `path` lies in, or "" when none does.
std::string folderOf(const std::string& path, const LayerTable& table) {
    // The longest match wins whatever the order of the table: "imaging/qt/Q.h" belongs to
    // "imaging/qt" even though "imaging" fits too.
    std::string best;
    for (const std::string& folder : table.folders)
        if (startsWithFolder(path, folder) && folder.size() > best.size())
            best = folder;
    return best;
}

std::string firstComponent(const std::string& path) {
    const auto slash = path.find('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

// A bad line is noted and reading goes on, so only an unreadable table ends early.
LayerTable readLayerTable(const fs::path& tableFile) {
    LayerTable table;
    std::ifstream in(tableFile);
    if (!in) {
        table.faults.push_back(tableFile.string() + ": cannot be read");
        return table;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string where = "layers.txt:" + std::to_string(number) + ": ";
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        // The carriage return counts as blank, so empty lines with Windows endings are skipped
        // too.
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            table.faults.push_back(where + "no colon after the folder");
            continue;
        }
        std::istringstream head(line.substr(0, colon));
        std::string folder;
        head >> folder;
        // The first listing of a folder stands; a repeated one is reported and dropped.
        if (folder.empty() || table.allowed.count(folder)) {
            table.faults.push_back(where + "missing or repeated folder '" + folder + "'");
            continue;
        }
        std::vector<std::string> entries;
        std::istringstream rest(line.substr(colon + 1));
        for (std::string entry; rest >> entry;) {
            // An entry must lie on a floor listed before this folder.
            const bool listed =
                std::find(table.folders.begin(), table.folders.end(), entry) != table.folders.end();
            // An entry may also be a path inside a folder listed above, as "writers/IOParams.h" is
            // once "writers" is listed. Whether it exists is not checked.
            const bool header = !listed && !folderOf(entry, table).empty();
            if (!listed && !header)
                table.faults.push_back(where + folder + " may include '" + entry +
                                       "', which is not listed above it");
            entries.push_back(entry);
        }
        // Added only after its entries were checked, so a folder that names itself is reported
        // like one that names a later folder.
        table.folders.push_back(folder);
        table.allowed.emplace(folder, std::move(entries));
    }
    return table;
}

std::vector<std::string> checkLayers(const fs::path& root, const LayerTable& table) {
    std::vector<std::string> faults;
    std::set<std::string> tops;
    // firstComponent gives "" without a slash; the added one makes "imaging" yield "imaging".
    for (const std::string& folder : table.folders)
        tops.insert(firstComponent(folder + "/"));

    // Every folder of the tree with sources must be covered by the table.
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        // The generic form has forward slashes on every platform, as the table has.
        const std::string rel = fs::relative(it->path(), root).generic_string();
        if (it->is_directory()) {
            // Both tests look at the path from the root, so they prune top folders only, including
            // names like "build-debug"; "imaging/tests" would still be walked.
            if (kNotProgram.count(rel) || rel.starts_with("build"))
                it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !isSource(it->path()))
            continue;
        // Sources directly in the root belong to no folder and are not checked.
        if (rel.find('/') == std::string::npos)
            continue;
        if (folderOf(rel, table).empty())
            faults.push_back(rel + ": lies in no folder of the table");
        else
            files.push_back(it->path());
    }
    // Directory order is unspecified; sorting gives the include faults a steady order.
    std::sort(files.begin(), files.end());

    // Spaces around the # are allowed, and only quoted names match, so includes in angle brackets
    // are ignored.
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    for (const fs::path& file : files) {
        const std::string rel = fs::relative(file, root).generic_string();
        const std::string own = folderOf(rel, table);
        // The lookup finds its key because files holds only paths with a listed folder, and
        // readLayerTable fills folders and allowed together.
        const std::vector<std::string>& allowed = table.allowed.at(own);
        std::ifstream in(file);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            std::smatch m;
            if (!std::regex_search(line, m, include))
                continue;
            const std::string target = m[1].str();
            // Generated and local names ("ui_uMain.h", "x.moc") are no crossing.
            if (!tops.count(firstComponent(target)) && firstComponent(target) != "tests")
                continue;
            const std::string to = folderOf(target, table);
            if (to == own)
                continue;
            // An entry opens exactly one folder or one header. With "imaging" allowed,
            // "imaging/qt/Q.h" is still refused, because its folder is "imaging/qt". An empty
            // folder, as for "tests/common/X.h", is refused outright.
            const bool ok = !to.empty() && std::any_of(allowed.begin(), allowed.end(),
                                                       [&](const std::string& entry) {
                                                           return entry == to || entry == target;
                                                       });
            if (!ok)
                faults.push_back(rel + ":" + std::to_string(number) + ": includes " + target +
                                 " (" + own + " may not include " +
                                 (to.empty() ? std::string("it") : to) + ")");
        }
    }
    return faults;
}

} // namespace leafrun::testing
