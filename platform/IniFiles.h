// INI files (sections, keys, values; names without regard to case), and text lists.
#pragma once
#include <string>
#include <utility>
#include <vector>

// Section and key names without regard to case; the first of two equal keys wins; a value runs
// to the end of its line; Booleans "1"/"0"; an unreadable number reads as the default.
// Every write goes to disk at once, whole, through a temporary file and a rename; a change made
// to the file by someone else is read again. UTF-8 without byte-order mark, CR LF line ends.
// Blanks around names and values are ignored; a line break in a
// written value becomes a blank so that it cannot break the file's structure.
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
  // Every key = value line of the section in file order, a repeated key each time it appears (a
  // reader of a long section needs them in one pass; the first of equal keys is the one that counts).
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(const std::string& section) const;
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
  // raw: the line as read, written back unchanged until the entry is changed.
  struct Entry { std::string key, value; bool isComment = false; std::string raw; };
  struct Section { std::string name; std::vector<Entry> entries; };
  // What the file on disk looked like when it was last read or written.
  struct DiskState {
    bool exists = false;
    unsigned long long device = 0, inode = 0, size = 0;
    long long mtimeSec = 0, mtimeNsec = 0;
    bool operator==(const DiskState&) const = default;
  };
  void Load() const;
  void Refresh() const;  // reloads when the file changed on disk and nothing is pending
  DiskState ReadDiskState() const;
  bool Changed();        // after an edit: writes now, or later when batched
  bool Flush();
  Section* FindSection(const std::string& name);
  const Section* FindSection(const std::string& name) const;
  std::string fileName_;
  // sections_[0] holds the lines before the first section header.
  mutable std::vector<Section> sections_;
  mutable DiskState disk_;
  mutable bool loaded_ = false;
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
