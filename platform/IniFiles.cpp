/*
 * Keeps an INI file in memory as sections of entries, each entry holding its raw line so that
 * untouched keys, comments and blank lines are written back as read. Every read and write first
 * calls Refresh, which reloads when the file's stat identity (device, inode, size, modification
 * time) differs from the one recorded at the last load or write, unless batched changes are
 * pending. Every edit ends in Changed, which writes the whole file through WriteFileAtomic at
 * once, or leaves that to the outermost EndUpdate inside BeginUpdate/EndUpdate. A failed write
 * marks the data unloaded, so the next call rereads the disk. TStringList reads and writes plain
 * line lists with the same byte-order-mark skipping and CR LF endings.
 */
#include "platform/IniFiles.h"

#include <sys/stat.h>

#include <limits>

#include "platform/SysUtils.h"

namespace {

const char kBom[] = "\xEF\xBB\xBF";

void SkipBom(std::string& content) {
  // Content shorter than three bytes compares unequal and is left as is.
  if (content.compare(0, 3, kBom) == 0) content.erase(0, 3);
}

// Lines split at LF with one trailing CR removed; no empty line after a final line break.
std::vector<std::string> SplitIniLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t end = content.find('\n', pos);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // For "a=1\r\nb" this yields "a=1" and "b"; after a final LF, pos passes the end, so no empty
    // line is added.
    pos = end + 1;
  }
  return lines;
}

// A value is one line of the file: a line break inside it would start new keys or sections.
std::string OneLine(const std::string& value) {
  std::string r = value;
  // CR LF is replaced first so that it becomes one blank, not two: "a\r\nb" gives "a b".
  r = StringReplaceAll(r, "\r\n", " ");
  for (char& c : r)
    if (c == '\r' || c == '\n') c = ' ';
  return r;
}

bool LooksHex(const std::string& s) {
  const std::string t = LowerCase(Trim(s));
  // Lowercasing makes "0X" count too; a '$' or "0x" anywhere in the text is enough.
  return t.find('$') != std::string::npos || t.find("0x") != std::string::npos;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

TIniFile::DiskState TIniFile::ReadDiskState() const {
  DiskState d;
  struct stat st{};
  // A missing file leaves exists false and all fields zero, so two checks of the same missing file
  // compare equal.
  if (::stat(fileName_.c_str(), &st) != 0) return d;
  d.exists = true;
  d.device = st.st_dev;
  d.inode = st.st_ino;
  d.size = (unsigned long long)st.st_size;
  // Nanoseconds let two same-sized writes within one second still differ.
  d.mtimeSec = st.st_mtim.tv_sec;
  d.mtimeNsec = st.st_mtim.tv_nsec;
  return d;
}

namespace {
std::string TrimLeftBlanks(const std::string& s) {
  size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  return s.substr(b);
}
}  // namespace

void TIniFile::Load() const {
  // The state is taken before the read: a change in between is seen on the next call.
  disk_ = ReadDiskState();
  loaded_ = true;
  // Index 0 collects lines before the first header; FindSection starts at 1, so no section name
  // ever matches it.
  sections_.assign(1, Section{});
  std::string content;
  // A missing or unreadable file leaves only that empty section, so every read returns its
  // default.
  if (!ReadFileText(fileName_, content)) return;
  SkipBom(content);
  for (std::string& line : SplitIniLines(content)) {
    const std::string t = Trim(line);
    if (!t.empty() && t[0] == '[') {
      size_t close = t.find(']');
      // A header without ']' takes the rest of the line: "[abc" names "abc". Text after ']' is
      // dropped, and repeated headers stay separate sections, of which FindSection finds the
      // first.
      if (close == std::string::npos) close = t.size();
      sections_.push_back(Section{Trim(t.substr(1, close - 1)), {}});
      continue;
    }
    Entry e;
    const size_t eq = line.find('=');
    // Blank lines, ';' lines and lines without '=' are kept only as raw text.
    if (t.empty() || t[0] == ';' || eq == std::string::npos) {
      e.isComment = true;
    } else {
      // The key ends at the first '=', so "a = b=c" gives key "a" and value "b=c".
      e.key = Trim(line.substr(0, eq));
      e.value = TrimLeftBlanks(line.substr(eq + 1));
    }
    e.raw = std::move(line);
    sections_.back().entries.push_back(std::move(e));
  }
}

void TIniFile::Refresh() const {
  // Reloading here would discard changes that EndUpdate has not yet written.
  if (dirty_) return;  // batched changes not yet written win over the disk
  if (!loaded_ || ReadDiskState() != disk_) Load();
}

TIniFile::Section* TIniFile::FindSection(const std::string& name) {
  for (size_t i = 1; i < sections_.size(); ++i)
    if (SameText(sections_[i].name, name)) return &sections_[i];
  return nullptr;
}

const TIniFile::Section* TIniFile::FindSection(const std::string& name) const {
  for (size_t i = 1; i < sections_.size(); ++i)
    if (SameText(sections_[i].name, name)) return &sections_[i];
  return nullptr;
}

bool TIniFile::Flush() {
  std::string text;
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    if (i > 0) text += "[" + s.name + "]\r\n";
    for (const Entry& e : s.entries) {
      // Edited and new entries have an empty raw, so they are written as key=value; all others are
      // written exactly as read.
      if (!e.raw.empty() || e.isComment) text += e.raw;
      else text += e.key + "=" + e.value;
      text += "\r\n";
    }
  }
  // Cleared before the write, so that after a failure the next Refresh is not blocked and reloads
  // the disk.
  dirty_ = false;
  const bool ok = WriteFileAtomic(fileName_, text);
  // Recording the state after our own write keeps Refresh from treating it as an outside change.
  if (ok) disk_ = ReadDiskState();
  else loaded_ = false;  // the disk stays the truth: the failed change is read away next time
  return ok;
}

bool TIniFile::Changed() {
  dirty_ = true;
  // Inside a batch the result of the write is reported by EndUpdate, not here.
  if (updateDepth_ > 0) return true;
  return Flush();
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  Refresh();
  if (const Section* s = FindSection(section))
    for (const Entry& e : s->entries)
      if (!e.isComment && SameText(e.key, key)) return e.value;
  return def;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  // A missing key gives empty text, which TryStrToInt rejects, so def is returned.
  const std::string text = ReadString(section, key, std::string());
  int64_t v;
  if (!TryStrToInt(text, v)) return def;
  if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) return int(v);
  // "$FFFFFFFF" is -1, as a 32-bit pattern written in hexadecimal.
  if (LooksHex(text) && v > 0 && v <= int64_t(0xFFFFFFFFu)) return int(int32_t(uint32_t(v)));
  return def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  // Any non-zero integer reads as true; text that is not a number gives def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
  return StrToFloatDef(ReadString(section, key, std::string()), def);
}

bool TIniFile::SectionExists(const std::string& section) const {
  Refresh();
  return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  Refresh();
  if (const Section* s = FindSection(section))
    for (const Entry& e : s->entries)
      if (!e.isComment && SameText(e.key, key)) return true;
  return false;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  Refresh();
  std::vector<std::string> keys;
  if (const Section* s = FindSection(section))
    for (const Entry& e : s->entries) {
      if (e.isComment) continue;
      bool seen = false;
      // Matching ignores case, and the first spelling of a key is the one kept.
      for (const auto& k : keys) seen = seen || SameText(k, e.key);
      if (!seen) keys.push_back(e.key);
    }
  return keys;
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionValues(const std::string& section) const {
  Refresh();
  std::vector<std::pair<std::string, std::string>> values;
  if (const Section* s = FindSection(section))
    for (const Entry& e : s->entries)
      if (!e.isComment) values.emplace_back(e.key, e.value);
  return values;
}

std::vector<std::string> TIniFile::ReadSections() const {
  Refresh();
  std::vector<std::string> names;
  for (size_t i = 1; i < sections_.size(); ++i) {
    bool seen = false;
    for (const auto& n : names) seen = seen || SameText(n, sections_[i].name);
    if (!seen) names.push_back(sections_[i].name);
  }
  return names;
}

bool TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  Refresh();
  // Read back as written: a value runs to the end of its line, so trailing blanks are kept;
  // blanks after the '=' are not part of it.
  const std::string v = TrimLeftBlanks(OneLine(value));
  Section* s = FindSection(section);
  if (!s) {
    sections_.push_back(Section{section, {}});
    s = &sections_.back();
  }
  for (Entry& e : s->entries)
    if (!e.isComment && SameText(e.key, key)) {
      // The write is skipped only when the value is unchanged and the file exists, so writing to a
      // missing file still creates it.
      if (e.value == v && loaded_ && disk_.exists) return true;
      e.value = v;
      // Clearing raw makes Flush write the new key=value in place of the old line.
      e.raw.clear();
      return Changed();
    }
  // A new key goes after the section's last key, ahead of the blank lines that close it.
  size_t pos = s->entries.size();
  for (size_t i = s->entries.size(); i > 0; --i)
    if (!s->entries[i - 1].isComment) {
      pos = i;
      break;
    }
  // With keys [a=1, ";c", ""] the new key goes at 1, right after a=1; with only [";c", "", ""] pos
  // backs off the blank lines to 1.
  if (pos == s->entries.size())
    while (pos > 0 && s->entries[pos - 1].isComment && Trim(s->entries[pos - 1].raw).empty()) --pos;
  Entry e;
  e.key = key;
  e.value = v;
  s->entries.insert(s->entries.begin() + long(pos), std::move(e));
  return Changed();
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  return WriteString(section, key, IntToStr(value));
}

bool TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
  return WriteString(section, key, FloatToStr(value));
}

bool TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  Refresh();
  if (Section* s = FindSection(section))
    for (size_t i = 0; i < s->entries.size(); ++i)
      if (!s->entries[i].isComment && SameText(s->entries[i].key, key)) {
        // Only the first match is removed; a later duplicate key then becomes the one that reads
        // see.
        s->entries.erase(s->entries.begin() + long(i));
        return Changed();
      }
  // Nothing to delete counts as success, and no write is made.
  return true;
}

bool TIniFile::EraseSection(const std::string& section) {
  Refresh();
  bool erased = false;
  // Walking backwards keeps erasure from skipping entries; every section with that name goes, and
  // index 0 is never touched.
  for (size_t i = sections_.size(); i > 1; --i)
    if (SameText(sections_[i - 1].name, section)) {
      sections_.erase(sections_.begin() + long(i - 1));
      erased = true;
    }
  return erased ? Changed() : true;
}

void TIniFile::BeginUpdate() {
  // Only the outermost call refreshes, so the batch starts from the current disk content.
  if (updateDepth_ == 0) Refresh();
  ++updateDepth_;
}

bool TIniFile::EndUpdate() {
  // An unmatched EndUpdate is ignored.
  if (updateDepth_ == 0) return true;
  if (--updateDepth_ > 0 || !dirty_) return true;
  return Flush();
}

int TStringList::IndexOf(const std::string& s) const {
  for (size_t i = 0; i < Lines.size(); ++i)
    if (SameText(Lines[i], s)) return int(i);
  return -1;
}

bool TStringList::LoadFromFile(const std::string& fileName) {
  std::string content;
  if (!ReadFileText(fileName, content)) return false;
  SkipBom(content);
  SetText(content);
  return true;
}

bool TStringList::SaveToFile(const std::string& fileName) const { return WriteFileAtomic(fileName, Text()); }

// Every line, the last one included, ends with CR LF.
std::string TStringList::Text() const {
  std::string text;
  for (const auto& line : Lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void TStringList::SetText(const std::string& text) {
  // CR LF, LF and a lone CR each end a line, so files from any system read alike.
  Lines.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) {
      Lines.push_back(text.substr(pos));
      break;
    }
    Lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
    // "a\r\nb\rc\n" gives "a", "b", "c"; "a\n\nb" keeps the empty middle line.
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
}
