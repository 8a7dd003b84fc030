// INI files with the Windows platform's rules, and text lists.
#pragma once
#include <string>
#include <vector>

// Section and key names without regard to case; the first of two equal keys wins; a value runs
// to the end of its line; Booleans "1"/"0"; an unreadable number reads as the default.
// Every write goes to disk at once, whole, through a temporary file and a rename.
class TIniFile {
 public:
  explicit TIniFile(std::string fileName);
  const std::string& FileName() const { return fileName_; }

  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  double ReadFloat(const std::string& section, const std::string& key, double def) const;
  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  std::vector<std::string> ReadSection(const std::string& section) const;  // key names in file order
  std::vector<std::string> ReadSections() const;

  // Each returns false when the file could not be written.
  bool WriteString(const std::string& section, const std::string& key, const std::string& value);
  bool WriteInteger(const std::string& section, const std::string& key, int value);
  bool WriteBool(const std::string& section, const std::string& key, bool value);
  bool WriteFloat(const std::string& section, const std::string& key, double value);
  bool DeleteKey(const std::string& section, const std::string& key);
  bool EraseSection(const std::string& section);

  // Batch mode: while held, writes stay in memory; the last release writes the file once.
  void BeginUpdate();
  bool EndUpdate();

 private:
  struct Entry { std::string key, value; bool isComment = false; };
  struct Section { std::string name; std::vector<Entry> entries; };
  void Load();
  bool Flush();
  Section* FindSection(const std::string& name);
  const Section* FindSection(const std::string& name) const;
  std::string fileName_;
  std::vector<Section> sections_;
  int updateDepth_ = 0;
  bool dirty_ = false;
};

// A list of text lines; files are written with CR LF and no byte-order mark; LF is read too.
class TStringList {
 public:
  std::vector<std::string> Lines;
  int Count() const { return int(Lines.size()); }
  std::string& operator[](int i) { return Lines[size_t(i)]; }
  const std::string& operator[](int i) const { return Lines[size_t(i)]; }
  void Add(const std::string& s) { Lines.push_back(s); }
  void Clear() { Lines.clear(); }
  int IndexOf(const std::string& s) const;  // without regard to case, -1 when absent
  bool LoadFromFile(const std::string& fileName);
  bool SaveToFile(const std::string& fileName) const;  // whole, through a temporary file
  std::string Text() const;                             // lines joined with CR LF, one after the last
  void SetText(const std::string& text);
};
