// The ways the shared temporary folder can be unfit for a program's scratch files (its backup
// picture, a movie's first frame, the test run's frames), for the tests of both programs: what stands
// at the program's folder name there, or a temporary folder that cannot be used at all. Most cases
// also leave the recent source that an earlier start stored, a path into the folder that no longer
// passes. The files that another user put in place must stay as they are and never be shown.
#pragma once
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "tests/support/ProgramWindowFixture.h"
#include "tests/support/TestSupport.h"

namespace TestSupport {

// The colour of every picture planted by someone else.
inline TColor32 PlantedColour() { return Color32(250, 0, 250); }

// The home, environment and temporary folder of one case, set up before the program starts and put
// back when the object goes.
class TScratchScene {
 public:
  // program: the folder name's start ("vantrell-zel"); picture: the name of the backup picture.
  TScratchScene(const std::string& home, const std::string& program, const std::string& picture)
      : home_(home), program_(program), picture_(picture) {
    // The user's runtime folder as the desktop makes it, so that no case reaches the real one.
    ForceDirectories(home + "/run");
    ::chmod((home + "/run").c_str(), 0700);
    Env("XDG_RUNTIME_DIR", home + "/run");
  }
  ~TScratchScene() {
    for (const std::string& folder : reopen_) ::chmod(folder.c_str(), 0755);  // so that the home can be removed
  }
  TScratchScene(const TScratchScene&) = delete;
  TScratchScene& operator=(const TScratchScene&) = delete;

  const std::string& Home() const { return home_; }
  const std::string& PictureName() const { return picture_; }
  // The temporary folder as the program finds it.
  std::string TmpDir() const {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && tmp[0] == '/' ? ExcludeTrailingPathDelimiter(tmp) : std::string("/tmp");
  }
  // The program's folder of the fixed name in the temporary folder.
  std::string Fixed() const { return TmpDir() + "/" + program_ + "-" + std::to_string(::geteuid()); }

  void Env(const std::string& name, const std::optional<std::string>& value) {
    env_.push_back(std::make_unique<ScopedEnv>(name, value));
  }
  // A picture in the planted colour, kept as it is; answers its path.
  std::string Plant(const std::string& path) {
    WriteUniformPng(path, 32, 32, PlantedColour());
    Guard(path);
    return path;
  }
  // A file that must keep its bytes, and a folder whose entries must stay the same.
  void Guard(const std::string& file) { guarded_[file] = ReadRaw(file); }
  void GuardFolder(const std::string& folder) { guardedFolders_[folder] = FolderEntries(folder); }
  // A folder of ours that nothing can be made in. Root may write in any folder whatever its mode, so
  // for root the system's /proc stands in, in which no one can make an entry.
  std::string ReadOnlyFolder() {
    const std::string folder = home_ + "/readonly";
    ForceDirectories(folder);
    ::chmod(folder.c_str(), 0555);
    reopen_.push_back(folder);
    const std::string probe = folder + "/probe";
    if (::mkdir(probe.c_str(), 0700) != 0) return folder;
    ::rmdir(probe.c_str());
    return "/proc";
  }
  // A path under a file, where no folder can be made.
  std::string UnderAFile() {
    WriteRaw(home_ + "/afile", "a file where a folder would be");
    return home_ + "/afile/tmp";
  }
  // tmp, in which nothing can be made, as the temporary folder; the program's folder is expected
  // where (see Where below), and the stored source points into the temporary folder.
  void UnusableTmpdir(const std::string& tmp, const std::string& where) {
    Env("TMPDIR", tmp);
    Stored = Fixed() + "/" + picture_;
    Where = where;
  }
  // Another user's folder of this mode holding their picture at the backup picture's name, which an
  // earlier start stored; a case that cannot be made here is skipped with the reason.
  void OthersFolderWithAPicture(const std::string& folder, unsigned mode) {
    ForceDirectories(folder);
    const std::string theirs = Plant(folder + "/" + picture_);
    Skip = GiveToAnotherUser(theirs, 0644);
    if (Skip.empty()) Skip = GiveToAnotherUser(folder, mode);
    GuardFolder(folder);
    Stored = theirs;
  }

  void ExpectGuardedUntouched() const {
    for (const auto& [file, bytes] : guarded_) EXPECT_EQ(ReadRaw(file), bytes) << file << " was written";
    for (const auto& [folder, entries] : guardedFolders_)
      EXPECT_EQ(FolderEntries(folder), entries) << "something was made in " << folder;
  }

  // The recent source that an earlier start stored ("" for none).
  std::string Stored;
  // Non-empty: the case cannot be made by this user, and why.
  std::string Skip;
  // Where the program's scratch folder is expected: "tmp" (the temporary folder, under another name
  // than the fixed one when that does not pass), "run" (the runtime folder) or "cache".
  std::string Where = "tmp";
  // Whether the fixed name is a private folder of ours that the program takes (unset: not known).
  std::optional<bool> FixedPasses = false;

 private:
  std::string home_, program_, picture_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::map<std::string, std::string> guarded_;
  std::map<std::string, std::vector<std::string>> guardedFolders_;
  std::vector<std::string> reopen_;
};

struct ScratchCase {
  const char* name;
  void (*arrange)(TScratchScene& scene);
};

inline const std::vector<ScratchCase>& ScratchCases() {
  static const std::vector<ScratchCase> cases = {
      {"FolderIsALinkToAFolderWithAPicture",
       [](TScratchScene& s) {
         const std::string elsewhere = s.Home() + "/elsewhere";
         ForceDirectories(elsewhere);
         ::chmod(elsewhere.c_str(), 0777);
         s.Plant(elsewhere + "/" + s.PictureName());
         s.GuardFolder(elsewhere);
         ASSERT_EQ(::symlink(elsewhere.c_str(), s.Fixed().c_str()), 0);
         s.Stored = s.Fixed() + "/" + s.PictureName();
       }},
      {"FolderNameIsAFile",
       [](TScratchScene& s) {
         WriteRaw(s.Fixed(), "not a folder");
         s.Guard(s.Fixed());
         s.Stored = s.Fixed() + "/" + s.PictureName();
       }},
      {"AnotherUsersOpenFolderWithAPicture", [](TScratchScene& s) { s.OthersFolderWithAPicture(s.Fixed(), 0777); }},
      {"AnotherUsersClosedFolderWithAPicture", [](TScratchScene& s) { s.OthersFolderWithAPicture(s.Fixed(), 0755); }},
      {"OurFolderLeftOpenWithAPlantedLink",
       [](TScratchScene& s) {
         ForceDirectories(s.Fixed());
         ::chmod(s.Fixed().c_str(), 0777);
         const std::string target = s.Plant(s.Home() + "/planted.png");
         ASSERT_EQ(::symlink(target.c_str(), (s.Fixed() + "/" + s.PictureName()).c_str()), 0);
         s.GuardFolder(s.Fixed());
         s.Stored = s.Fixed() + "/" + s.PictureName();
       }},
      {"LinkAtThePicturesNameInOurFolder",
       [](TScratchScene& s) {
         ASSERT_EQ(::mkdir(s.Fixed().c_str(), 0700), 0);
         const std::string target = s.Plant(s.Home() + "/planted.png");
         ASSERT_EQ(::symlink(target.c_str(), (s.Fixed() + "/" + s.PictureName()).c_str()), 0);
         s.Stored = s.Fixed() + "/" + s.PictureName();
         s.FixedPasses = true;
       }},
      {"StoredPathIntoAnEarlierUniqueFolderNowAnotherUsers",
       [](TScratchScene& s) {
         s.OthersFolderWithAPicture(s.Fixed() + "-Qx7Tz2", 0777);
         s.FixedPasses = true;
       }},
      {"NoTmpdir",
       [](TScratchScene& s) {
         s.Env("TMPDIR", std::nullopt);
         // The shared /tmp itself: what stands there is the machine's, so only the outcome is checked.
         s.FixedPasses = std::nullopt;
       }},
      {"ReadOnlyTmpdir", [](TScratchScene& s) { s.UnusableTmpdir(s.ReadOnlyFolder(), "run"); }},
      {"TmpdirThatCannotBeMade", [](TScratchScene& s) { s.UnusableTmpdir(s.UnderAFile(), "run"); }},
      {"TmpdirThatCannotBeMadeAndNoRuntimeFolder",
       [](TScratchScene& s) {
         s.UnusableTmpdir(s.UnderAFile(), "cache");
         s.Env("XDG_RUNTIME_DIR", std::nullopt);
       }},
  };
  return cases;
}

// Checks that folder is the program's scratch folder the case expects: a real folder of this user
// that no one else may enter, in the expected place.
inline void ExpectScratchFolder(const TScratchScene& scene, const std::string& folder) {
  ASSERT_FALSE(folder.empty());
  struct stat st{};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
  EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
  EXPECT_EQ(st.st_uid, ::geteuid()) << folder;
  EXPECT_EQ(st.st_mode & 0077, 0u) << folder;
  const std::string parent = ExtractFileDir(folder);
  const std::string expected = scene.Where == "run"     ? scene.Home() + "/run"
                               : scene.Where == "cache" ? scene.Home() + "/.cache"
                                                        : scene.TmpDir();
  EXPECT_EQ(parent, expected);
  if (scene.Where == "tmp" && scene.FixedPasses) {
    EXPECT_EQ(folder == scene.Fixed(), *scene.FixedPasses) << folder;
  }
}

// Checks that file is a plain file of this user in the scratch folder the case expects.
inline void ExpectScratchFile(const TScratchScene& scene, const std::string& file) {
  ASSERT_FALSE(file.empty());
  ExpectScratchFolder(scene, ExtractFileDir(file));
  struct stat st{};
  ASSERT_EQ(::lstat(file.c_str(), &st), 0) << file;
  EXPECT_TRUE(S_ISREG(st.st_mode)) << file << " is not a plain file";
  EXPECT_EQ(st.st_uid, ::geteuid()) << file;
}

// The picture planted by someone else.
inline bool IsPlanted(const TBitmap32& picture) {
  return picture.Width() == 32 && picture.Height() == 32 && (picture.Pixel(16, 16) & 0xFFFFFF) == (PlantedColour() & 0xFFFFFF);
}

// A program started again after a first start and a restart of the machine, with the temporary
// folder as the case of the row leaves it; program names the program's scratch folders
// ("vantrell-zel") and picture its backup picture.
template <class Program>
class ScratchStartFixture : public ProgramWindowFixture<Program>, public ::testing::WithParamInterface<ScratchCase> {
 protected:
  // Skips the test when the case cannot be made here.
  void StartInTheCase(const std::string& program, const std::string& picture) {
    ASSERT_NO_FATAL_FAILURE(this->FirstStartThenReboot());
    scene_ = std::make_unique<TScratchScene>(this->home_.Path(), program, picture);
    ASSERT_NO_FATAL_FAILURE(this->GetParam().arrange(*scene_));
    if (!scene_->Skip.empty()) GTEST_SKIP() << scene_->Skip;
    this->WriteSettings("[Settings]\r\nStarts=1\r\n" +
                        (scene_->Stored.empty() ? "" : "[Files]\r\nSource_1=" + scene_->Stored + "\r\n"));
    this->form_->FormCreate();
    ASSERT_TRUE(this->form_->FormReady);
  }
  // The start shows the backup picture (backup) from the case's scratch folder, listed once with its
  // name, and not another user's picture; the stored path that no longer passes has left the
  // settings; the one message (noSource) says that no recent source was left.
  void ExpectTheBackupPictureShown(const std::string& backup, const std::string& noSource) {
    EXPECT_TRUE(this->form_->SourceLoaded);
    EXPECT_EQ(SourceFileName, backup);
    ASSERT_NO_FATAL_FAILURE(ExpectScratchFile(*scene_, SourceFileName));
    EXPECT_EQ(ExtractFileName(SourceFileName), scene_->PictureName());
    ASSERT_FALSE(SourceBitmap.Empty());
    EXPECT_FALSE(IsPlanted(SourceBitmap)) << "another user's picture is shown";
    EXPECT_EQ(this->SourceEntries(), std::vector<std::string>{SourceFileName});
    EXPECT_EQ(this->Captions(this->form_->Open1), std::vector<std::string>{" 1.  " + scene_->PictureName()});
    if (!scene_->Stored.empty()) {
      EXPECT_FALSE(TIniFile(this->SettingsFile()).ValueExists("Files", "Source_1")) << "still stored: " << scene_->Stored;
    }
    for (const auto& m : this->recorder_->Messages) EXPECT_EQ(m.text, noSource);
  }

  std::unique_ptr<TScratchScene> scene_;
};

}  // namespace TestSupport
