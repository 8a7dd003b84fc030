// Walks the #include lines of the given source folders and fails when modules include each other in
// a circle. A module is a folder's header and sources of one name: Engine.h, Engine.cpp and
// Engine_Assembly.cpp are module engines/Engine. Circles that are known and not yet broken are listed
// in a file, one per line (its modules separated by blanks); a listed circle that is gone fails too,
// so the list only shrinks.
// Usage: IncludeCycles <source root> <known cycles file> <folder>...
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using TModules = std::set<std::string>;

// "engines/Engine_Assembly.cpp" -> "engines/Engine".
std::string ModuleOf(const std::string& folder, const std::string& fileName) {
  std::string stem = fs::path(fileName).stem().string();
  const size_t cut = stem.find('_');
  if (cut != std::string::npos && cut > 0) stem.resize(cut);
  return folder + "/" + stem;
}

// The quoted include of one line ("foundation/Geometry.h"), or "" for any other line.
std::string QuotedInclude(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return "";
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
  const size_t open = line.find('"', i + 7);
  if (open == std::string::npos) return "";
  const size_t close = line.find('"', open + 1);
  return close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

std::string Joined(const TModules& modules) {
  std::string text;
  for (const std::string& m : modules) text += (text.empty() ? "" : " ") + m;
  return text;
}

struct Edge {
  std::string to;
  std::string file;  // the file whose include makes the edge
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: IncludeCycles <source root> <known cycles file> <folder>...\n";
    return 2;
  }
  const fs::path root = argv[1];
  const std::set<std::string> folders(argv + 3, argv + argc);

  std::set<TModules> known;
  std::ifstream knownFile(argv[2]);
  if (!knownFile) {
    std::cerr << "cannot read " << argv[2] << "\n";
    return 2;
  }
  for (std::string line; std::getline(knownFile, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    TModules cycle;
    for (std::string m; words >> m;) cycle.insert(m);
    if (!cycle.empty()) known.insert(cycle);
  }

  std::map<std::string, std::vector<Edge>> graph;
  size_t files = 0;
  for (const std::string& folder : folders) {
    if (!fs::is_directory(root / folder)) {
      std::cerr << "no folder " << (root / folder).string() << "\n";
      return 2;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      ++files;
      const std::string name = entry.path().filename().string();
      const std::string from = ModuleOf(folder, name);
      graph[from];
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) {
        const std::string included = QuotedInclude(line);
        const size_t slash = included.find('/');
        if (slash == std::string::npos || !folders.count(included.substr(0, slash))) continue;
        const std::string to = ModuleOf(included.substr(0, slash), included.substr(slash + 1));
        if (to != from) graph[from].push_back({to, folder + "/" + name});
      }
    }
  }
  if (files == 0) {
    std::cerr << "no sources found under " << root.string() << "\n";
    return 2;
  }

  // Tarjan's strongly connected components: every component of two or more modules is a cycle.
  std::map<std::string, int> index, low;
  std::set<std::string> onStack;
  std::vector<std::string> stack;
  std::vector<TModules> cycles;
  int counter = 0;
  std::function<void(const std::string&)> visit = [&](const std::string& v) {
    index[v] = low[v] = counter++;
    stack.push_back(v);
    onStack.insert(v);
    for (const Edge& e : graph[v]) {
      if (!index.count(e.to)) {
        visit(e.to);
        low[v] = std::min(low[v], low[e.to]);
      } else if (onStack.count(e.to)) {
        low[v] = std::min(low[v], index[e.to]);
      }
    }
    if (low[v] != index[v]) return;
    TModules component;
    std::string w;
    do {
      w = stack.back();
      stack.pop_back();
      onStack.erase(w);
      component.insert(w);
    } while (w != v);
    if (component.size() > 1) cycles.push_back(component);
  };
  std::vector<std::string> modules;
  for (const auto& [module, edges] : graph) modules.push_back(module);
  for (const std::string& module : modules)
    if (!index.count(module)) visit(module);

  int failures = 0;
  for (const TModules& members : cycles) {
    if (known.erase(members)) {
      std::cout << "known cycle: " << Joined(members) << "\n";
      continue;
    }
    ++failures;
    std::cout << "Include cycle between " << Joined(members) << ":\n";
    std::set<std::string> shown;
    for (const std::string& m : members)
      for (const Edge& e : graph[m])
        if (members.count(e.to) && shown.insert(e.file + " -> " + e.to).second)
          std::cout << "  " << e.file << " includes " << e.to << "\n";
  }
  for (const TModules& gone : known) {
    ++failures;
    std::cout << "Listed as known but not found (take it off the list): " << Joined(gone) << "\n";
  }
  std::cout << modules.size() << " modules, " << cycles.size() << " include cycles\n";
  return failures == 0 ? 0 : 1;
}
