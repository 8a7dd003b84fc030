// Every module's state comes back to its start values through one reset: each global a header
// declares is named in its module's ResetState, each ResetState is called by its layer's reset, and
// each test fixture starts from the reset of its layer. Checked in the sources, so a global or a
// fixture added later without its reset fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = VANTRELL_SOURCE_DIR;
const std::vector<std::string> kLayers = {"foundation", "engines", "photo", "video_engine", "video"};
// The routines that reset a whole layer (and the program ones that call them).
const std::vector<std::string> kLayerResets = {"foundation/FoundationState.cpp", "foundation/ToolWindowState.cpp",
                                               "engines/EnginesState.cpp",       "photo/ProgramState.cpp",
                                               "video_engine/VideoEngineState.cpp", "video/ProgramState.cpp"};

std::string WithoutComments(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "//") == 0) {
      while (i < text.size() && text[i] != '\n') ++i;
      out += '\n';
    } else if (text.compare(i, 2, "/*") == 0) {
      const size_t end = text.find("*/", i + 2);
      i = end == std::string::npos ? text.size() : end + 1;
    } else if (text[i] == '"') {  // string literals may hold "//"
      out += text[i++];
      while (i < text.size() && text[i] != '"') {
        if (text[i] == '\\') out += text[i++];
        if (i < text.size()) out += text[i++];
      }
      if (i < text.size()) out += text[i];
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Read(const fs::path& file) { return WithoutComments(TestSupport::ReadRaw(file.string())); }

// The names of the variables a header declares extern (constants and C linkage left out).
std::vector<std::string> DeclaredGlobals(const std::string& header) {
  std::vector<std::string> names;
  static const std::regex kExtern(R"(\bextern\s+([^;]*);)");
  for (std::sregex_iterator it(header.begin(), header.end(), kExtern), end; it != end; ++it) {
    const std::string decl = (*it)[1].str();
    if (decl.rfind("const ", 0) == 0 || decl.rfind("\"C\"", 0) == 0) continue;
    // A declarator's name is the identifier before a ',', '[', '=' or the end, outside <> and ().
    int depth = 0;
    std::string word, last;
    auto take = [&] {
      if (!last.empty()) names.push_back(last);
      last.clear();
    };
    for (size_t i = 0; i <= decl.size(); ++i) {
      const char c = i < decl.size() ? decl[i] : ',';
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
        word += c;
        continue;
      }
      if (!word.empty()) {
        if (depth == 0) last = word;
        word.clear();
      }
      if (c == '<' || c == '(') ++depth;
      else if (c == '>' || c == ')') --depth;
      else if (depth == 0 && (c == ',' || c == '[' || c == '=')) take();
      if (c == '[' || c == '=') {  // skip to the next declarator
        while (i < decl.size() && decl[i] != ',') ++i;
      }
    }
  }
  return names;
}

// The bodies of every ResetState defined in the sources.
std::string ResetBodies(const std::string& source) {
  std::string bodies;
  static const std::regex kReset(R"(void\s+(\w+::)*ResetState\(\)\s*\{)");
  for (std::sregex_iterator it(source.begin(), source.end(), kReset), end; it != end; ++it) {
    size_t i = size_t(it->position() + it->length());
    int depth = 1;
    const size_t start = i;
    while (i < source.size() && depth > 0) {
      if (source[i] == '{') ++depth;
      else if (source[i] == '}') --depth;
      ++i;
    }
    bodies += source.substr(start, i - start) + "\n";
  }
  return bodies;
}

bool NamesWord(const std::string& text, const std::string& word) {
  return std::regex_search(text, std::regex("\\b" + word + "\\b"));
}

// The namespace that encloses the header's ResetState declaration ("" when it declares none).
std::string ResetNamespace(const std::string& header) {
  std::vector<std::string> open;
  static const std::regex kOpen(R"(^namespace (\w+) \{)");
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find('\n', pos);
    if (end == std::string::npos) end = header.size();
    const std::string line = header.substr(pos, end - pos);
    std::smatch m;
    if (std::regex_search(line, m, kOpen)) open.push_back(m[1].str());
    else if (line.rfind("}", 0) == 0 && !open.empty() && line.find("namespace") != std::string::npos) open.pop_back();
    if (line.find("void ResetState();") != std::string::npos) return open.empty() ? "?" : open.back();
    pos = end + 1;
  }
  return "";
}

struct TModule {
  std::string header;  // layer/Name.h
  std::vector<std::string> globals;
  std::string resets;  // the module's ResetState bodies
  std::string space;   // namespace of its ResetState
};

std::vector<TModule> Modules() {
  std::vector<TModule> modules;
  for (const std::string& layer : kLayers) {
    const fs::path folder = fs::path(kSource) / layer;
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() != ".h") continue;
      const std::string stem = entry.path().stem().string();
      TModule m;
      m.header = layer + "/" + entry.path().filename().string();
      const std::string header = Read(entry.path());
      m.globals = DeclaredGlobals(header);
      m.space = ResetNamespace(header);
      std::string source;
      for (const auto& other : fs::directory_iterator(folder)) {
        const std::string name = other.path().filename().string();
        if (name == stem + ".cpp" || (name.rfind(stem + "_", 0) == 0 && other.path().extension() == ".cpp"))
          source += Read(other.path());
      }
      m.resets = ResetBodies(source);
      if (!m.globals.empty()) modules.push_back(m);
    }
  }
  std::sort(modules.begin(), modules.end(), [](const TModule& a, const TModule& b) { return a.header < b.header; });
  return modules;
}

TEST(ModuleState, FindsTheStateOfTheModules) {
  // The check below means something only while it sees the modules' globals.
  const auto modules = Modules();
  EXPECT_GE(modules.size(), 35u);
  size_t globals = 0;
  for (const auto& m : modules) globals += m.globals.size();
  EXPECT_GE(globals, 250u);
  const auto geometry = std::find_if(modules.begin(), modules.end(),
                                     [](const TModule& m) { return m.header == "foundation/Geometry.h"; });
  ASSERT_NE(geometry, modules.end());
  EXPECT_NE(std::find(geometry->globals.begin(), geometry->globals.end(), "SelfTileRows"), geometry->globals.end());
}

TEST(ModuleState, EveryGlobalIsResetByItsModule) {
  for (const TModule& m : Modules()) {
    SCOPED_TRACE(m.header);
    ASSERT_FALSE(m.resets.empty()) << "declares state but its module has no ResetState";
    for (const std::string& name : m.globals) EXPECT_TRUE(NamesWord(m.resets, name)) << name << " is not reset";
  }
}

TEST(ModuleState, EveryModuleResetIsCalledByItsLayer) {
  std::string layerResets;
  for (const std::string& file : kLayerResets) layerResets += Read(fs::path(kSource) / file);
  for (const TModule& m : Modules()) {
    SCOPED_TRACE(m.header);
    ASSERT_FALSE(m.space.empty()) << "declares no ResetState";
    EXPECT_NE(layerResets.find(m.space + "::ResetState()"), std::string::npos);
  }
}

TEST(ModuleState, EveryFixtureStartsFromItsLayersReset) {
  // A fixture's SetUp opens with the reset of its binary's layer, or with its base fixture's SetUp.
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"foundation", "ResetFoundationState();"}, {"engines", "ResetEnginesState();"},
      {"photo", "MainProgram::ResetProgramState();"}, {"video_engine", "ResetVideoEngineState();"},
      {"video", "MainProgram::ResetProgramState();"}, {"support", "ResetFoundationState();"},
      // The window fixture shared by both programs resets through its program's binding.
      {"support", "Program::Reset();"}};
  static const std::regex kSetUp(R"(void SetUp\(\) override \{\s*([^;]*;))");
  size_t fixtures = 0;
  std::set<std::string> folders;
  for (const auto& entry : calls) folders.insert(entry.first);
  for (const std::string& folder : folders) {
    const fs::path dir = fs::path(kSource) / "tests" / folder;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string text = Read(entry.path());
      for (std::sregex_iterator it(text.begin(), text.end(), kSetUp), end; it != end; ++it) {
        ++fixtures;
        const std::string first = (*it)[1].str();
        const bool base = std::regex_match(first, std::regex(R"(\w+::SetUp\(\);)"));
        const bool reset = std::any_of(calls.begin(), calls.end(),
                                       [&](const auto& c) { return c.first == folder && c.second == first; });
        EXPECT_TRUE(reset || base) << entry.path().string() << ": SetUp opens with " << first;
      }
    }
  }
  EXPECT_GE(fixtures, 50u);
}

}  // namespace
