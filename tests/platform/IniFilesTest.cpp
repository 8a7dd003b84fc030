/*
 * Tests TIniFile's reading rules, writing rules and disk behaviour, then TStringList's loading and
 * saving. The reading and writing rules are tables. Each case writes raw content (or no file) into
 * a fresh temporary home and opens a TIniFile on it. A read case runs its lambda and compares the
 * string it returns. A write case requires its lambda to return true and then compares every byte
 * of the file. The disk tests cover replacement through a rename, nested batches with
 * BeginUpdate/EndUpdate, failure on a missing folder, rereading after another writer, and listing
 * order.
 */
#include "platform/IniFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace {

using TestSupport::FolderEntries;
using TestSupport::WriteRaw;

// The result of ReadFileText is ignored, so the returned text is whatever ReadFileText left in the
// string.
std::string ReadRaw(const std::string& path) {
  std::string text;
  ReadFileText(path, text);
  return text;
}

// ---- Reading ----

struct ReadCase {
  const char* rule;
  // A null content means the case starts with no file at all.
  const char* content;  // nullptr: no file
  std::function<std::string(const TIniFile&)> read;
  const char* want;
};

// "<default>" never occurs as a value in the cases, so a want of "<default>" proves the key was
// not found.
std::string Str(const TIniFile& ini, const char* s, const char* k) { return ini.ReadString(s, k, "<default>"); }

// Worked examples from the table. "$1F" reads 31 and "0x10" reads 16. "$FFFFFFFF" reads -1 as a
// 32-bit pattern, while 99999999999 overflows and gives the default 7. The value in "  k  =  v w
// " keeps its trailing blanks. "2,5" is not a float because only the dot is a decimal separator.
const ReadCase kReadCases[] = {
    {"names without regard to case", "[Main]\r\nWidth=5\r\n", [](const TIniFile& i) { return Str(i, "MAIN", "width"); }, "5"},
    {"first of two equal keys wins", "[s]\r\nk=1\r\nK=2\r\n", [](const TIniFile& i) { return Str(i, "s", "k"); }, "1"},
    {"first of two equal sections wins", "[s]\r\na=1\r\n[S]\r\na=2\r\nb=3\r\n",
     [](const TIniFile& i) { return Str(i, "s", "a") + "," + Str(i, "s", "b"); }, "1,<default>"},
    {"value runs to the end of the line", "[s]\r\nk=a;b # c \"q\" = d\r\n", [](const TIniFile& i) { return Str(i, "s", "k"); },
     "a;b # c \"q\" = d"},
    {"blanks around names and before the value are ignored, the value runs to the line end", "[ s ]\r\n  k  =  v w  \r\n", [](const TIniFile& i) { return Str(i, "s", "k"); }, "v w  "},
    {"LF line ends are read", "[s]\nk=v\nj=w", [](const TIniFile& i) { return Str(i, "s", "k") + Str(i, "s", "j"); }, "vw"},
    {"a trailing CR is removed", "[s]\r\nk=v\r", [](const TIniFile& i) { return Str(i, "s", "k"); }, "v"},
    {"a byte-order mark is skipped", "\xEF\xBB\xBF[s]\r\nk=v\r\n", [](const TIniFile& i) { return Str(i, "s", "k"); }, "v"},
    {"an empty value is a value", "[s]\r\nk=\r\n", [](const TIniFile& i) { return Str(i, "s", "k").insert(0, 1, '[').append(1, ']'); }, "[]"},
    {"a missing key reads the default", "[s]\r\nk=v\r\n", [](const TIniFile& i) { return Str(i, "s", "x"); }, "<default>"},
    {"a key of another section is not found", "[a]\r\nk=v\r\n[b]\r\n", [](const TIniFile& i) { return Str(i, "b", "k"); }, "<default>"},
    {"lines before the first section belong to none", "k=v\r\n[s]\r\n", [](const TIniFile& i) { return Str(i, "", "k"); }, "<default>"},
    {"comment lines are not keys", "[s]\r\n;k=v\r\n", [](const TIniFile& i) { return Str(i, "s", ";k"); }, "<default>"},
    {"a missing file reads as empty", nullptr, [](const TIniFile& i) { return Str(i, "s", "k"); }, "<default>"},
    {"Boolean 0 is false", "[s]\r\nb=0\r\n", [](const TIniFile& i) { return IntToStr(i.ReadBool("s", "b", true)); }, "0"},
    {"Boolean 1 is true", "[s]\r\nb=1\r\n", [](const TIniFile& i) { return IntToStr(i.ReadBool("s", "b", false)); }, "1"},
    {"Boolean: any other integer is true", "[s]\r\nb=-5\r\n", [](const TIniFile& i) { return IntToStr(i.ReadBool("s", "b", false)); }, "1"},
    {"Boolean: unreadable reads the default", "[s]\r\nb=yes\r\n",
     [](const TIniFile& i) { return IntToStr(i.ReadBool("s", "b", true)) + IntToStr(i.ReadBool("s", "b", false)); }, "10"},
    {"integer", "[s]\r\nn=-12\r\n", [](const TIniFile& i) { return IntToStr(i.ReadInteger("s", "n", 7)); }, "-12"},
    {"integer in hexadecimal", "[s]\r\nn=$1F\r\nm=0x10\r\n",
     [](const TIniFile& i) { return IntToStr(i.ReadInteger("s", "n", 7)) + "," + IntToStr(i.ReadInteger("s", "m", 7)); }, "31,16"},
    {"a 32-bit pattern in hexadecimal", "[s]\r\nc=$FFFFFFFF\r\n", [](const TIniFile& i) { return IntToStr(i.ReadInteger("s", "c", 7)); }, "-1"},
    {"unreadable integer reads the default", "[s]\r\nn=12abc\r\ne=\r\nf=1.5\r\n",
     [](const TIniFile& i) {
       // Each of the three unreadable values ("12abc", empty, "1.5") yields the default 7, so the
       // joined result is "777".
       return IntToStr(i.ReadInteger("s", "n", 7)) + IntToStr(i.ReadInteger("s", "e", 7)) + IntToStr(i.ReadInteger("s", "f", 7));
     }, "777"},
    {"integer beyond 32 bits reads the default", "[s]\r\nn=99999999999\r\n",
     [](const TIniFile& i) { return IntToStr(i.ReadInteger("s", "n", 7)); }, "7"},
    {"float with a dot", "[s]\r\nf=2.5\r\n", [](const TIniFile& i) { return FloatToStr(i.ReadFloat("s", "f", 9)); }, "2.5"},
    {"unreadable float reads the default", "[s]\r\nf=2,5\r\n", [](const TIniFile& i) { return FloatToStr(i.ReadFloat("s", "f", 9)); }, "9"},
};

// Prints a case by its rule text in gtest output.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.rule; }

class IniRead : public ::testing::TestWithParam<ReadCase> {};

// The const TIniFile shows that every read method needs only const access.
TEST_P(IniRead, Rule) {
  TestSupport::TempHome home;
  const std::string file = home / "t.ini";
  if (GetParam().content) WriteRaw(file, GetParam().content);
  const TIniFile ini(file);
  EXPECT_EQ(GetParam().read(ini), GetParam().want) << GetParam().rule;
}

INSTANTIATE_TEST_SUITE_P(Rules, IniRead, ::testing::ValuesIn(kReadCases), TestSupport::NameBy<&ReadCase::rule>());

// ---- Writing ----

struct WriteCase {
  const char* rule;
  // A null content means no file exists before the write.
  const char* content;  // nullptr: no file
  std::function<bool(TIniFile&)> write;
  // The exact bytes expected on disk after the write, including CR LF line ends and no byte-order
  // mark.
  const char* file;     // the whole file afterwards
};

// New keys land after the section's last key, ahead of any blank line before the next section.
// Names match without regard to case ("S","K" finds "k"). Line breaks inside a value are each
// replaced by one blank: "a\r\nb\rc\nd" becomes "a b c d".
const WriteCase kWriteCases[] = {
    {"writing creates the file, CR LF, no BOM", nullptr, [](TIniFile& i) { return i.WriteString("s", "k", "v"); }, "[s]\r\nk=v\r\n"},
    {"Booleans are written 1 and 0", nullptr,
     [](TIniFile& i) { return i.WriteBool("s", "a", true) && i.WriteBool("s", "b", false); }, "[s]\r\na=1\r\nb=0\r\n"},
    {"numbers", nullptr,
     [](TIniFile& i) { return i.WriteInteger("s", "n", -42) && i.WriteFloat("s", "f", 1.5); }, "[s]\r\nn=-42\r\nf=1.5\r\n"},
    {"a write addresses the first of two equal keys", "[s]\r\nk=1\r\nk=2\r\n",
     [](TIniFile& i) { return i.WriteString("S", "K", "9"); }, "[s]\r\nk=9\r\nk=2\r\n"},
    {"a new key follows the section's last key", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n",
     [](TIniFile& i) { return i.WriteString("a", "z", "3"); }, "[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n"},
    {"a new section goes at the end", "[a]\r\nx=1\r\n", [](TIniFile& i) { return i.WriteString("b", "y", "2"); },
     "[a]\r\nx=1\r\n[b]\r\ny=2\r\n"},
    {"untouched lines stay as they were, line ends become CR LF", "; note\n[s]\nk = v ; kept\n",
     [](TIniFile& i) { return i.WriteString("s", "n", "1"); }, "; note\r\n[s]\r\nk = v ; kept\r\nn=1\r\n"},
    {"a byte-order mark is not written back", "\xEF\xBB\xBF[s]\r\nk=1\r\n", [](TIniFile& i) { return i.WriteString("s", "k", "2"); },
     "[s]\r\nk=2\r\n"},
    {"a line break in a value becomes a blank", nullptr, [](TIniFile& i) { return i.WriteString("s", "k", "a\r\nb\rc\nd"); },
     "[s]\r\nk=a b c d\r\n"},
    {"delete key removes the first", "[s]\r\nk=1\r\nk=2\r\nj=3\r\n", [](TIniFile& i) { return i.DeleteKey("s", "K"); },
     "[s]\r\nk=2\r\nj=3\r\n"},
    {"erase section removes it whole", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n", [](TIniFile& i) { return i.EraseSection("A"); },
     "[b]\r\ny=2\r\n"},
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.rule; }

class IniWrite : public ::testing::TestWithParam<WriteCase> {};

// ASSERT stops the case when the write reports failure, so the byte comparison runs only after a
// successful write.
TEST_P(IniWrite, Rule) {
  TestSupport::TempHome home;
  const std::string file = home / "t.ini";
  if (GetParam().content) WriteRaw(file, GetParam().content);
  TIniFile ini(file);
  ASSERT_TRUE(GetParam().write(ini)) << GetParam().rule;
  EXPECT_EQ(ReadRaw(file), GetParam().file) << GetParam().rule;
}

INSTANTIATE_TEST_SUITE_P(Rules, IniWrite, ::testing::ValuesIn(kWriteCases), TestSupport::NameBy<&WriteCase::rule>());

// ---- Disk behaviour ----

TEST(IniFile, EveryWriteReachesTheDiskWholeThroughARename) {
  TestSupport::TempHome home;
  const std::string dir = home / "cfg";
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/settings.ini";
  TIniFile ini(file);
  ASSERT_TRUE(ini.WriteString("Main", "Language", "English.lan"));
  // The inode is recorded after the first write. A different inode after the second write shows
  // the file was replaced by a new one rather than rewritten in place.
  struct stat first{};
  ::stat(file.c_str(), &first);
  EXPECT_EQ(TIniFile(file).ReadString("main", "language", ""), "English.lan");  // a fresh reader sees it at once

  ASSERT_TRUE(ini.WriteInteger("Main", "Width", 1200));
  struct stat second{};
  ::stat(file.c_str(), &second);
  EXPECT_NE(first.st_ino, second.st_ino);
  EXPECT_EQ(ReadRaw(file), "[Main]\r\nLanguage=English.lan\r\nWidth=1200\r\n");
  // Only settings.ini remains, so no temporary file is left beside it after the rename.
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"settings.ini"}));
}

TEST(IniFile, BatchedWritesGoToDiskOnceAtTheEnd) {
  TestSupport::TempHome home;
  const std::string file = home / "batch.ini";
  TIniFile ini(file);
  // Two nested BeginUpdate calls: writes stay in memory until the outer EndUpdate. The inner
  // EndUpdate returns true without touching the disk.
  ini.BeginUpdate();
  ini.BeginUpdate();
  for (int k = 1; k <= 50; ++k) ASSERT_TRUE(ini.WriteInteger("project", "var" + IntToStr(k), k));
  EXPECT_EQ(ini.ReadInteger("project", "var50", 0), 50);  // pending writes are read back
  EXPECT_FALSE(FileExists(file));
  EXPECT_TRUE(ini.EndUpdate());
  EXPECT_FALSE(FileExists(file));  // still held by the outer batch
  EXPECT_TRUE(ini.EndUpdate());
  ASSERT_TRUE(FileExists(file));
  const TIniFile reader(file);
  // All 50 keys var1 to var50 reach the disk in the single final write. The next line reads one
  // back with names in a different case.
  EXPECT_EQ(reader.ReadSection("project").size(), 50u);
  EXPECT_EQ(reader.ReadInteger("PROJECT", "VAR17", 0), 17);
}

// The missing folder is not created and the write returns false. A value that failed to reach the
// disk is not kept in memory either.
TEST(IniFile, AMissingFolderIsNotCreatedAndTheWriteFails) {
  TestSupport::TempHome home;
  const std::string file = home / "nofolder/settings.ini";
  TIniFile ini(file);
  EXPECT_FALSE(ini.WriteString("s", "k", "v"));
  EXPECT_FALSE(DirectoryExists(home / "nofolder"));
  EXPECT_EQ(ini.ReadString("s", "k", "gone"), "gone");  // what did not reach the disk is not read back
  ini.BeginUpdate();
  ini.WriteBool("s", "b", true);
  // A batch whose final write fails reports that failure through EndUpdate.
  EXPECT_FALSE(ini.EndUpdate());
}

// Two objects share one file. ini sees the other writer's change on its next read, and its own
// later write keeps that change instead of overwriting it with stale contents.
TEST(IniFile, AChangeMadeOnDiskIsReadAgain) {
  TestSupport::TempHome home;
  const std::string file = home / "shared.ini";
  WriteRaw(file, "[s]\r\nk=1\r\n");
  TIniFile ini(file);
  EXPECT_EQ(ini.ReadString("s", "k", ""), "1");
  TIniFile other(file);
  ASSERT_TRUE(other.WriteString("s", "k", "2"));
  EXPECT_EQ(ini.ReadString("s", "k", ""), "2");
  ASSERT_TRUE(ini.WriteString("s", "j", "3"));
  EXPECT_EQ(ReadRaw(file), "[s]\r\nk=2\r\nj=3\r\n");  // the other writer's change is not lost
}

// The second "B" repeats "b" and is listed once. "; c=4" is a comment, not a key. The later [set]
// repeats [Set], so it is not listed and its z does not appear.
TEST(IniFile, SectionsAndKeysAreListedOnceInFileOrder) {
  TestSupport::TempHome home;
  const std::string file = home / "list.ini";
  WriteRaw(file, "[Set]\r\nb=1\r\na=2\r\nB=3\r\n; c=4\r\n[Frames]\r\n[set]\r\nz=9\r\n");
  const TIniFile ini(file);
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Set", "Frames"}));
  EXPECT_EQ(ini.ReadSection("SET"), (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(ini.SectionExists("frames"));
  EXPECT_FALSE(ini.SectionExists("Zoom"));
  EXPECT_TRUE(ini.ValueExists("set", "A"));
  EXPECT_FALSE(ini.ValueExists("set", "c"));
  EXPECT_TRUE(ini.ReadSection("Zoom").empty());
}

// " 2 = 7" is trimmed to ("2","7"). The comment and the "noise" line, which has no '=', are
// skipped. Key "2" appears twice in file order. The repeated [MOSAIC] section is ignored, so
// ("8","1") is missing. ReadString still returns the first "2".
TEST(IniFile, SectionValuesComeInFileOrderWithEveryRepeatedKey) {
  TestSupport::TempHome home;
  const std::string file = home / "values.ini";
  WriteRaw(file, "[Mosaic]\r\n 2 = 7\r\n1=3\r\n; 5=5\r\nnoise\r\n2=9\r\n[Other]\r\n4=4\r\n[MOSAIC]\r\n8=1\r\n");
  const TIniFile ini(file);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(ini.ReadSectionValues("mosaic"), (Pairs{{"2", "7"}, {"1", "3"}, {"2", "9"}}));
  EXPECT_EQ(ini.ReadString("Mosaic", "2", ""), "7");
  EXPECT_TRUE(ini.ReadSectionValues("Size").empty());
}

// ---- Text lists ----

TEST(StringList, LoadAcceptsEveryLineEndAndSaveWritesCrLf) {
  TestSupport::TempHome home;
  struct Case { const char* content; std::vector<std::string> lines; };
  // CR, LF and CR LF each end a line, and a BOM is skipped. A final line end adds no empty last
  // line: "a\r\n\r\n" gives "a","" and "\n" gives one empty line. An empty file gives no lines.
  const Case cases[] = {
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"\xEF\xBB\xBFone\r\ntwo\r\n", {"one", "two"}},
      {"a\r\n\r\n", {"a", ""}},
      {"", {}},
      {"\n", {""}},
  };
  for (const auto& c : cases) {
    WriteRaw(home / "in.txt", c.content);
    TStringList list;
    ASSERT_TRUE(list.LoadFromFile(home / "in.txt"));
    EXPECT_EQ(list.Lines, c.lines) << '"' << c.content << '"';
  }

  TStringList list;
  list.Add("C:/first");
  list.Add("");
  list.Add("Ünïcode");
  ASSERT_TRUE(list.SaveToFile(home / "out.lst"));
  EXPECT_EQ(ReadRaw(home / "out.lst"), "C:/first\r\n\r\nÜnïcode\r\n");
  EXPECT_EQ(list.Text(), "C:/first\r\n\r\nÜnïcode\r\n");
  // Apart from the entry named tmp, the folder holds only the input and the output, so saving
  // leaves no extra file behind.
  EXPECT_EQ(FolderEntries(home.Path()), (std::vector<std::string>{"in.txt", "out.lst", "tmp"}));
  // IndexOf compares without regard to case and returns -1 when no line matches.
  EXPECT_EQ(list.IndexOf("c:/FIRST"), 0);
  EXPECT_EQ(list.IndexOf("missing"), -1);
  EXPECT_FALSE(list.SaveToFile(home / "nofolder/out.lst"));

  TStringList kept;
  kept.Add("stays");
  // A failed load leaves the list's earlier lines in place, as Count still being 1 shows.
  EXPECT_FALSE(kept.LoadFromFile(home / "missing.txt"));
  EXPECT_EQ(kept.Count(), 1);
  // SetText splits on a bare LF as well.
  kept.SetText("x\ny");
  EXPECT_EQ(kept.Lines, (std::vector<std::string>{"x", "y"}));
}

}  // namespace
