// Library creation and maintenance: new libraries from a picture selection (with resized copies),
// the integrity check and repair, merging, deleting and the library lists.
//
// A library is the user's work, so its files change only as a whole: the new .lst, .dat and .jpg are
// written under staging names first and renamed over the old ones once all three exist.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <thread>

#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/PopUpForm.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"

namespace LibraryIO {

int32_t LibraryThreads = 0;
std::function<void()> RescanLibraryLists;

namespace {

using Support::AddLogLine;
using Support::TPictureLoad;

constexpr size_t kMaxNameBytes = 200;
constexpr int kPreviewQuality = 80;  // the preview sheet, as the preview rebuild writes it
constexpr int kCopyQuality = 95;     // the resized copies

std::string LibFile(const std::string& name, const std::string& ext) { return LibPath + "/" + name + ext; }

}  // namespace

std::function<bool(const std::string&, const std::string&)> CommitRename = RenameFile;

namespace {

// No library name starts with a dot, so these never meet a real library's files.
std::string StagingName(const std::string& name) { return "." + name + ".new"; }

void RedrawLibrary() {
  if (RedrawLibraryViews) RedrawLibraryViews();
}

void Inform(const std::string& text) { MessageDlg(text + "   ", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}); }
void Warn(const std::string& text) { MessageDlg(text + "   ", TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}); }

void WarnBadName(const std::string& name) {
  Warn("\"" + name + "\" cannot be a library name." + "   \r" +
       "Please use a plain name: no slash or backslash, not starting with a dot.");
}

// The library in memory, kept while an operation builds another one in its place.
struct TLibrarySnapshot {
  int32_t count = 0;
  bool dataMissing = false;
  std::vector<std::string> files;
  TTileChannel r, g, b;
  std::vector<int32_t> keys, order, lum;

  void Take() {
    count = TileCount;
    dataMissing = LibraryDataMissing;
    files = TileFiles;
    r = TileR;
    g = TileG;
    b = TileB;
    keys = TileKeys;
    order = TileOrder;
    lum = LumIndex;
  }
  void Restore() {
    TileCount = count;
    LibraryDataMissing = dataMissing;
    TileFiles = std::move(files);
    TileR = std::move(r);
    TileG = std::move(g);
    TileB = std::move(b);
    TileKeys = std::move(keys);
    TileOrder = std::move(order);
    LumIndex = std::move(lum);
  }
};

void DeleteStaged(const std::string& stage) {
  for (const char* ext : {".lst", ".dat", ".jpg"})
    if (FileExists(LibFile(stage, ext))) DeleteFile(LibFile(stage, ext));
}

// Renames the staged files over the library's; the .lst goes last, so a library never lists
// pictures whose colour data is missing. The old files are first moved aside: when any rename fails,
// the new files go back to their staging names and the old ones return, so the library on disk is
// the old set or the new set, never a mix.
bool CommitStaged(const std::string& stage, const std::string& name, bool withSheet) {
  const std::vector<std::string> exts =
      withSheet ? std::vector<std::string>{".jpg", ".dat", ".lst"} : std::vector<std::string>{".dat", ".lst"};
  const std::string aside = "." + name + ".old";
  std::vector<std::string> movedAside, placed;
  bool ok = true;
  for (const std::string& ext : exts) {
    if (!FileExists(LibFile(name, ext))) continue;
    if (!CommitRename(LibFile(name, ext), LibFile(aside, ext))) {
      ok = false;
      break;
    }
    movedAside.push_back(ext);
  }
  for (size_t k = 0; ok && k < exts.size(); ++k) {
    if (!CommitRename(LibFile(stage, exts[k]), LibFile(name, exts[k]))) {
      ok = false;
      break;
    }
    placed.push_back(exts[k]);
  }
  if (!ok) {
    for (const std::string& ext : placed) RenameFile(LibFile(name, ext), LibFile(stage, ext));
    for (const std::string& ext : movedAside) RenameFile(LibFile(aside, ext), LibFile(name, ext));
    AddLogLine(Format("library %s: the new files cannot replace the old ones", name.c_str()));
    DeleteStaged(stage);
    return false;
  }
  for (const std::string& ext : movedAside) DeleteFile(LibFile(aside, ext));
  SyncFolderOf(LibFile(name, ".lst"));
  return true;
}

// A half-done commit of name's files. Staging writes .jpg, .lst, .dat in that order and the commit
// starts only after it, setting the old files aside before placing the new ones; so set-aside files
// mean a complete new set, and without them the staged .dat marks one (or, for a library that had no
// files, a placed .dat beside the staged .lst).
void RecoverCommit(const std::string& name) {
  const std::string stage = StagingName(name), aside = "." + name + ".old";
  auto has = [](const std::string& n, const char* ext) { return FileExists(LibFile(n, ext)); };
  const char* const exts[] = {".jpg", ".dat", ".lst"};
  bool setAside = false;
  for (const char* ext : exts) setAside = setAside || has(aside, ext);
  const bool complete =
      setAside || (has(stage, ".lst") && (has(stage, ".dat") || (!has(name, ".lst") && has(name, ".dat"))));
  if (!complete) {
    DeleteStaged(stage);
    AddLogLine(Format("library %s: an unfinished update was dropped", name.c_str()));
    return;
  }
  for (const char* ext : exts)
    if (has(stage, ext) && !RenameFile(LibFile(stage, ext), LibFile(name, ext))) {
      AddLogLine(Format("library %s: an unfinished update cannot be completed", name.c_str()));
      return;  // the next start tries again; nothing is lost meanwhile
    }
  for (const char* ext : exts)
    if (has(aside, ext)) DeleteFile(LibFile(aside, ext));
  SyncFolderOf(LibFile(name, ".lst"));
  AddLogLine(Format("library %s: an unfinished update was completed", name.c_str()));
}

// The picture list and colour data of the library in memory under the staging name.
bool StageListAndData(const std::string& stage) {
  TStringList list;
  for (int32_t t = 1; t <= TileCount; ++t) list.Add(TileFiles[size_t(t)]);
  return list.SaveToFile(LibFile(stage, ".lst")) && WriteLibraryData(stage);
}

bool EncodeJpeg(const TBitmap32& bitmap, int quality, std::string& bytes) {
  const QImage image(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                     qsizetype(bitmap.Width()) * 4, QImage::Format_RGB32);
  QByteArray data;
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::WriteOnly)) return false;
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  if (!writer.write(image)) return false;
  bytes.assign(data.constData(), size_t(data.size()));
  return true;
}

// What a worker finds out about one picture of a list to analyse.
struct TAnalysedPicture {
  TPictureLoad load = TPictureLoad::Unreadable;
  int64_t estimatedMB = 0;
  bool analysed = false;
  TTileSignature signature;
  TPictureSize size;
  TBitmap32 thumbnail;  // thumbnail width x height, unfiltered
};

void AnalysePicture(const std::string& file, const TPreviewLayout& layout, TAnalysedPicture& out) {
  try {
    TBitmap32 picture;
    out.load = Support::LoadPictureQuiet(file, picture, nullptr, &out.estimatedMB);
    if (out.load != TPictureLoad::Loaded) return;
    out.size = {picture.Width(), picture.Height()};
    out.analysed = ComputeTileSignature(picture, out.signature);
    if (!out.analysed) return;
    Support::StretchBitmap32(picture, layout.ThumbWidth, layout.ThumbHeight);
    out.thumbnail = std::move(picture);
  } catch (const std::exception&) {  // out of memory: the picture is left out like an unreadable one
    out = TAnalysedPicture();
  }
}

enum class TAnalysis { Done, NoPictures, NotWritten, Cancelled };

// The pictures that the last AnalyseInto took in, also when the library in memory stays another one.
int32_t AnalysedCount = 0;

// The user stops the making of a library with the progress window's Cancel or with Escape.
bool MakingStopped() { return !bgo || (Form1 != nullptr && Form1->EscapePressed); }

// AnalyseLibraryPictures with three extras: keepMemory leaves the library in memory as it was (its
// files are written all the same); cancellable lets the user stop it before anything is written,
// which leaves the files and the library in memory as they were; and beforeCommit runs once the new
// files are staged, just before they replace the old ones.
TAnalysis AnalyseInto(const std::string& name, const std::vector<std::string>& files, TGauge* bar, bool keepMemory,
                      bool cancellable, const std::function<void()>& beforeCommit = {}) {
  const int32_t n = int32_t(files.size());
  if (n < 1) {
    AddLogLine(Format("analyselibrarypictures: %s: no pictures", name.c_str()));
    return TAnalysis::NoPictures;
  }
  const TPreviewLayout layout = PreviewLayout(n);
  AddLogLine(Format("preview lib: vmax=%d %dx%d of %dx%d px", int(n), int(layout.Columns), int(layout.Rows),
                    int(layout.ThumbWidth), int(layout.ThumbHeight)));

  TBitmap32 sheet(layout.Columns * layout.ThumbWidth, layout.Rows * layout.ThumbHeight, clWhite32);
  if (bar != nullptr) bar->SetMaxValue(n);
  std::vector<std::string> accepted;
  std::vector<TTileSignature> signatures;
  TPictureSize largest, smallest;
  int64_t largestArea = 0, smallestArea = 100000000;

  std::vector<TAnalysedPicture> results(static_cast<size_t>(n));
  bool cancelled = false;
  RunInPictureOrder(
      n, [&](int32_t e) { AnalysePicture(files[size_t(e)], layout, results[size_t(e)]); },
      [&](int32_t e) {
        TAnalysedPicture picture = std::move(results[size_t(e)]);
        ProcessMessages();
        if (cancellable && MakingStopped()) {
          cancelled = true;
          return false;
        }
        if (cancellable) SetRunProgress(e + 1);
        if (picture.load == TPictureLoad::TooLarge) Support::WarnPictureTooLarge(picture.estimatedMB);
        if (picture.load != TPictureLoad::Loaded || !picture.analysed) return true;
        const int32_t t = int32_t(accepted.size()) + 1;
        accepted.push_back(files[size_t(e)]);
        signatures.push_back(picture.signature);
        const int32_t column = (t - 1) / layout.Rows, row = (t - 1) % layout.Rows;
        if (column < layout.Columns)
          picture.thumbnail.DrawTo(sheet, column * layout.ThumbWidth, row * layout.ThumbHeight);
        const int64_t area = int64_t(picture.size.Width) * picture.size.Height;
        if (area > largestArea) {
          largestArea = area;
          largest = picture.size;
        }
        if (area < smallestArea) {
          smallestArea = area;
          smallest = picture.size;
        }
        if (bar != nullptr) bar->SetProgress(e + 1);
        return true;
      });

  if (cancelled) {
    AddLogLine(Format("analyselibrarypictures: %s: cancelled, nothing written", name.c_str()));
    if (bar != nullptr) bar->SetProgress(0);
    return TAnalysis::Cancelled;
  }
  const int32_t count = int32_t(accepted.size());
  AnalysedCount = count;
  if (count < 1) {
    AddLogLine(Format("analyselibrarypictures: %s: none of %d pictures can be read", name.c_str(), int(n)));
    if (bar != nullptr) bar->SetProgress(0);
    return TAnalysis::NoPictures;
  }

  TLibrarySnapshot previous;
  previous.Take();
  ResetLibraryArrays(count);
  for (int32_t t = 1; t <= count; ++t) {
    TileFiles[size_t(t)] = accepted[size_t(t - 1)];
    StoreTileSignature(t, signatures[size_t(t - 1)]);
  }
  SortTilesByLuminance();
  LargestPicture = largest;
  SmallestPicture = smallest;

  const std::string stage = StagingName(name);
  const bool staged = Pictures::SavePicture(sheet, LibFile(stage, ".jpg"), TPictureFormat::Jpeg, kPreviewQuality) &&
                      StageListAndData(stage);
  if (!staged) DeleteStaged(stage);
  bool committed = false;
  if (staged) {
    if (beforeCommit) beforeCommit();
    committed = CommitStaged(stage, name, true);
  }
  if (!committed || keepMemory) previous.Restore();
  if (committed && !keepMemory) {
    // The new library is the one in memory now, so its sheet replaces the one shown before.
    ShowPreviewSheet(std::move(sheet));
    RedrawLibrary();
  }
  if (bar != nullptr) bar->SetProgress(0);
  return committed ? TAnalysis::Done : TAnalysis::NotWritten;
}

void TellNotMade(TAnalysis result, const std::string& name) {
  if (result == TAnalysis::Cancelled)
    Inform("The making of the library \"" + name + "\" was cancelled; no library file was changed.");
  else if (result == TAnalysis::NoPictures)
    Warn("No library was made: none of the chosen pictures can be read." + std::string("   \r") +
         "The library \"" + name + "\" was not changed.");
  else
    Warn("The files of the library \"" + name + "\" cannot be written in " + LibPath + "." + "   \r" +
         "The library was not changed.");
}

// The colour data of a library placed at offset, with the facts of its file.
bool ReadDataAt(int32_t offset, int32_t count, const std::string& dataFile, std::string& reason, TLibraryData& data) {
  TStringList lines;
  if (!lines.LoadFromFile(dataFile)) {
    reason = "it cannot be read";
    return false;
  }
  try {
    if (!ParseLibraryData(lines, count, data, reason)) return false;
  } catch (const std::exception& e) {
    reason = e.what();
    return false;
  }
  const int32_t needed = offset + count;
  if (needed > TileR.Tiles() || needed > TileG.Tiles() || needed > TileB.Tiles() ||
      size_t(needed) >= TileKeys.size() || size_t(needed) >= TileOrder.size()) {
    reason = "the library in memory has no room for it";
    return false;
  }
  for (int32_t p = 1; p <= count; ++p) {
    TileKeys[size_t(offset + p)] = data.keys[size_t(p)];
    TileOrder[size_t(offset + p)] = data.order[size_t(p)] + offset;
  }
  for (int32_t t = 1; t <= count; ++t) {
    std::copy_n(data.r.Tile(t), BlockStride, TileR.Tile(offset + t));
    std::copy_n(data.g.Tile(t), BlockStride, TileG.Tile(offset + t));
    std::copy_n(data.b.Tile(t), BlockStride, TileB.Tile(offset + t));
  }
  return true;
}

}  // namespace

// ---- Work on all cores ----

void RunInPictureOrder(int32_t count, const std::function<void(int32_t)>& work,
                       const std::function<bool(int32_t)>& done) {
  if (count <= 0) return;
  Support::KeepPictureBuffers();
  int32_t threads = LibraryThreads > 0 ? LibraryThreads : int32_t(std::thread::hardware_concurrency());
  threads = std::clamp(threads, 1, count);
  if (threads == 1) {
    for (int32_t i = 0; i < count; ++i) {
      work(i);
      if (!done(i)) return;
    }
    return;
  }

  // Workers take the next index while they are less than `window` ahead of the consumer, so only a
  // few decoded results wait at a time.
  const int32_t window = 2 * threads;
  std::mutex mutex;
  std::condition_variable workReady, resultReady;
  std::vector<char> finished(size_t(count), 0);
  int32_t next = 0, consumed = 0;
  bool stop = false;
  auto worker = [&] {
    for (;;) {
      int32_t i = 0;
      {
        std::unique_lock lock(mutex);
        workReady.wait(lock, [&] { return stop || next >= count || next < consumed + window; });
        if (stop || next >= count) return;
        i = next++;
      }
      try {
        work(i);
      } catch (...) {  // work reports its own failures; nothing may escape a thread
      }
      {
        std::lock_guard lock(mutex);
        finished[size_t(i)] = 1;
      }
      resultReady.notify_all();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(size_t(threads));
  for (int32_t k = 0; k < threads; ++k) pool.emplace_back(worker);
  {
    ScopeExit joinAll([&] {
      {
        std::lock_guard lock(mutex);
        stop = true;
      }
      workReady.notify_all();
      for (std::thread& t : pool) t.join();
    });
    for (int32_t i = 0; i < count; ++i) {
      {
        std::unique_lock lock(mutex);
        resultReady.wait(lock, [&] { return finished[size_t(i)] != 0; });
      }
      const bool go = done(i);
      {
        std::lock_guard lock(mutex);
        consumed = i + 1;
      }
      workReady.notify_all();
      if (!go) break;
    }
  }
}

// ---- Names ----

bool IsPlainLibraryName(const std::string& name) { return name.size() <= kMaxNameBytes && IsPlainFileName(name); }

bool IsLibraryListEntry(const std::string& entry) {
  if (entry.size() <= 4 || !SameText(entry.substr(entry.size() - 4), ".lst")) return false;
  return IsPlainLibraryName(entry.substr(0, entry.size() - 4));
}

void RecoverLibraryCommits() {
  std::vector<std::string> names;
  for (const std::string& file : ListFiles(LibPath)) {
    if (file.size() < 2 || file[0] != '.') continue;
    for (const char* mark : {".new.", ".old."}) {
      const size_t at = file.rfind(mark);
      if (at == std::string::npos || at < 2) continue;
      const std::string ext = file.substr(at + 4);
      const std::string name = file.substr(1, at - 1);
      if ((ext == ".lst" || ext == ".dat" || ext == ".jpg") && IsPlainLibraryName(name) &&
          std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
    }
  }
  for (const std::string& name : names) RecoverCommit(name);
}

std::vector<std::string> ListLibraryLists() {
  RecoverLibraryCommits();
  std::vector<std::string> lists;
  for (const std::string& file : ListFiles(LibPath, {".lst"}))
    if (IsLibraryListEntry(file)) lists.push_back(file);
  return lists;
}

// ---- Creation ----

TRect AspectCropRect(int32_t width, int32_t height, float ratio) {
  if (width <= 0 || height <= 0) return TRect{};
  const double q = ratio > 0 ? double(ratio) : 1.0;
  int32_t nw = width, nh = height;
  if (height * q <= width)
    nw = int32_t(Round(height * q));
  else
    nh = int32_t(Round(width / q));
  TRect r{int32_t(Round((width - nw) / 2.0)), int32_t(Round((height - nh) / 2.0)),
          int32_t(Round((width + nw) / 2.0)), int32_t(Round((height + nh) / 2.0))};
  r.Left = std::clamp(r.Left, 0, width - 1);
  r.Top = std::clamp(r.Top, 0, height - 1);
  r.Right = std::clamp(r.Right, r.Left + 1, width);
  r.Bottom = std::clamp(r.Bottom, r.Top + 1, height);
  return r;
}

namespace {

TBitmap32 CropTo(const TBitmap32& picture, const TRect& r) {
  TBitmap32 cropped(r.Width(), r.Height());
  for (int32_t y = 0; y < r.Height(); ++y)
    std::copy_n(picture.ScanLine(r.Top + y) + r.Left, r.Width(), cropped.ScanLine(y));
  return cropped;
}

}  // namespace

void CropViewToAspect(TImageView& view) {
  if (view.Picture.Empty()) return;
  view.Picture = CropTo(view.Picture, AspectCropRect(view.Picture.Width(), view.Picture.Height(), CellShape));
  view.Update();
}

void ResizeLibraryPictures(const std::string& folder, TStringList& list) {
  bgo = true;
  const std::vector<std::string> pictures = std::move(list.Lines);
  list.Clear();
  if (Form1 == nullptr) return;
  const float r = float(Form1->LibRatioBar->Position()) / 100.0f;
  const float c = (2.0f / 3.0f) * r * r - r + 1.0f;
  const int32_t side = Form1->LibResizeBar->Position();
  const int32_t w = std::max<int32_t>(1, int32_t(Round(double(c) * side)));
  const int32_t h = std::max<int32_t>(1, int32_t(Round(side / double(c))));
  CellShape = float(w) / float(h);
  const float ratio = CellShape;
  const std::string target = ExcludeTrailingPathDelimiter(folder);
  const int32_t n = int32_t(pictures.size());
  if (!DirectoryExists(target)) ForceDirectories(target);

  if (Form6 != nullptr) Form6->ShowProgPanel(Interactive(171), Interactive(68), n, 0);
  ScopeExit cleanUp([] {
    if (Form6 != nullptr) Form6->Hide();
    bgo = true;
  });

  struct TCopy {
    bool made = false;
    std::string jpeg;
  };
  std::vector<TCopy> copies(static_cast<size_t>(n));
  RunInPictureOrder(
      n,
      [&](int32_t i) {
        TCopy& copy = copies[size_t(i)];
        try {
          TBitmap32 picture;
          bool alpha = false;
          if (!Support::LoadPictureAnySize(pictures[size_t(i)], picture, &alpha)) return;
          if (alpha) Support::MergeOverWhiteKeepAlpha(picture);
          picture = CropTo(picture, AspectCropRect(picture.Width(), picture.Height(), ratio));
          picture = Bitmap32Ops::Resample(picture, w, h, TResamplerKind::Linear);
          copy.made = EncodeJpeg(picture, kCopyQuality, copy.jpeg);
        } catch (const std::exception&) {
          copy = TCopy();
        }
      },
      [&](int32_t i) {
        if (!bgo) return false;
        TCopy copy = std::move(copies[size_t(i)]);
        const std::string& file = pictures[size_t(i)];
        if (copy.made) {
          const std::string path = target + "/" + ChangeFileExt(ExtractFileName(file), ".jpg");
          if (!FileExists(path)) {
            if (WriteFileAtomic(path, copy.jpeg))
              list.Add(path);
            else
              AddLogLine(Format("resize: %s cannot be written", path.c_str()));
          }
        } else {
          AddLogLine(Interactive(85) + ": \"" + file + "\"");
        }
        if (Form6 != nullptr) {
          Form6->ProgLbl->SetCaption(Format("%s:   %d/%d", Interactive(69).c_str(), int(i + 1), int(n)));
          if (i % 3 == 0) Form6->ProgGauge->SetProgress(i);
        }
        if (i % 3 == 0) ProcessMessages();
        return true;
      });
}

bool AnalyseLibraryPictures(const std::string& name, const TStringList& list, TGauge* bar) {
  return AnalyseInto(name, list.Lines, bar, false, false) == TAnalysis::Done;
}

void CreateLibrary() {
  if (Form1 == nullptr || Form1->LibImgFiles == nullptr) return;
  FinishThumbnailScan(*Form1->LibImgFiles);
  TStringList list;
  list.Lines = Form1->LibImgFiles->FileNames();
  if (list.Count() == 0) {
    Warn("Please choose the pictures of the new library first.");
    return;
  }
  std::string name = ExtractFileName(ExcludeTrailingPathDelimiter(LibraryFolder)) + " " + IntToStr(list.Count());
  if (!InputQuery(Interactive(65), Interactive(66), name)) return;
  name = Trim(name);
  if (!IsPlainLibraryName(name)) {
    WarnBadName(name);
    return;
  }
  const int32_t chosen = list.Count();
  const bool replacement = FileExists(LibFile(name, ".lst"));
  if (replacement && MessageDlg(Interface(157) + " (\"" + name + "\") " + Interactive(64) + "   ",
                                TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
    return;
  if (Form1->CBLibResize->Checked()) {
    std::string folder;
    if (SelectDirectory(Interactive(67), folder)) ResizeLibraryPictures(folder, list);
  }
  // A library that is not the current one keeps the current one's tiles in memory.
  const bool keepMemory = replacement && LibraryName != name + ".lst";
  TAnalysis result = TAnalysis::NotWritten;
  {
    bgo = true;
    Form1->EscapePressed = false;  // an Escape from before the making does not stop it
    if (Form6 != nullptr) {
      Form6->ShowProgPanel(Interactive(172), Interactive(58), list.Count(), 0);
      Form6->EscapeCancels = true;
    }
    ScopeExit cleanUp([] {
      if (Form6 != nullptr) {
        Form6->EscapeCancels = false;
        Form6->Hide();
      }
      bgo = true;
    });
    result = AnalyseInto(name, list.Lines, Form1->LibCountBar, keepMemory, true);
  }
  if (result != TAnalysis::Done) {
    TellNotMade(result, name);
    return;
  }
  if (!replacement) {
    AddLibraryToLists(name);
    LibraryName = LibraryLists[size_t(LibraryListIndex)];
    RedrawLibrary();
    ShowLibraryStatus();
  }
  // A cancelled resizing or pictures that could not be read leave a smaller library than was chosen.
  if (AnalysedCount < chosen)
    Inform(Interactive(177) + "   \r" +
           Format("The library holds %d of the %d chosen pictures.", int(AnalysedCount), int(chosen)));
  else
    Inform(Interactive(177));
}

// ---- Integrity check and repair ----

void CheckLibraryIntegrity() {
  if (Form1 == nullptr || !Form1->FormReady) return;
  TStringList missing;
  const int32_t n = std::min(TileCount, int32_t(TileFiles.size()) - 1);
  for (int32_t t = 1; t <= n; ++t) {
    const std::string& file = TileFiles[size_t(t)];
    if (!FileExists(file) || FileSize(file) < 10) missing.Add(file);
  }
  if (missing.Count() == 0) {
    MessageDlg(Interactive(81) + ": 100% OK    ", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
    return;
  }
  std::string text = Interactive(79) + ": \r\r";
  for (int k = 0; k < std::min(5, missing.Count()); ++k) text += missing[k] + "   \r";
  if (missing.Count() >= 6)
    text += Format("%s %d %s", Interactive(173).c_str(), missing.Count() - 5, Interactive(174).c_str()) + "\r";
  text += "\r" + Interactive(80);
  if (MessageDlg(text, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes) RepairLibrary(missing);
}

void RepairLibrary(const TStringList& missing) {
  const std::string name = ChangeFileExt(LibraryName, "");
  if (!IsLibraryListEntry(LibraryName)) {
    WarnBadName(name);
    return;
  }
  const std::set<std::string> gone(missing.Lines.begin(), missing.Lines.end());
  std::vector<std::string> kept;
  const int32_t n = std::min(TileCount, int32_t(TileFiles.size()) - 1);
  for (int32_t t = 1; t <= n; ++t)
    if (gone.count(TileFiles[size_t(t)]) == 0) kept.push_back(TileFiles[size_t(t)]);
  if (kept.empty()) {
    Warn("None of the pictures of the library \"" + name + "\" can be found." + "   \r" +
         "The library was left as it is.");
    return;
  }

  TAnalysis result = TAnalysis::NotWritten;
  {
    if (Form6 != nullptr) {
      Form6->ShowProgPanel(Interactive(172), Interactive(82), int32_t(kept.size()), 0);
      Form6->CancelBtn->SetEnabled(false);
    }
    ProcessMessages();
    ScopeExit cleanUp([] {
      if (Form6 != nullptr) {
        Form6->CancelBtn->SetEnabled(true);
        Form6->Hide();
      }
    });
    // The old files stay beside the new ones; a rename whose target exists leaves the file in place,
    // and the new files then replace it.
    std::vector<std::pair<std::string, std::string>> keptAside;
    auto keepOldFiles = [&name, &keptAside] {
      for (const char* kind : {"dat", "lst"}) {
        const std::string from = LibFile(name, std::string(".") + kind);
        const std::string to = LibFile(name, std::string("_") + kind + ".err");
        if (FileExists(from) && !FileExists(to) && RenameFile(from, to)) keptAside.emplace_back(to, from);
      }
    };
    result = AnalyseInto(name, kept, Form6 != nullptr ? Form6->ProgGauge : nullptr, false, false, keepOldFiles);
    // A repair that could not be written leaves the library as it was found.
    if (result != TAnalysis::Done)
      for (const auto& [backup, original] : keptAside) RenameFile(backup, original);
  }
  if (result != TAnalysis::Done) {
    if (result == TAnalysis::NoPictures)
      Warn("None of the remaining pictures of the library \"" + name + "\" can be read." + "   \r" +
           "The library was left as it is.");
    else
      TellNotMade(result, name);
    return;
  }
  RedrawLibrary();
  Inform(Interactive(98));
}

// ---- Delete ----

void DeleteLibrary() {
  if (Form1 == nullptr || LibraryListCount <= 1) return;
  const int32_t index = Form1->OpenLibCombo->ItemIndex() + 1;
  if (index < 1 || index > LibraryListCount || size_t(index) >= LibraryLists.size()) return;
  const std::string entry = LibraryLists[size_t(index)];
  const std::string name = entry.size() > 4 ? entry.substr(0, entry.size() - 4) : entry;
  if (!IsLibraryListEntry(entry)) {
    WarnBadName(name);
    return;
  }
  if (MessageDlg(Interactive(70) + "   \r" + Interactive(71) + " \"" + name + "\" ?   ", TMsgDlgType::mtWarning,
                 {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
    return;
  DeleteFile(LibPath + "/" + entry);
  DeleteFile(LibFile(name, ".dat"));
  DeleteFile(LibFile(name, ".jpg"));
  Form1->LibOneCombo->ClearItems();
  Form1->LibTwoCombo->ClearItems();
  Form1->OpenLibCombo->ClearItems();
  const bool wasCurrent = LibraryName == entry;
  if (RescanLibraryLists) RescanLibraryLists();
  // The lists now name another current library; its tiles replace the deleted one's in memory.
  if (wasCurrent && !LibraryName.empty() && LibraryName != entry && LibraryInit()) LoadLibraryData();
}

// ---- Merge ----

int32_t ReadLibraryListAt(int32_t offset, const std::string& listFile) {
  TStringList list;
  if (offset < 0 || !list.LoadFromFile(listFile)) return -1;
  const int32_t count = list.Count();
  if (TileFiles.size() < size_t(offset + count + 1)) TileFiles.resize(size_t(offset + count + 1));
  for (int32_t k = 1; k <= count; ++k) TileFiles[size_t(offset + k)] = list[k - 1];
  return count;
}

bool ReadLibraryDataAt(int32_t offset, int32_t count, const std::string& dataFile, std::string* reason) {
  std::string why;
  TLibraryData data;
  const bool ok = ReadDataAt(offset, count, dataFile, why, data);
  if (reason != nullptr) *reason = why;
  return ok;
}

void MergeLibraries() {
  MergeLibraries([](const std::string& name) {
    return Interface(157) + " (\"" + name + "\") " + Interactive(64) + "   ";
  });
}

void MergeLibraries(const std::function<std::string(const std::string& name)>& replaceQuestion) {
  if (Form1 == nullptr) return;
  const std::string name = Trim(Form1->NewLibEdit->Text());
  if (!IsPlainLibraryName(name)) {
    WarnBadName(name);
    return;
  }
  const int32_t one = Form1->LibOneCombo->ItemIndex() + 1, two = Form1->LibTwoCombo->ItemIndex() + 1;
  auto listed = [](int32_t k) { return k >= 1 && k <= LibraryListCount && size_t(k) < LibraryLists.size(); };
  if (!listed(one) || !listed(two) || one == two || LibraryLists[size_t(one)] == LibraryLists[size_t(two)]) {
    Warn("Please choose two different libraries to merge.");
    return;
  }
  const std::string first = LibraryLists[size_t(one)], second = LibraryLists[size_t(two)];
  for (const std::string& entry : {first, second}) {
    if (!IsLibraryListEntry(entry)) {
      WarnBadName(entry);
      return;
    }
  }
  const bool replacement = FileExists(LibFile(name, ".lst"));
  if (replacement && MessageDlg(replaceQuestion(name), TMsgDlgType::mtInformation,
                                {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
    return;

  TLibrarySnapshot previous;
  previous.Take();
  auto fail = [&previous](const std::string& library, const std::string& reason) {
    previous.Restore();
    Warn("The library \"" + library + "\" cannot be read (" + reason + ")." + "   \r" + "Nothing was merged.");
  };
  const std::string firstName = ChangeFileExt(first, ""), secondName = ChangeFileExt(second, "");
  TileFiles.assign(1, std::string());
  const int32_t p = ReadLibraryListAt(0, LibPath + "/" + first);
  if (p < 0) return fail(firstName, "its picture list cannot be read");
  const int32_t q = ReadLibraryListAt(p, LibPath + "/" + second);
  if (q < 0) return fail(secondName, "its picture list cannot be read");
  std::vector<std::string> files = std::move(TileFiles);
  ResetLibraryArrays(p + q);
  TileFiles = std::move(files);

  std::string reason;
  TLibraryData facts1, facts2;
  if (!ReadDataAt(0, p, LibFile(firstName, ".dat"), reason, facts1)) return fail(firstName, reason);
  if (!ReadDataAt(p, q, LibFile(secondName, ".dat"), reason, facts2)) return fail(secondName, reason);
  Support::ShellSortPaired(TileKeys.data(), TileOrder.data(), TileCount);
  BuildLumIndex(TileCount);
  // The merge measures no picture: the sizes come from the two libraries' data where they hold them.
  if (facts1.hasSizes && facts2.hasSizes) {
    const auto area = [](const TPictureSize& s) { return int64_t(s.Width) * s.Height; };
    LargestPicture = area(facts2.largest) > area(facts1.largest) ? facts2.largest : facts1.largest;
    SmallestPicture = area(facts2.smallest) < area(facts1.smallest) ? facts2.smallest : facts1.smallest;
  }

  const std::string stage = StagingName(name);
  if (!StageListAndData(stage) || !CommitStaged(stage, name, false)) {
    DeleteStaged(stage);
    previous.Restore();
    TellNotMade(TAnalysis::NotWritten, name);
    return;
  }
  // A replaced library's sheet shows other pictures; the loader makes a new one.
  if (replacement && FileExists(LibFile(name, ".jpg"))) DeleteFile(LibFile(name, ".jpg"));

  AddLibraryToLists(name);
  LibraryName = LibraryLists[size_t(LibraryListIndex)];
  RedrawLibrary();
  ShowLibraryStatus();
  Inform(Interactive(72));
}

// ---- Lists ----

void AddLibraryToLists(const std::string& name) {
  const std::string entry = name + ".lst";
  for (int32_t k = 1; k <= LibraryListCount && size_t(k) < LibraryLists.size(); ++k) {
    if (LibraryLists[size_t(k)] != entry) continue;
    LibraryListIndex = k;
    if (Form1 != nullptr) Form1->OpenLibCombo->SetItemIndex(k - 1);
    ShowLibraryDetails(entry);
    return;
  }
  ++LibraryListCount;
  if (LibraryLists.size() <= size_t(LibraryListCount)) LibraryLists.resize(size_t(LibraryListCount) + 1);
  LibraryLists[size_t(LibraryListCount)] = entry;
  if (Form1 != nullptr) {
    Form1->LibOneCombo->AddItem(name);
    Form1->LibTwoCombo->AddItem(name);
    Form1->OpenLibCombo->AddItem(name);
    Form1->OpenLibCombo->SetItemIndex(Form1->OpenLibCombo->Count() - 1);
  }
  LibraryListIndex = LibraryListCount;
  // The list now names the new library; its facts follow, not those of the library loaded before.
  ShowLibraryDetails(entry);
}

}  // namespace LibraryIO
