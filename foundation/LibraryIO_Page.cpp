// The library page: the folder tree and lists, the file types, the pictures chosen for a new library
// with their counts and sizes, and the shape preview of the resized copies.
#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/MainFormBase.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"

std::string FileTypesMask = "jpg,jpeg";

namespace LibraryIO {

std::string LibraryFolder;
std::vector<std::string> UnreadablePictures;
std::string FileListMask = "*.jpg;*.jpeg";
const char* const FileTypeLists[FileTypeCount] = {"jpg,jpeg", "png", "bmp", "gif", "tiff", "ico"};
std::vector<bool> FileTypeChecked = {true, false, false, false, false, false};

namespace {

using Support::AddLogLine;

constexpr int32_t kShellIconSize = 96;
constexpr int32_t kMinPictureSide = 24;
// The shape preview when its view has no size yet (no window).
constexpr int32_t kShapePreviewSize = 150;
const char* const kFileTypeCaptions[FileTypeCount] = {"JPEG", "PNG", "BMP", "GIF", "TIFF", "ICO"};

// The items of LibTreeView and FileListView as folders.
std::vector<std::string> TreeItemFolders, ListItemFolders;

}  // namespace

// Here because the page's folder lists are private to this file.
void ResetState() {
  StopThumbnailScans();
  LibraryName.clear();
  LibraryLists.assign(1, std::string());
  LibraryListIndex = LibraryListCount = 0;
  FileTypesMask = "jpg,jpeg";
  GridSize = 3;
  TileCount = 0;
  LibraryDataMissing = false;
  TileFiles.assign(1, std::string());
  TileR = TileG = TileB = TTileChannel();
  TileKeys.assign(1, 0);
  TileOrder.assign(1, 0);
  LumIndex.assign(256, 1);
  LargestPicture = SmallestPicture = TPictureSize();
  CellR = CellG = CellB = CellA = TCellBlocks();
  CellMeanR = CellMeanG = CellMeanB = CellMeanA = CellLum = 0;
  RedrawLibraryViews = nullptr;
  LibraryThreads = 0;
  RescanLibraryLists = nullptr;
  CommitRename = RenameFile;
  LibraryFolder.clear();
  FileListMask = "*.jpg;*.jpeg";
  FileTypeChecked = {true, false, false, false, false, false};
  TreeItemFolders.clear();
  ListItemFolders.clear();
  UnreadablePictures.clear();
}

namespace {

std::vector<std::string> MaskExtensions() {
  std::vector<std::string> exts;
  for (const std::string& ext : SplitString(FileTypesMask, ','))
    if (!Trim(ext).empty()) exts.push_back(std::string(".").append(Trim(ext)));
  return exts;
}

// Full paths of the folder's files of the chosen types, sorted by name.
std::vector<std::string> FolderPictures(const std::string& folder) {
  std::vector<std::string> files;
  if (folder.empty() || !DirectoryExists(folder)) return files;
  for (const std::string& name : ListFiles(folder, MaskExtensions()))
    files.push_back(IncludeTrailingPathDelimiter(folder) + name);
  return files;
}

std::vector<std::string> VisibleSubfolders(const std::string& folder) {
  std::vector<std::string> subfolders;
  for (const std::string& name : ListFolders(folder))
    if (!name.empty() && name[0] != '.') subfolders.push_back(name);
  return subfolders;
}

void FillFileListBox() {
  TListBox* box = Form1->FileListBox;
  box->Items.clear();
  for (const std::string& file : FolderPictures(LibraryFolder)) box->Items.push_back(ExtractFileName(file));
  box->Selected.assign(box->Items.size(), false);
  box->ItemIndex = -1;
  box->Refresh();
}

// The files of the folder that the count leaves out are named where the count is shown.
void NameUnreadablePictures() {
  std::string hint;
  if (!UnreadablePictures.empty()) {
    hint = "Cannot be read:";
    for (const std::string& file : UnreadablePictures) {
      hint += '\n';
      hint += ExtractFileName(file);
    }
  }
  Form1->Label6->SetHint(hint);
  Form1->AvailBmpLbl->SetHint(hint);
}

void ShowPictureCounts() {
  Form1->Label6->SetCaption(
      Format("%d (%d)", int(Form1->LibImgFiles->Count()), int(Form1->FileListBox->Items.size())));
  NameUnreadablePictures();
}

// A finished scan of the folder's pictures: those that could not be read are named.
void TakeFolderScan(const std::vector<std::string>& unreadable) {
  if (Form1 == nullptr) return;
  UnreadablePictures = unreadable;
  for (const std::string& file : unreadable) Support::AddLogLine("Cannot read the picture \"" + file + "\"");
  NameUnreadablePictures();
}

std::string SizeText(const TPictureSize& s) { return Format("%d x %d", int(s.Width), int(s.Height)); }

}  // namespace

// ---- Folders and file types ----

void InitLibraryPage(const std::string& folder) {
  if (Form1 == nullptr) return;
  std::vector<std::string> captions(kFileTypeCaptions, kFileTypeCaptions + FileTypeCount);
  Form1->FileTypesCombo->SetItems(captions);
  Form1->FileTypesCombo->SetItemIndex(0);
  Form1->LibImgFiles->MultiSelect = true;
  Form1->LibBrowser->ThumbWidth = Form1->LibBrowser->ThumbHeight = kShellIconSize;
  Form1->LibBrowser->Update();
  UpdateResizeLabel();
  ShowLibraryFolder(folder);
}

void ShowLibraryFolder(const std::string& folder) {
  if (Form1 == nullptr) return;
  std::string path = folder.size() > 1 ? ExcludeTrailingPathDelimiter(folder) : folder;
  if (path.empty() || !DirectoryExists(path)) return;
  LibraryFolder = path;

  // The tree: every folder from the root down to this one, then its subfolders one step further in.
  TreeItemFolders.clear();
  std::vector<std::string> captions;
  std::string walked;
  int32_t depth = 0;
  TreeItemFolders.push_back("/");
  captions.push_back("/");
  for (const std::string& part : SplitString(path, '/')) {
    if (part.empty()) continue;
    walked.append("/").append(part);
    ++depth;
    TreeItemFolders.push_back(walked);
    captions.push_back(std::string(size_t(depth) * 3, ' ') + part);
  }
  const int32_t current = int32_t(TreeItemFolders.size()) - 1;
  const std::vector<std::string> subfolders = VisibleSubfolders(path);
  ListItemFolders.clear();
  for (const std::string& name : subfolders) {
    const std::string sub = (path == "/" ? std::string() : path) + "/" + name;
    TreeItemFolders.push_back(sub);
    captions.push_back(std::string(size_t(depth + 1) * 3, ' ') + name);
    ListItemFolders.push_back(sub);
  }
  TListBox* tree = Form1->LibTreeView;
  tree->Items = captions;
  tree->Selected.assign(captions.size(), false);
  tree->ItemIndex = current;
  tree->Refresh();

  TListBox* list = Form1->FileListView;
  list->Items = subfolders;
  list->Selected.assign(subfolders.size(), false);
  list->ItemIndex = -1;
  list->Refresh();
  FillFileListBox();
}

std::string LibraryTreeFolder(int32_t item) {
  return item >= 0 && size_t(item) < TreeItemFolders.size() ? TreeItemFolders[size_t(item)] : std::string();
}

std::string LibraryListFolder(int32_t item) {
  return item >= 0 && size_t(item) < ListItemFolders.size() ? ListItemFolders[size_t(item)] : std::string();
}

void SetImageFileTypes() {
  FileTypeChecked.resize(FileTypeCount, false);
  std::string types;
  for (int32_t k = 0; k < FileTypeCount; ++k) {
    if (!FileTypeChecked[size_t(k)]) continue;
    if (!types.empty()) types += ",";
    types += FileTypeLists[k];
  }
  if (types.empty()) {
    FileTypeChecked[0] = true;
    types = FileTypeLists[0];
  }
  FileTypesMask = types;
  FileListMask = std::string("*.").append(StringReplaceAll(types, ",", ";*."));
  AddLogLine(std::string("Filetypes: ").append(FileListMask));
  if (Form1 == nullptr) return;
  FillFileListBox();
  UpdateImageCount();
}

// ---- Thumbnails of a folder, off the event loop's thread ----

namespace {

// Thumbnails that join a view in one turn of the event loop: few enough that a click waits no longer
// than a frame or two, and fewer than any folder worth a scan, so the loop always turns in between.
constexpr size_t kThumbnailsPerTurn = 24;

// The picture of one file as a thumbnail item, or nothing when it cannot be read.
std::optional<TThumbnailView::TThumbItem> ReadThumbnail(const std::string& file, int32_t width, int32_t height) {
  // A view of its own per picture, so the decoding runs off the shown view.
  TThumbnailView one("thumbnail");
  one.ThumbWidth = width;
  one.ThumbHeight = height;
  try {
    if (one.AddFile(file)) return one.Item(0);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

bool EventLoopRunning() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread() && QThread::currentThread()->loopLevel() > 0;
}

// One view's scan: a driver thread decodes the pictures on all cores in their order and hands them
// over; the event loop's thread moves them into the view (only it touches the view and the bar).
class TThumbnailScan {
 public:
  TThumbnailScan(uint64_t id, TThumbnailView* view, std::vector<std::string> files, TGauge* bar)
      : id_(id), view_(view), bar_(bar), files_(std::move(files)), width_(view->ThumbWidth),
        height_(view->ThumbHeight), read_(files_.size()) {
    driver_ = std::thread([this] { Drive(); });
  }
  ~TThumbnailScan() { Stop(); }
  TThumbnailScan(const TThumbnailScan&) = delete;
  TThumbnailScan& operator=(const TThumbnailScan&) = delete;

  void Stop() {
    stop_ = true;
    if (driver_.joinable()) driver_.join();
  }
  // Moves a turn's worth of thumbnails into the view; true once every picture has been handed over.
  bool Deliver(bool& more) {
    std::vector<std::optional<TThumbnailView::TThumbItem>> batch;
    std::vector<std::string> batchFiles;
    bool complete = false;
    {
      std::lock_guard lock(mutex_);
      while (!ready_.empty() && batch.size() < kThumbnailsPerTurn) {
        batch.push_back(std::move(ready_.front()));
        ready_.pop_front();
        batchFiles.push_back(std::move(readyFiles_.front()));
        readyFiles_.pop_front();
      }
      more = !ready_.empty();
      if (!more) posted_ = false;
      complete = driven_ && !more;
    }
    for (size_t k = 0; k < batch.size(); ++k) {
      if (batch[k])
        view_->AddItem(std::move(*batch[k]));
      else
        unreadable_.push_back(batchFiles[k]);
    }
    delivered_ += int32_t(batch.size());
    if (bar_ != nullptr && !batch.empty()) bar_->SetProgress(delivered_);
    return complete;
  }
  TGauge* Bar() const { return bar_; }
  const std::vector<std::string>& Unreadable() const { return unreadable_; }
  TScanDone done;
  uint64_t Id() const { return id_; }
  static void PostDelivery(uint64_t id);

 private:
  void Drive() {
    RunInPictureOrder(
        int32_t(files_.size()), [this](int32_t i) { read_[size_t(i)] = ReadThumbnail(files_[size_t(i)], width_, height_); },
        [this](int32_t i) {
          Hand([&] {
            ready_.push_back(std::move(read_[size_t(i)]));
            readyFiles_.push_back(files_[size_t(i)]);
          });
          return !stop_;
        });
    Hand([this] { driven_ = true; });
  }
  // Changes the shared state and asks the event loop for a delivery unless one is on its way.
  void Hand(const std::function<void()>& change) {
    bool post = false;
    {
      std::lock_guard lock(mutex_);
      change();
      post = !posted_;
      posted_ = true;
    }
    if (post) PostDelivery(id_);
  }

  const uint64_t id_;
  TThumbnailView* const view_;
  TGauge* const bar_;
  const std::vector<std::string> files_;
  const int32_t width_, height_;
  std::vector<std::optional<TThumbnailView::TThumbItem>> read_;  // by the workers, one slot each
  std::mutex mutex_;
  std::deque<std::optional<TThumbnailView::TThumbItem>> ready_;  // decoded, in file order
  std::deque<std::string> readyFiles_;  // the file of each entry of ready_
  bool posted_ = false, driven_ = false;
  std::atomic<bool> stop_{false};
  int32_t delivered_ = 0;
  std::vector<std::string> unreadable_;  // by the event loop's thread
  std::thread driver_;
};

// The scans under way by view; only the event loop's thread touches this.
std::map<const TThumbnailView*, std::unique_ptr<TThumbnailScan>> ThumbnailScans;
uint64_t LastScanId = 0;

void EndScan(std::map<const TThumbnailView*, std::unique_ptr<TThumbnailScan>>::iterator it) {
  std::unique_ptr<TThumbnailScan> scan = std::move(it->second);
  ThumbnailScans.erase(it);
  scan->Stop();
  if (TGauge* bar = scan->Bar()) {
    bar->SetProgress(0);
    bar->SetEnabled(false);
  }
}

void DeliverThumbnails(uint64_t id) {
  auto it = std::find_if(ThumbnailScans.begin(), ThumbnailScans.end(),
                         [id](const auto& entry) { return entry.second->Id() == id; });
  if (it == ThumbnailScans.end()) return;  // stopped meanwhile
  bool more = false;
  if (it->second->Deliver(more)) {
    const TScanDone done = it->second->done;
    const std::vector<std::string> unreadable = it->second->Unreadable();
    EndScan(it);
    if (done) done(unreadable);
  } else if (more) {
    TThumbnailScan::PostDelivery(id);
  }
}

void StopThumbnailScan(const TThumbnailView& view) {
  auto running = ThumbnailScans.find(&view);
  if (running != ThumbnailScans.end()) EndScan(running);
}

void TThumbnailScan::PostDelivery(uint64_t id) {
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [id] { DeliverThumbnails(id); }, Qt::QueuedConnection);
}

}  // namespace

std::vector<std::string> AddThumbnails(TThumbnailView& view, const std::vector<std::string>& files) {
  std::vector<std::string> unreadable;
  const int32_t n = int32_t(files.size());
  const int32_t tw = view.ThumbWidth, th = view.ThumbHeight;
  std::vector<std::optional<TThumbnailView::TThumbItem>> items(static_cast<size_t>(n));
  RunInPictureOrder(
      n, [&](int32_t i) { items[size_t(i)] = ReadThumbnail(files[size_t(i)], tw, th); },
      [&](int32_t i) {
        if (items[size_t(i)])
          view.AddItem(std::move(*items[size_t(i)]));
        else
          unreadable.push_back(files[size_t(i)]);
        if (i % 8 == 0) ProcessMessages();
        return true;
      });
  return unreadable;
}

void ScanThumbnails(TThumbnailView& view, const std::vector<std::string>& files, TGauge* bar, TScanDone done) {
  StopThumbnailScan(view);
  if (files.empty()) {
    if (done) done({});
    return;
  }
  if (!EventLoopRunning()) {
    const std::vector<std::string> unreadable = AddThumbnails(view, files);
    if (done) done(unreadable);
    return;
  }
  if (bar != nullptr) {
    bar->SetMaxValue(int32_t(files.size()));
    bar->SetProgress(0);
    bar->SetEnabled(true);
  }
  auto scan = std::make_unique<TThumbnailScan>(++LastScanId, &view, files, bar);
  scan->done = std::move(done);
  ThumbnailScans[&view] = std::move(scan);
}

bool ThumbnailScanRunning(const TThumbnailView& view) { return ThumbnailScans.count(&view) != 0; }

void FinishThumbnailScan(const TThumbnailView& view) {
  while (ThumbnailScanRunning(view)) {
    ProcessMessages();
    if (ThumbnailScanRunning(view)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void StopThumbnailScans() {
  while (!ThumbnailScans.empty()) EndScan(ThumbnailScans.begin());
}

// ---- The pictures of a new library ----

void ShowSelectedImagesInfo() { ShowSelectedImagesInfo(false); }

void ShowSelectedImagesInfo(bool logPictures) {
  if (Form1 == nullptr) return;
  TThumbnailView* view = Form1->LibImgFiles;
  FinishThumbnailScan(*view);
  TGauge* bar = Form1->LibCountBar;
  bar->SetMaxValue(view->Count());
  bar->SetEnabled(true);
  Form1->LibMinLbl->SetEnabled(true);
  Form1->LibMaxLbl->SetEnabled(true);
  int64_t largestArea = 0, smallestArea = 1000000000;
  // A removed picture's successor moves into its place and is looked at in the next turn.
  int32_t i = 0, seen = 0;
  if (logPictures) Support::AddLogLine(Format("libmaxcount=%d", int(view->Count())));
  while (i < view->Count() && !Form1->EscapePressed) {
    try {
      bar->SetProgress(++seen);
      const TThumbnailView::TThumbItem& item = view->Item(i);
      const TPictureSize size{item.PictureWidth, item.PictureHeight};
      if (size.Width < kMinPictureSide || size.Height < kMinPictureSide) {
        view->DeleteItem(i);
        ProcessMessages();
        continue;
      }
      if (logPictures)
        Support::AddLogLine(Format("%d %d %d %s", int(i), int(size.Width), int(size.Height), item.FileName.c_str()));
      const int64_t area = int64_t(size.Width) * size.Height;
      if (area > largestArea) {
        largestArea = area;
        LargestPicture = size;
        Form1->LibMaxLbl->SetCaption(SizeText(size));
      }
      if (area < smallestArea) {
        smallestArea = area;
        SmallestPicture = size;
        Form1->LibMinLbl->SetCaption(SizeText(size));
      }
    } catch (const std::exception&) {  // one picture's trouble does not stop the count
    }
    ++i;
    ProcessMessages();
  }
  ShowPictureCounts();
  bar->SetProgress(0);
  bar->SetEnabled(false);
}

void ShowImageListView() {
  if (Form1 == nullptr) return;
  Form1->LibImgFiles->SetVisible(true);
  Form1->LibBrowser->SetVisible(false);
}

void ShowShellView() {
  if (Form1 == nullptr) return;
  TThumbnailView* browser = Form1->LibBrowser;
  StopThumbnailScan(*browser);
  browser->ThumbWidth = browser->ThumbHeight = kShellIconSize;
  browser->Clear();
  browser->SetVisible(true);
  Form1->LibImgFiles->SetVisible(false);
  Form1->RemoveFileBtn->SetEnabled(false);
  ScanThumbnails(*browser, FolderPictures(LibraryFolder));
}

void DeleteSelectedImages() {
  if (Form1 == nullptr) return;
  Form1->LibImgFiles->DeleteSelected();
  Form1->LibImgFiles->Update();
  ShowPictureCounts();
}

void UpdateImageCount() {
  if (Form1 == nullptr) return;
  const int32_t pictures = Form1->LibImgFiles->Count();
  const int32_t files = int32_t(Form1->FileListBox->Items.size());
  ShowPictureCounts();
  if (pictures < 1 && files < 1) {
    Form1->Label6->SetEnabled(false);
    Form1->AvailBmpLbl->SetEnabled(false);
    return;
  }
  Form1->Label6->SetEnabled(true);
  Form1->AvailBmpLbl->SetEnabled(true);
  Form1->RemoveFileBtn->SetEnabled(true);
  // The pictures of the folder chosen before must not join the new folder's.
  StopThumbnailScan(*Form1->LibImgFiles);
  Form1->LibImgFiles->Clear();
  ProcessMessages();
  UnreadablePictures.clear();
  ScanThumbnails(*Form1->LibImgFiles, FolderPictures(LibraryFolder), Form1->LibCountBar, TakeFolderScan);
  // Image 4 marks a selection of a size that is quick to analyse.
  Form1->AddLibBtn->SetImageIndex(files <= 100 ? 4 : 2);
}

// ---- Shape of the resized copies ----

void UpdateResizeLabel() {
  if (Form1 == nullptr) return;
  Form1->LibResizeLbl->SetCaption(Interface(88));
  const int32_t s = Form1->LibResizeBar->Position();
  const float r = float(Form1->LibRatioBar->Position()) / 100.0f;
  const float c = r * r - 1.5f * r + 1.0f;
  const int32_t h = int32_t(Round(s / double(c)));
  Form1->Label26->SetCaption(Format("= %d x %d", int(s), int(h)));

  TImageView* view = Form1->LibPic32;
  const int32_t vw = view->ViewWidth > 0 ? view->ViewWidth : kShapePreviewSize;
  const int32_t vh = view->ViewHeight > 0 ? view->ViewHeight : kShapePreviewSize;
  if (view->Picture.Width() != vw || view->Picture.Height() != vh) {
    view->Picture = TBitmap32(vw, vh, clWhite32);
    view->Picture.FrameRect(view->Picture.BoundsRect(), Color32(160, 160, 160));
  }
  if (view->Layers.empty()) view->Layers.resize(1);
  TImageView::TLayer& layer = view->Layers[0];  // the shape layer
  layer.X = layer.Y = 0;
  layer.Scaled = true;
  layer.Bitmap = TBitmap32(vw, vh, clTransparent32);
  const TColor32 face = WinColorToColor32(Form1->StyleFaceColour);
  if (c > 1) {
    const double g = double(h) / s * vh;
    const int32_t top = int32_t(Round((vh - g) / 2)), bottom = int32_t(Round((vh + g) / 2));
    layer.Bitmap.FillRect(TRect{0, 0, vw, top}, face);
    layer.Bitmap.FillRect(TRect{0, bottom, vw, vh}, face);
  } else {
    const double g = h > 0 ? double(s) / h * vw : vw;
    const int32_t left = int32_t(Round((vw - g) / 2)), right = int32_t(Round((vw + g) / 2));
    layer.Bitmap.FillRect(TRect{0, 0, left, vh}, face);
    layer.Bitmap.FillRect(TRect{right, 0, vw, vh}, face);
  }
  view->Update();
}

void ToggleLibraryPanels() {
  if (Form1 == nullptr) return;
  if (Form1->LibMgtPanel->Visible()) {
    Form1->LibMgtPanel->SetVisible(false);
    Form1->LibSelectPanel->SetVisible(true);
    Form1->RemoveFileBtn->SetEnabled(true);
  } else {
    Form1->LibMgtPanel->SetVisible(true);
    Form1->LibSelectPanel->SetVisible(false);
  }
}

}  // namespace LibraryIO
