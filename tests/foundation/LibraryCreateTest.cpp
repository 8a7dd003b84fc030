// Library creation and maintenance: resized copies and their crop, the analysis of a picture list
// (broken pictures, all cores against one), replacing a library only on success, the integrity check
// and repair, merging, deleting, library names, and the library page's counts and labels.
#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QImage>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/FoundationState.h"
#include "foundation/Functions.h"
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
#include "tests/support/TestSupport.h"

using namespace LibraryIO;

namespace {

// The whole file as one string, bytes included, so any change in a file shows in a comparison.
std::string ReadAll(const std::string& path) {
  std::string content;
  ReadFileText(path, content);
  return content;
}

// The file's lines as TStringList reads them, for comparing list files entry by entry.
std::vector<std::string> Lines(const std::string& path) {
  TStringList list;
  list.LoadFromFile(path);
  return list.Lines;
}

// ASSERT_TRUE in a void helper ends only this helper on failure; the calling test goes on and
// reports it.
void WriteText(const std::string& path, const std::string& text) {
  ForceDirectories(ExtractFileDir(path));
  ASSERT_TRUE(WriteFileAtomic(path, text));
}

// Quality 95; a failed save throws, so the test errors out instead of working on a missing file.
std::string WriteJpeg(const std::string& path, const TBitmap32& bmp) {
  ForceDirectories(ExtractFileDir(path));
  if (!Pictures::SavePicture(bmp, path, TPictureFormat::Jpeg, 95)) throw std::runtime_error("cannot write " + path);
  return path;
}

// Saves through QImage itself, so pixel formats that TBitmap32 does not hold (palette, gray,
// 16-bit) reach the PNG as they are.
std::string WriteQImage(const std::string& path, const QImage& image) {
  ForceDirectories(ExtractFileDir(path));
  if (!image.save(QString::fromStdString(path), "PNG")) throw std::runtime_error("cannot write " + path);
  return path;
}

// A picture with varied blocks, so signatures and keys differ from picture to picture.
TBitmap32 Pattern(int w, int h, int seed) {
  // Every channel is a sum taken mod 256; for seed 3 pixel (0, 0) is (111, 183, 51), and each seed
  // shifts all three channels.
  TBitmap32 bmp(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      bmp.SetPixel(x, y, Color32(uint8_t((x * 3 + seed * 37) % 256), uint8_t((y * 5 + seed * 61) % 256),
                                 uint8_t((x + y + seed * 17) % 256)));
  return bmp;
}

// Fixture for the library tests: fresh globals, both forms installed, a dialog recorder, a library
// folder inside a temporary home, and the texts that the tests compare messages against.
class LibraryCreate : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFoundationState();
    form_ = std::make_unique<TMainFormBase>();
    Form1 = form_.get();
    form6_ = std::make_unique<TForm6>();
    Form6 = form6_.get();
    recorder_ = InstallDialogRecorder();
    LibPath = home_ / "Libraries";
    ASSERT_TRUE(ForceDirectories(LibPath));
    // Index and text pairs written into InteractiveTexts, so messages built from these entries can
    // be compared as whole strings.
    const std::pair<int, const char*> interactive[] = {
        {64, "already exists. Do you want to replace it?"}, {65, "Library creation"},
        {66, "Enter the name of the library"}, {67, "Please specify a new library folder"},
        {69, "Resizing picture"}, {70, "Only the list files are deleted."}, {71, "Are you sure to delete the library"},
        {72, "The merged library is ready and active."}, {79, "ERROR: the following library files could not be found"},
        {80, "Do you want to remove these images from the library?"}, {81, "Library integrity checked"},
        {85, "Error: cannot read library file"}, {98, "Library repaired successfully"}, {173, "and"},
        {174, "more missing files."}, {177, "The new library has been saved and is ready for use"}};
    for (const auto& [n, text] : interactive) InteractiveTexts[size_t(n)] = text;
    InterfaceTexts[88] = "Resize w x h";
    InterfaceTexts[157] = "Library";
  }
  // Clears the form globals and the dialog handler so nothing points at objects of a finished
  // test.
  void TearDown() override {
    Form1 = nullptr;
    Form6 = nullptr;
    SetDialogHandler(nullptr);
  }
  std::string Lib(const std::string& file) const { return LibPath + "/" + file; }
  std::string Pic(const std::string& file) const { return home_ / ("pics/" + file); }

  // A library made by the analysis and listed as the current one.
  void MakeLibrary(const std::string& name, const std::vector<std::string>& files) {
    TStringList list;
    list.Lines = files;
    ASSERT_TRUE(AnalyseLibraryPictures(name, list, nullptr));
    AddLibraryToLists(name);
    LibraryName = name + ".lst";
  }
  // One uniform gray 64 x 48 PNG per value, named prefix plus a count from 1, e.g. "a1.png" for
  // the first value.
  std::vector<std::string> UniformPictures(const std::string& prefix, const std::vector<int>& grays) {
    std::vector<std::string> files;
    for (size_t k = 0; k < grays.size(); ++k) {
      const auto g = uint8_t(grays[k]);
      files.push_back(TestSupport::WriteUniformPng(Pic(Format("%s%d.png", prefix.c_str(), int(k + 1))), 64, 48,
                                                   Color32(g, g, g)));
    }
    return files;
  }
  // LibA (4 tiles) and LibB (2 tiles, made last, so in memory), with a source of 2 x 4 cells whose
  // ratio label shows LibB's 2 tiles for 8 cells.
  void MakeTwoLibrariesForEightCells() {
    Functions::CreateViewLayers();
    Form1->SourceLoaded = true;
    MakeLibrary("LibA", UniformPictures("a", {20, 40, 60, 80}));
    MakeLibrary("LibB", UniformPictures("b", {100, 120}));
    XCells = 2;
    YCells = 4;
    Functions::CalculateAndShowSize();
    ASSERT_EQ(Form1->Label7->Caption(), Interface(75) + ": 0.2x");
  }
  // The text of every recorded message, in the order shown.
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : recorder_->Messages) texts.push_back(m.text);
    return texts;
  }
  // True when any recorded message contains part.
  bool Told(const std::string& part) const {
    for (const auto& m : recorder_->Messages)
      if (m.text.find(part) != std::string::npos) return true;
    return false;
  }

  TestSupport::TempHome home_;
  std::unique_ptr<TMainFormBase> form_;
  std::unique_ptr<TForm6> form6_;
  // Records each message and input request, and answers them from its queues InputAnswers,
  // FileAnswers and Answers.
  std::shared_ptr<TDialogRecorder> recorder_;
};

// ---- Resized copies ----

struct ResizeCase {
  // Ratio bar position, expected pixel size of the copy, and the expected size label.
  int ratio;
  int width, height;
  const char* label;
};

class ResizeShapes : public LibraryCreate, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeShapes, CopiesAndTheSizeLabelFollowTheBars) {
  const ResizeCase c = GetParam();
  // Resize bar at 150 for every case; only the ratio bar varies.
  Form1->LibResizeBar->SetPosition(150);
  Form1->LibRatioBar->SetPosition(c.ratio);
  TStringList list;
  list.Add(WriteJpeg(Pic("photo.jpg"), Pattern(640, 480, 3)));
  const std::string folder = home_ / "copies";
  ASSERT_TRUE(ForceDirectories(folder));
  // Cleared first so the test shows that the resize leaves the flag set.
  bgo = false;
  ResizeLibraryPictures(folder, list);
  EXPECT_TRUE(bgo);
  // The list is rewritten in place to the path of each copy in the target folder.
  ASSERT_EQ(list.Lines, std::vector<std::string>{folder + "/photo.jpg"});
  int32_t w = 0, h = 0;
  ASSERT_TRUE(Pictures::ReadPictureSize(list[0], w, h));
  EXPECT_EQ(w, c.width);
  EXPECT_EQ(h, c.height);
  // CellShape is the copy's width over its height, e.g. 250 / 90 for ratio -50.
  EXPECT_FLOAT_EQ(CellShape, float(c.width) / float(c.height));
  EXPECT_FALSE(Form6->Visible());

  UpdateResizeLabel();
  EXPECT_EQ(Form1->Label26->Caption(), c.label);
  EXPECT_EQ(Form1->LibResizeLbl->Caption(), "Resize w x h");
}

// Ratio 0 gives a 150 x 150 copy, -50 a 250 x 90 copy with label "= 150 x 75", 50 a 100 x 225 copy
// with label "= 150 x 300".
INSTANTIATE_TEST_SUITE_P(Ratios, ResizeShapes,
                         ::testing::Values(ResizeCase{0, 150, 150, "= 150 x 150"}, ResizeCase{-50, 250, 90, "= 150 x 75"},
                                           ResizeCase{50, 100, 225, "= 150 x 300"}),
    [](const auto& info) { return TestSupport::RowName("Ratio " + std::to_string(info.param.ratio)); });

TEST_F(LibraryCreate, SquareCopyOfAWidePictureKeepsOnlyItsMiddle) {
  // For ratio 1 on 4000 x 3000 the kept square is 3000 high, starting at (4000 - 3000) / 2 = 500.
  const TRect kept = AspectCropRect(4000, 3000, 1.0f);
  EXPECT_EQ(kept, (TRect{500, 0, 3500, 3000}));

  // Red bands cover exactly the two strips outside the kept square.
  TBitmap32 picture(4000, 3000, Color32(40, 120, 200));
  picture.FillRect(TRect{0, 0, 500, 3000}, Color32(255, 0, 0));
  picture.FillRect(TRect{3500, 0, 4000, 3000}, Color32(255, 0, 0));
  TStringList list;
  // WriteUniformPng gives the path; SavePicture then overwrites that file with the wide picture.
  list.Add(TestSupport::WriteUniformPng(Pic("wide.png"), 8, 8, clWhite32));
  ASSERT_TRUE(Pictures::SavePicture(picture, list[0], TPictureFormat::Png));
  Form1->LibRatioBar->SetPosition(0);
  Form1->LibResizeBar->SetPosition(150);
  ResizeLibraryPictures(home_ / "copies", list);
  ASSERT_EQ(list.Count(), 1);
  TBitmap32 copy;
  ASSERT_TRUE(Pictures::LoadPicture(list[0], copy));
  ASSERT_EQ(copy.Width(), 150);
  ASSERT_EQ(copy.Height(), 150);
  // The largest red value in the copy; a trace of either band would raise it.
  int reddest = 0;
  for (int y = 0; y < copy.Height(); ++y)
    for (int x = 0; x < copy.Width(); ++x) reddest = std::max<int>(reddest, RedComponent(copy.Pixel(x, y)));
  EXPECT_LT(reddest, 90);  // the middle's red is 40; a band would bring 255
}

// Two pictures share the base name "a"; the copy takes the name of the first listed, a.jpg.
TEST_F(LibraryCreate, TwoPicturesOfOneNameGiveOneCopyOfTheFirst) {
  TStringList list;
  list.Add(WriteJpeg(Pic("a.jpg"), TBitmap32(200, 200, Color32(0, 0, 255))));
  list.Add(TestSupport::WriteUniformPng(Pic("a.png"), 200, 200, Color32(255, 0, 0)));
  const std::string folder = home_ / "copies";
  ResizeLibraryPictures(folder, list);
  ASSERT_EQ(list.Lines, std::vector<std::string>{folder + "/a.jpg"});
  EXPECT_EQ(ListFiles(folder), std::vector<std::string>{"a.jpg"});
  TBitmap32 copy;
  ASSERT_TRUE(Pictures::LoadPicture(list[0], copy));
  // High blue shows the copy came from the blue JPEG, not the red PNG.
  EXPECT_GT(BlueComponent(copy.Pixel(75, 75)), 200);

  // A copy already in the folder is left as it is and not listed.
  const std::string before = ReadAll(folder + "/a.jpg");
  // A second run into the same folder for a.png finds a.jpg already there: no copy is written and
  // the list ends empty.
  list.Clear();
  list.Add(Pic("a.png"));
  ResizeLibraryPictures(folder, list);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(ReadAll(folder + "/a.jpg"), before);
}

TEST_F(LibraryCreate, ResizingStopsWhenTheRunIsCancelled) {
  TStringList list;
  for (int k = 0; k < 6; ++k) list.Add(WriteJpeg(Pic(Format("c%d.jpg", k)), Pattern(120, 90, k)));
  // A no-op repaint keeps the progress window from painting during the test.
  Form6->OnRepaint = [](TObject*) {};
  // The progress window's Cancel clears the run flag; no copy is written after it.
  Form6->ProgGauge->SetProgress(0);
  bgo = true;
  int checks = 0;
  // Sync runs at each progress label update; on the second one ExitForm6 acts as the Cancel
  // button.
  Form6->ProgLbl->Sync = [&checks] {
    if (++checks == 2) Form6->ExitForm6(nullptr);
  };
  ResizeLibraryPictures(home_ / "copies", list);
  Form6->ProgLbl->Sync = nullptr;
  // At least one copy was made before the stop, and not all six.
  EXPECT_GE(list.Count(), 1);
  EXPECT_LT(list.Count(), 6);
  // Each listed copy is on disk and no unlisted copy is.
  EXPECT_EQ(int(ListFiles(home_ / "copies").size()), list.Count());
  // The flag is set again after the run, so the next run is not born cancelled.
  EXPECT_TRUE(bgo);
}

TEST_F(LibraryCreate, ALibraryFromACancelledResizingSaysHowManyPicturesItHolds) {
  for (int k = 0; k < 6; ++k)
    ASSERT_TRUE(Form1->LibImgFiles->AddFile(WriteJpeg(Pic(Format("c%d.jpg", k)), Pattern(120, 90, k))));
  ShowLibraryFolder(home_ / "pics");
  // With the resize box checked, CreateLibrary makes copies first and builds the library from
  // them.
  Form1->CBLibResize->SetChecked(true);
  // Answers the name question with "Part" and the folder question with the copies folder.
  recorder_->InputAnswers.push_back("Part");
  recorder_->FileAnswers.push_back(home_ / "copies");
  Form6->OnRepaint = [](TObject*) {};
  int checks = 0;
  Form6->ProgLbl->Sync = [&checks] {
    if (++checks == 2) Form6->ExitForm6(nullptr);
  };
  CreateLibrary();
  Form6->ProgLbl->Sync = nullptr;
  const int32_t made = int32_t(ListFiles(home_ / "copies").size());
  ASSERT_GE(made, 1);
  ASSERT_LT(made, 6);
  // The library holds exactly the copies made before the stop.
  EXPECT_EQ(TileCount, made);
  // The ready message gains a line naming how many of the six chosen pictures the library holds.
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The new library has been saved and is ready for use   \r" +
                                                     Format("The library holds %d of the 6 chosen pictures.   ",
                                                            int(made))});
}

// ---- Analysis ----

TEST_F(LibraryCreate, BrokenPicturesAreLeftOutAndTheOthersAnalysed) {
  // Five good pictures in varied formats and five broken entries; the analysis must keep exactly
  // the good ones.
  std::vector<std::string> good, all;
  good.push_back(TestSupport::WriteUniformPng(Pic("01_plain.png"), 64, 64, Color32(200, 100, 50)));
  good.push_back(WriteJpeg(Pic("02_photo.jpg"), Pattern(120, 90, 1)));
  // Two colours in the palette and every pixel set to index 1, so the true colour is gray 128.
  QImage palette(64, 64, QImage::Format_Indexed8);
  palette.setColorTable({qRgb(10, 20, 30), qRgb(128, 128, 128)});
  palette.fill(1);
  good.push_back(WriteQImage(Pic("03_palette.png"), palette));
  QImage gray(64, 64, QImage::Format_Grayscale8);
  gray.fill(QColor(77, 77, 77));
  good.push_back(WriteQImage(Pic("04_gray.png"), gray));
  QImage deep(64, 64, QImage::Format_RGBA64);
  deep.fill(QColor(0, 255, 0));
  good.push_back(WriteQImage(Pic("05_deep.png"), deep));

  // Broken in five ways: an empty file, text, a JPEG cut in half, an 8 x 8 picture, and a missing
  // file.
  WriteText(Pic("06_empty.jpg"), "");
  WriteText(Pic("07_text.jpg"), "this is not a picture\r\n");
  const std::string whole = ReadAll(WriteJpeg(Pic("08_cut.jpg"), Pattern(200, 150, 2)));
  WriteText(Pic("08_cut.jpg"), whole.substr(0, whole.size() / 2));
  TestSupport::WriteUniformPng(Pic("09_tiny.png"), 8, 8, clWhite32);
  const std::vector<std::string> broken = {Pic("06_empty.jpg"), Pic("07_text.jpg"), Pic("08_cut.jpg"),
                                           Pic("09_tiny.png"), Pic("10_missing.jpg")};
  // Broken ones between the good ones.
  for (size_t k = 0; k < good.size(); ++k) {
    all.push_back(good[k]);
    all.push_back(broken[k % broken.size()]);
  }
  TStringList list;
  list.Lines = all;
  // LibCountBar serves as the progress bar and is back at 0 when the analysis ends.
  ASSERT_TRUE(AnalyseLibraryPictures("Mixed", list, Form1->LibCountBar));
  EXPECT_EQ(TileCount, 5);
  // The list file holds the good pictures in their given order, the broken ones left out.
  EXPECT_EQ(Lines(Lib("Mixed.lst")), good);
  EXPECT_TRUE(FileExists(Lib("Mixed.dat")));
  EXPECT_TRUE(FileExists(Lib("Mixed.jpg")));
  EXPECT_EQ(Form1->LibCountBar->Progress(), 0);
  // Palette, gray and 16-bit pictures come out with their true colours.
  EXPECT_EQ(TileR[3][2][2], 128);
  EXPECT_EQ(TileG[4][1][1], 77);
  EXPECT_EQ(TileB[4][3][3], 77);
  EXPECT_EQ(TileG[5][2][2], 255);
  EXPECT_EQ(TileR[5][2][2], 0);
  // The 120 x 90 JPEG is the largest of the good pictures.
  EXPECT_EQ(LargestPicture.Width * LargestPicture.Height, 120 * 90);
  // Broken pictures are left out without any message.
  EXPECT_TRUE(recorder_->Messages.empty());
}

// 23 files, of which those with k mod 7 = 3 (k = 3, 10, 17) are broken, leaving 20 tiles; every
// thread count must give the same result.
TEST_F(LibraryCreate, AllCoresGiveWhatOneCoreGives) {
  std::vector<std::string> files;
  for (int k = 0; k < 23; ++k) {
    if (k % 7 == 3) {
      WriteText(Pic(Format("p%02d.jpg", k)), "broken");
      files.push_back(Pic(Format("p%02d.jpg", k)));
    } else {
      files.push_back(WriteJpeg(Pic(Format("p%02d.jpg", k)), Pattern(160 + k * 7, 120 + k * 3, k)));
    }
  }
  struct Result {
    std::vector<std::string> tileFiles;
    std::vector<int32_t> keys, order, lum, r, g, b;
    std::string lst, sheet;
    std::vector<std::string> dat;
    std::vector<std::string> copies;
    std::vector<std::string> copyBytes;
  };
  // Runs the resize and the analysis with the given thread count and gathers everything both
  // produce.
  auto run = [&](int threads, const std::string& name) {
    LibraryThreads = threads;
    Result out;
    TStringList list;
    list.Lines = files;
    const std::string folder = home_ / ("copies" + name);
    // The resize runs into a folder of its own for each run, and only the copies' names are kept,
    // so the runs can be compared.
    ResizeLibraryPictures(folder, list);
    out.copies = list.Lines;
    for (auto& f : out.copies) {
      out.copyBytes.push_back(ReadAll(f));
      f = ExtractFileName(f);
    }
    // The analysis reads the original files again, not the copies.
    list.Lines = files;
    EXPECT_TRUE(AnalyseLibraryPictures(name, list, nullptr));
    out.tileFiles = TileFiles;
    out.keys = TileKeys;
    out.order = TileOrder;
    out.lum = LumIndex;
    // TileCount + 1 blocks of BlockStride values each, tile 0 included, so every written value is
    // compared.
    out.r.assign(TileR.Data(), TileR.Data() + (TileCount + 1) * BlockStride);
    out.g.assign(TileG.Data(), TileG.Data() + (TileCount + 1) * BlockStride);
    out.b.assign(TileB.Data(), TileB.Data() + (TileCount + 1) * BlockStride);
    out.lst = ReadAll(Lib(name + ".lst"));
    out.sheet = ReadAll(Lib(name + ".jpg"));
    out.dat = Lines(Lib(name + ".dat"));
    // Erase removes the fifth and sixth lines of the .dat.
    out.dat.erase(out.dat.begin() + 4, out.dat.begin() + 6);  // random numbers and time stamp
    return out;
  };
  const Result one = run(1, "One");
  const Result all = run(0, "All");
  const Result three = run(3, "Three");
  // 23 files less the 3 broken ones.
  EXPECT_EQ(TileCount, 20);
  for (const Result* r : {&all, &three}) {
    EXPECT_EQ(r->tileFiles, one.tileFiles);
    EXPECT_EQ(r->keys, one.keys);
    EXPECT_EQ(r->order, one.order);
    EXPECT_EQ(r->lum, one.lum);
    EXPECT_EQ(r->r, one.r);
    EXPECT_EQ(r->g, one.g);
    EXPECT_EQ(r->b, one.b);
    EXPECT_EQ(r->lst, one.lst);
    EXPECT_EQ(r->sheet, one.sheet);
    EXPECT_EQ(r->dat, one.dat);
    EXPECT_EQ(r->copies, one.copies);
    EXPECT_EQ(r->copyBytes, one.copyBytes);
  }
  // The signatures are those of the whole decoded pictures.
  TBitmap32 first;
  // A reference signature computed from the whole decoded first picture.
  ASSERT_TRUE(Support::LoadPictureChecked(files[0], first));
  const int32_t tile1 = 1;
  TTileSignature expected;
  ASSERT_TRUE(ComputeTileSignature(first, expected));
  // One block of tile 1 from each of the red and green planes must equal the matching entries of
  // that signature.
  EXPECT_EQ(TileR[tile1][2][3], expected.R[6]);
  EXPECT_EQ(TileG[tile1][3][1], expected.G[7]);
}

// An empty list and a list of an empty file and a missing file both return false, and the library
// folder stays empty.
TEST_F(LibraryCreate, AnEmptyListOrOneWithoutReadablePicturesWritesNothing) {
  TStringList list;
  EXPECT_FALSE(AnalyseLibraryPictures("Nothing", list, nullptr));
  WriteText(Pic("x.jpg"), "");
  list.Add(Pic("x.jpg"));
  list.Add(Pic("gone.png"));
  EXPECT_FALSE(AnalyseLibraryPictures("Nothing", list, nullptr));
  EXPECT_TRUE(ListFiles(LibPath).empty());
}

// ---- Creating a library ----

TEST_F(LibraryCreate, CreatedLibraryIsListedAndCurrent) {
  // AddFile accepts each picture into the library view.
  for (const std::string& f : UniformPictures("n", {50, 100, 150})) ASSERT_TRUE(Form1->LibImgFiles->AddFile(f));
  ShowLibraryFolder(home_ / "pics");
  recorder_->InputAnswers.push_back("Holiday");
  CreateLibrary();
  ASSERT_EQ(recorder_->InputRequests.size(), 1u);
  // The suggested name joins the folder name and the picture count: "pics" and 3.
  EXPECT_EQ(recorder_->InputRequests[0].value, "pics 3");
  EXPECT_EQ(recorder_->InputRequests[0].caption, "Library creation");
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The new library has been saved and is ready for use   "});
  EXPECT_EQ(TileCount, 3);
  // The new library becomes current, is the one listed entry, is chosen in the combo, and is named
  // in the status bar.
  EXPECT_EQ(LibraryName, "Holiday.lst");
  EXPECT_EQ(LibraryListCount, 1);
  EXPECT_EQ(Form1->OpenLibCombo->Items(), std::vector<std::string>{"Holiday"});
  EXPECT_EQ(Form1->OpenLibCombo->ItemIndex(), 0);
  EXPECT_EQ(Form1->StatusBar->PanelText(4), " Library: Holiday");
  // Each library is three files of one name: .lst, .dat and .jpg.
  for (const char* ext : {".lst", ".dat", ".jpg"}) EXPECT_TRUE(FileExists(Lib(std::string("Holiday") + ext)));
}

TEST_F(LibraryCreate, NoLibraryWhenEveryPictureIsRejected) {
  WriteText(Pic("bad1.jpg"), "text");
  WriteText(Pic("bad2.jpg"), "");
  // AddItem puts entries into the view directly, so the two broken files reach CreateLibrary.
  TThumbnailView::TThumbItem item;
  for (const char* f : {"bad1.jpg", "bad2.jpg"}) {
    item.FileName = Pic(f);
    Form1->LibImgFiles->AddItem(item);
  }
  recorder_->InputAnswers.push_back("Empty");
  CreateLibrary();
  EXPECT_TRUE(ListFiles(LibPath).empty());
  EXPECT_EQ(LibraryListCount, 0);
  // The user gets one warning and no ready message.
  ASSERT_EQ(recorder_->Messages.size(), 1u);
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtWarning);
  EXPECT_TRUE(Told("No library was made"));
  EXPECT_FALSE(Told("ready for use"));
}

TEST_F(LibraryCreate, ReplacingKeepsTheOldFilesUntilTheNewOnesAreMade) {
  // Keep is made first and then Current, so Current is the library in memory.
  MakeLibrary("Keep", UniformPictures("k", {60, 90}));
  MakeLibrary("Current", UniformPictures("c", {10, 20, 30}));
  const std::vector<std::string> currentFiles = TileFiles;
  const std::vector<int32_t> currentKeys = TileKeys;
  std::string old[3];
  const char* exts[3] = {".lst", ".dat", ".jpg"};
  for (int k = 0; k < 3; ++k) old[k] = ReadAll(Lib(std::string("Keep") + exts[k]));

  // Every picture broken: the old library stays whole.
  WriteText(Pic("broken.jpg"), "no picture");
  TThumbnailView::TThumbItem item;
  item.FileName = Pic("broken.jpg");
  Form1->LibImgFiles->AddItem(item);
  // Answers the name question with an existing name and the replace question with Yes.
  recorder_->InputAnswers.push_back("Keep");
  recorder_->Answers.push_back(mrYes);
  CreateLibrary();
  // The replace question comes first, before any picture is read.
  EXPECT_EQ(recorder_->Messages.at(0).text, "Library (\"Keep\") already exists. Do you want to replace it?   ");
  EXPECT_TRUE(Told("No library was made"));
  // All three files of Keep are byte for byte as before the failed run.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(ReadAll(Lib(std::string("Keep") + exts[k])), old[k]);
  EXPECT_EQ(TileFiles, currentFiles);

  // Good pictures: the files are replaced, the current library stays in memory.
  Form1->LibImgFiles->Clear();
  // Four new pictures for the second attempt.
  const std::vector<std::string> fresh = UniformPictures("f", {200, 220, 240, 250});
  for (const std::string& f : fresh) ASSERT_TRUE(Form1->LibImgFiles->AddFile(f));
  recorder_->InputAnswers.push_back("Keep");
  recorder_->Answers.push_back(mrYes);
  CreateLibrary();
  EXPECT_EQ(Lines(Lib("Keep.lst")), fresh);
  // The second line of the .dat holds the tile count, 4, right-aligned in eight characters.
  EXPECT_EQ(Lines(Lib("Keep.dat")).at(1), "       4");
  // Keep is not current, so replacing its files leaves the library in memory as it was.
  EXPECT_EQ(TileFiles, currentFiles);
  EXPECT_EQ(TileKeys, currentKeys);
  EXPECT_EQ(LibraryName, "Current.lst");
  // Replacing does not list Keep a second time.
  EXPECT_EQ(LibraryListCount, 2);
  EXPECT_TRUE(Told("ready for use"));
  // No staging file is left behind.
  for (const std::string& f : ListFiles(LibPath)) EXPECT_NE(f[0], '.') << f;

  // Escape on the question leaves everything as it was.
  recorder_->InputAnswers.push_back("Keep");
  // Cancel on the replace question is taken as No.
  recorder_->Answers.push_back(mrCancel);
  const std::string keepList = ReadAll(Lib("Keep.lst"));
  Form1->LibImgFiles->Clear();
  ASSERT_TRUE(Form1->LibImgFiles->AddFile(fresh[0]));
  CreateLibrary();
  EXPECT_EQ(ReadAll(Lib("Keep.lst")), keepList);
}

// A disk that fails the n-th rename of a commit: the library stays the old set, never a mix.
class FailingCommit : public LibraryCreate, public ::testing::WithParamInterface<int> {};

// Whatever rename fails, Keep's three files stay the old set and the user is told the library
// cannot be written.
TEST_P(FailingCommit, OldLibraryStaysWholeAndTheUserIsTold) {
  MakeLibrary("Keep", UniformPictures("k", {60, 90}));
  const char* exts[3] = {".lst", ".dat", ".jpg"};
  std::string old[3];
  for (int k = 0; k < 3; ++k) old[k] = ReadAll(Lib(std::string("Keep") + exts[k]));
  int renames = 0;
  // Counts every rename; the rename whose number equals the parameter returns false without
  // renaming, since && stops before RenameFile, and the others rename.
  CommitRename = [&renames](const std::string& from, const std::string& to) {
    return ++renames != GetParam() && RenameFile(from, to);
  };
  const std::vector<std::string> fresh = UniformPictures("f", {200, 220, 240});
  for (const std::string& f : fresh) ASSERT_TRUE(Form1->LibImgFiles->AddFile(f));
  recorder_->InputAnswers.push_back("Keep");
  recorder_->Answers.push_back(mrYes);
  CreateLibrary();
  // The hook is a global, so it is restored before the checks.
  CommitRename = RenameFile;
  // The commit reached the rename that was made to fail.
  ASSERT_GE(renames, GetParam());
  for (int k = 0; k < 3; ++k) EXPECT_EQ(ReadAll(Lib(std::string("Keep") + exts[k])), old[k]) << exts[k];
  EXPECT_TRUE(Told("cannot be written"));
  // Dot-named staging files are removed after a failed commit too.
  for (const std::string& f : ListFiles(LibPath)) EXPECT_NE(f[0], '.') << f;
}

// Renames 1-3 move the old files aside, 4-6 put the new ones in place (the .lst last).
INSTANTIATE_TEST_SUITE_P(Renames, FailingCommit, ::testing::Values(1, 3, 4, 6),
                         [](const auto& row) { return "FailingRename" + std::to_string(row.param); });

// The user stops the making of a library halfway: no library file changes, nothing is listed or
// loaded, and the user is told.
enum class TStop { CancelButton, EscapeOnMainWindow, EscapeOnProgressWindow };
// How the user stops the making, and whether the new library takes an existing name.
struct StopCase {
  TStop stop;
  bool replacing;  // the new library takes the name of an existing one
  const char* name;
};
class StoppedMaking : public LibraryCreate, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppedMaking, LeavesEveryLibraryFileAsItWas) {
  MakeLibrary("Keep", UniformPictures("k", {60, 90}));
  // The name and content of every library file before the run, to compare after it.
  const std::vector<std::string> before = ListFiles(LibPath);
  std::vector<std::string> bytes;
  for (const std::string& f : before) bytes.push_back(ReadAll(Lib(f)));
  const std::vector<std::string> tiles = TileFiles;
  const std::vector<int32_t> keys = TileKeys;

  // Eight pictures, so the making is still running when the gauge reaches 3.
  for (int k = 0; k < 8; ++k) ASSERT_TRUE(Form1->LibImgFiles->AddFile(WriteJpeg(Pic(Format("m%d.jpg", k)), Pattern(80, 60, k))));
  Form6->OnRepaint = [](TObject*) {};
  Form1->EscapePressed = true;  // left from before: it must not stop the making
  const TStop stop = GetParam().stop;
  // Fires once, at gauge value 3 while the run flag is still set, with one of the three stops.
  Form6->ProgGauge->Sync = [stop] {
    if (Form6->ProgGauge->Progress() != 3 || !bgo) return;
    if (stop == TStop::CancelButton) Form6->ExitForm6(nullptr);
    if (stop == TStop::EscapeOnMainWindow) Form1->EscapePressed = true;
    if (stop == TStop::EscapeOnProgressWindow) Form6->FormKeyUp(TForm6::VirtualKeyEscape);
  };
  const std::string name = GetParam().replacing ? "Keep" : "Fresh";
  recorder_->InputAnswers.push_back(name);
  if (GetParam().replacing) recorder_->Answers.push_back(mrYes);
  CreateLibrary();
  Form6->ProgGauge->Sync = nullptr;

  // The gauge stayed at 3, so the work stopped at the stop.
  EXPECT_EQ(Form6->ProgGauge->Progress(), 3) << "the making went no further than where it was stopped";
  ASSERT_EQ(ListFiles(LibPath), before) << "no file added, none removed, no staging file left";
  for (size_t k = 0; k < before.size(); ++k) EXPECT_EQ(ReadAll(Lib(before[k])), bytes[k]) << before[k];
  EXPECT_EQ(TileFiles, tiles);
  EXPECT_EQ(TileKeys, keys);
  EXPECT_EQ(LibraryName, "Keep.lst");
  EXPECT_EQ(LibraryListCount, 1);
  EXPECT_EQ(recorder_->LastText(), "The making of the library \"" + name + "\" was cancelled; no library file was changed.   ");
  EXPECT_FALSE(Told("ready for use"));
  EXPECT_FALSE(Form6->Visible());
  EXPECT_TRUE(bgo) << "the next run starts with the flag set";
  EXPECT_FALSE(Form6->EscapeCancels) << "Escape only hides the window again after the making";
}

// Both ways of cancelling with and without replacing, and Escape on the progress window for a new
// library.
INSTANTIATE_TEST_SUITE_P(
    Stops, StoppedMaking,
    ::testing::Values(StopCase{.stop = TStop::CancelButton, .replacing = true, .name = "CancelWhileReplacing"},
                      StopCase{.stop = TStop::EscapeOnMainWindow, .replacing = true, .name = "EscapeWhileReplacing"},
                      StopCase{.stop = TStop::EscapeOnProgressWindow, .replacing = false, .name = "EscapeOnProgressNew"},
                      StopCase{.stop = TStop::CancelButton, .replacing = false, .name = "CancelWhileNew"}),
    [](const auto& row) { return std::string(row.param.name); });

// A candidate name and whether it must be accepted.
struct NameCase {
  const char* name;
  bool plain;
};

class LibraryNames : public ::testing::TestWithParam<NameCase> {};

// The name check and the check of list entries agree: a name is accepted exactly when name +
// ".lst" is a list entry.
TEST_P(LibraryNames, OnlyPlainNamesBecomeFileNames) {
  EXPECT_EQ(IsPlainLibraryName(GetParam().name), GetParam().plain) << GetParam().name;
  EXPECT_EQ(IsLibraryListEntry(std::string(GetParam().name) + ".lst"), GetParam().plain);
}

// Dots inside a name and non-ASCII letters pass; empty names, path parts, leading dots, "..",
// blanks at either end and control characters are refused.
INSTANTIATE_TEST_SUITE_P(Names, LibraryNames,
                         ::testing::Values(NameCase{"Holiday 2024", true}, NameCase{"Ünïcode (2)", true},
                                           NameCase{"a.b", true}, NameCase{"", false}, NameCase{"../up", false},
                                           NameCase{"a/b", false}, NameCase{"a\\b", false}, NameCase{".hidden", false},
                                           NameCase{"..", false}, NameCase{" lead", false}, NameCase{"trail ", false},
                                           NameCase{"tab\there", false}, NameCase{"line\nbreak", false}),
    [](const auto& info) {
      // The row index is added so test names stay distinct.
      return std::string(info.param.plain ? "Plain_" : "Refused_") + TestSupport::RowName(info.param.name) + "_" +
             std::to_string(info.index);
    });

TEST_F(LibraryCreate, NamesThatAreNotPlainAreRefusedEverywhere) {
  const std::vector<std::string> files = UniformPictures("s", {80, 160});
  for (const std::string& f : files) ASSERT_TRUE(Form1->LibImgFiles->AddFile(f));
  // 200 characters pass and 201 do not.
  EXPECT_FALSE(IsPlainLibraryName(std::string(201, 'x')));
  EXPECT_TRUE(IsPlainLibraryName(std::string(200, 'x')));

  // Two create attempts and two merges with refused names, the last with an empty name.
  recorder_->InputAnswers.push_back("../escaped");
  CreateLibrary();
  recorder_->InputAnswers.push_back("/tmp/abs");
  CreateLibrary();
  Form1->NewLibEdit->SetText("../merged");
  MergeLibraries();
  Form1->NewLibEdit->SetText("");
  MergeLibraries();
  // One refusal message per attempt, four in all.
  EXPECT_EQ(recorder_->Messages.size(), 4u);
  for (const auto& m : recorder_->Messages) EXPECT_NE(m.text.find("cannot be a library name"), std::string::npos);
  EXPECT_TRUE(ListFiles(LibPath).empty());
  // No file appears at the top of the temporary home either.
  EXPECT_TRUE(ListFiles(home_.Path()).empty());
  EXPECT_FALSE(FileExists(home_ / "escaped.lst"));

  // A list entry from the settings that is not a plain name is never deleted through.
  LibraryLists = {"", "Fine.lst", "../outside.lst"};
  LibraryListCount = 2;
  WriteText(home_ / "outside.lst", "keep me");
  Form1->OpenLibCombo->SetItems({"Fine", "../outside"});
  // Chooses "../outside" for deletion; its file outside the library folder must survive.
  Form1->OpenLibCombo->SetItemIndex(1);
  recorder_->Answers.push_back(mrYes);
  DeleteLibrary();
  EXPECT_TRUE(FileExists(home_ / "outside.lst"));
}

// ---- Integrity check and repair ----

TEST_F(LibraryCreate, IntegrityCheckListsFiveAndCountsTheRest) {
  // Nine pictures with distinct grays, so each tile can be told apart.
  const std::vector<std::string> files = UniformPictures("i", {10, 40, 70, 100, 130, 160, 190, 220, 250});
  MakeLibrary("Album", files);
  Form1->FormReady = true;
  // Pictures 2 to 7 in list order are deleted; with the damaged eighth that is 7 bad entries.
  for (int k = 1; k <= 6; ++k) DeleteFile(files[size_t(k)]);
  WriteText(files[7], "123456789");  // 9 bytes: there, but damaged
  recorder_->Answers.push_back(mrYes);
  CheckLibraryIntegrity();

  ASSERT_GE(recorder_->Messages.size(), 1u);
  // The first five bad entries are named and the rest counted: 7 - 5 = 2 more.
  std::string expected = "ERROR: the following library files could not be found: \r\r";
  for (int k = 1; k <= 5; ++k) expected += files[size_t(k)] + "   \r";
  expected += "and 2 more missing files.\r\rDo you want to remove these images from the library?";
  EXPECT_EQ(recorder_->Messages[0].text, expected);
  EXPECT_EQ(recorder_->Messages[0].type, TMsgDlgType::mtWarning);

  // Yes: the old files are kept as .err, the library holds the two survivors.
  EXPECT_TRUE(FileExists(Lib("Album_dat.err")));
  // The old list is kept under the .err name as it was, all nine entries.
  EXPECT_TRUE(FileExists(Lib("Album_lst.err")));
  EXPECT_EQ(Lines(Lib("Album_lst.err")), files);
  // Only the first and the ninth pictures survive, in their order.
  EXPECT_EQ(Lines(Lib("Album.lst")), (std::vector<std::string>{files[0], files[8]}));
  EXPECT_EQ(TileCount, 2);
  EXPECT_EQ(recorder_->LastText(), "Library repaired successfully   ");
  // The repair leaves the progress window's Cancel button enabled and the window hidden.
  EXPECT_TRUE(Form6->CancelBtn->Enabled());
  EXPECT_FALSE(Form6->Visible());

  // A second check of the repaired library finds nothing missing.
  recorder_->Messages.clear();
  CheckLibraryIntegrity();
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Library integrity checked: 100% OK    "});
}

TEST_F(LibraryCreate, RepairWithoutSurvivorsTellsTheUserAndKeepsTheLibrary) {
  const std::vector<std::string> files = UniformPictures("r", {30, 60});
  // Every picture of the library is deleted, so no tile can survive a repair.
  MakeLibrary("Lost", files);
  Form1->FormReady = true;
  for (const std::string& f : files) DeleteFile(f);
  const std::string list = ReadAll(Lib("Lost.lst")), data = ReadAll(Lib("Lost.dat"));
  recorder_->Answers.push_back(mrYes);
  CheckLibraryIntegrity();
  EXPECT_TRUE(Told("None of the pictures of the library \"Lost\" can be found."));
  EXPECT_EQ(ReadAll(Lib("Lost.lst")), list);
  EXPECT_EQ(ReadAll(Lib("Lost.dat")), data);
  EXPECT_FALSE(FileExists(Lib("Lost_lst.err")));
  // The library in memory keeps its two tiles.
  EXPECT_EQ(TileCount, 2);

  // No answer but No: nothing happens either.
  recorder_->Messages.clear();
  // Answering No leaves the question as the only message.
  recorder_->Answers.push_back(mrNo);
  CheckLibraryIntegrity();
  EXPECT_EQ(recorder_->Messages.size(), 1u);
}

// ---- Merge ----

TEST_F(LibraryCreate, MergingThreeAndTwoTilesGivesFiveWithTheirOwnKeys) {
  MakeLibrary("Three", UniformPictures("a", {200, 50, 120}));
  MakeLibrary("Two", UniformPictures("b", {90, 250}));
  // Two was made last, so TileFiles holds its files; index 0 is skipped, as tiles count from 1.
  const std::vector<std::string> twoFiles = {TileFiles.begin() + 1, TileFiles.end()};
  std::vector<int32_t> twoKeyOfTile(3);
  // TileOrder maps a position in key order to a tile number; this records the key of each of Two's
  // tiles by tile number.
  for (int p = 1; p <= 2; ++p) twoKeyOfTile[size_t(TileOrder[size_t(p)])] = TileKeys[size_t(p)];

  Form1->LibOneCombo->SetItemIndex(0);
  Form1->LibTwoCombo->SetItemIndex(1);
  Form1->NewLibEdit->SetText("Both");
  MergeLibraries();
  EXPECT_EQ(recorder_->LastText(), "The merged library is ready and active.   ");
  ASSERT_EQ(TileCount, 5);
  // Two's tiles follow Three's three tiles as tiles 4 and 5.
  EXPECT_EQ(TileFiles[4], twoFiles[0]);
  EXPECT_EQ(TileFiles[5], twoFiles[1]);
  for (int p = 1; p <= 5; ++p) {
    const int32_t t = TileOrder[size_t(p)];
    // A tile from Two keeps its key: tile t maps to Two's tile t - 3.
    if (t >= 4) {
      EXPECT_EQ(TileKeys[size_t(p)], twoKeyOfTile[size_t(t - 3)]) << "tile " << t;
    }
    // The merged keys stay in ascending order by position.
    if (p > 1) {
      EXPECT_LE(TileKeys[size_t(p - 1)], TileKeys[size_t(p)]);
    }
  }
  // Tiles 4 and 5 carry Two's gray values 90 and 250.
  EXPECT_EQ(TileG[4][2][2], 90);
  EXPECT_EQ(TileG[5][2][2], 250);
  EXPECT_EQ(LibraryName, "Both.lst");
  EXPECT_EQ(LibraryListCount, 3);
  EXPECT_EQ(Form1->LibTwoCombo->Items().back(), "Both");
  EXPECT_EQ(Lines(Lib("Both.lst")).size(), 5u);
  EXPECT_EQ(Lines(Lib("Both.dat")).at(1), "       5");
  // A merge writes a list and a .dat but no .jpg.
  EXPECT_FALSE(FileExists(Lib("Both.jpg")));

  // Loading the merged library reads back what was merged.
  LibraryName = "Both.lst";
  // Reading the merged files back from disk gives the same colour data.
  ASSERT_TRUE(LibraryInit());
  ASSERT_TRUE(LoadLibraryData());
  EXPECT_EQ(TileG[5][2][2], 250);
}

TEST_F(LibraryCreate, MergeAtOnceMakesTheLibraryOfTheOfferedName) {
  MakeLibrary("One", UniformPictures("a", {20, 40}));
  MakeLibrary("Two", UniformPictures("b", {60}));
  Form1->LibOneCombo->SetItemIndex(0);
  Form1->LibTwoCombo->SetItemIndex(1);
  // The new-name field starts with this default, and the merge uses it as it is.
  EXPECT_EQ(Form1->NewLibEdit->Text(), "MyMergedLibrary");
  MergeLibraries();
  EXPECT_EQ(recorder_->LastText(), "The merged library is ready and active.   ");
  EXPECT_EQ(Lines(Lib("MyMergedLibrary.lst")).size(), 3u);
}

TEST_F(LibraryCreate, MergeChecksItsSourcesAndAsksBeforeReplacing) {
  MakeLibrary("One", UniformPictures("a", {20, 40}));
  MakeLibrary("Two", UniformPictures("b", {60}));
  Form1->NewLibEdit->SetText("Joined");
  Form1->LibOneCombo->SetItemIndex(1);
  // Both combos choose the same library, which is refused.
  Form1->LibTwoCombo->SetItemIndex(1);
  MergeLibraries();
  EXPECT_TRUE(Told("two different libraries"));
  EXPECT_FALSE(FileExists(Lib("Joined.lst")));

  // An existing name: Escape (or closing the question) means No.
  Form1->LibOneCombo->SetItemIndex(0);
  Form1->NewLibEdit->SetText("One");
  const std::string before = ReadAll(Lib("One.lst"));
  // Cancel on the replace question leaves One's list as it was.
  recorder_->Answers.push_back(mrCancel);
  MergeLibraries();
  EXPECT_EQ(recorder_->LastText(), "Library (\"One\") already exists. Do you want to replace it?   ");
  EXPECT_EQ(ReadAll(Lib("One.lst")), before);
  EXPECT_EQ(LibraryListCount, 2);

  // Yes replaces One with the merge of One and Two: 2 + 1 = 3 entries.
  recorder_->Answers.push_back(mrYes);
  MergeLibraries();
  EXPECT_EQ(Lines(Lib("One.lst")).size(), 3u);
  EXPECT_EQ(LibraryListCount, 2);  // listed once
  EXPECT_EQ(LibraryName, "One.lst");

  // A source whose colour data does not fit its list: nothing is written, memory kept.
  WriteText(Lib("Two.dat"), "Vantrell Library 16\r\n");
  // Two's .dat is now a single line that does not fit its list, so the merge must fail before it
  // writes.
  const std::vector<std::string> files = TileFiles;
  Form1->NewLibEdit->SetText("Third");
  MergeLibraries();
  EXPECT_TRUE(Told("Nothing was merged"));
  EXPECT_FALSE(FileExists(Lib("Third.lst")));
  EXPECT_EQ(TileFiles, files);
}

// "Open and info" describes the library its list names: a new library's facts replace those of the
// library loaded before, and a merged library shows its own count, not its first source's.
TEST_F(LibraryCreate, TheInfoFactsDescribeTheLibraryTheListNames) {
  // Label41 shows the tile count of the library the list names: 4 for LibA, then 2 for LibB.
  MakeLibrary("LibA", UniformPictures("a", {20, 40, 60, 80}));
  EXPECT_EQ(Form1->Label41->Caption(), "4");
  MakeLibrary("LibB", UniformPictures("b", {100, 120}));
  EXPECT_EQ(Form1->Label41->Caption(), "2");
  Form1->NewLibEdit->SetText("LibAB");
  Form1->LibOneCombo->SetItemIndex(0);
  Form1->LibTwoCombo->SetItemIndex(1);
  MergeLibraries();
  ASSERT_TRUE(FileExists(Lib("LibAB.lst")));
  EXPECT_EQ(Form1->OpenLibCombo->Text(), "LibAB");
  // The merged library shows its own count, 4 + 2 = 6.
  EXPECT_EQ(Form1->Label41->Caption(), "6");
}

// The ratio of tiles to cells follows the library in memory after a merge.
TEST_F(LibraryCreate, TheLibraryRatioFollowsAMerge) {
  // A fatal failure in the setup helper ends the test here.
  ASSERT_NO_FATAL_FAILURE(MakeTwoLibrariesForEightCells());
  Form1->NewLibEdit->SetText("LibAB");
  Form1->LibOneCombo->SetItemIndex(0);
  Form1->LibTwoCombo->SetItemIndex(1);
  MergeLibraries();
  EXPECT_EQ(Form1->Label7->Caption(), Interface(75) + ": 0.8x");  // 6 tiles
}

TEST_F(LibraryCreate, TheLibraryRatioFollowsDeletingTheCurrentLibrary) {
  ASSERT_NO_FATAL_FAILURE(MakeTwoLibrariesForEightCells());
  // Index 1 chooses LibB, the current library.
  Form1->OpenLibCombo->SetItemIndex(1);
  // The rescan hook leaves LibA as the one listed and current library.
  RescanLibraryLists = [] {
    LibraryLists = {"", "LibA.lst"};
    LibraryListCount = 1;
    LibraryName = "LibA.lst";
  };
  recorder_->Answers.push_back(mrYes);
  DeleteLibrary();
  EXPECT_EQ(Form1->Label7->Caption(), Interface(75) + ": 0.5x");  // LibA's 4 tiles
}

TEST_F(LibraryCreate, MergeUnderANameThatIsNoFileNameIsRefusedAndWritesNothing) {
  MakeLibrary("One", UniformPictures("a", {20, 40}));
  MakeLibrary("Two", UniformPictures("b", {60}));
  Form1->LibOneCombo->SetItemIndex(0);
  Form1->LibTwoCombo->SetItemIndex(1);
  // Every entry of the library folder with its content, so any added, removed or changed file
  // shows.
  auto libraryFolder = [this] {
    std::vector<std::string> state;
    for (const std::string& name : TestSupport::FolderEntries(LibPath)) state.push_back(name + "=" + ReadAll(Lib(name)));
    return state;
  };
  const std::vector<std::string> folderBefore = libraryFolder(), homeBefore = TestSupport::FolderEntries(home_.Path());
  const std::vector<std::string> filesBefore = TileFiles, listsBefore = LibraryLists;
  const std::string nameBefore = LibraryName;
  const int32_t countBefore = TileCount, listedBefore = LibraryListCount;

  // The name typed and the form it takes in the refusal; blank names appear as "".
  struct Case { const char* name; const char* shown; };
  const Case cases[] = {
      {"", ""}, {"   ", ""}, {"\t", ""}, {"../merged", "../merged"}, {"sub/dir", "sub/dir"}, {".hidden", ".hidden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("name \"") + c.name + "\"");
    recorder_->Messages.clear();
    Form1->NewLibEdit->SetText(c.name);
    MergeLibraries();
    ASSERT_EQ(recorder_->Messages.size(), 1u) << "the user is told, once";
    // rfind with start 0 returns 0 exactly when the message begins with the quoted name and
    // refusal.
    EXPECT_EQ(recorder_->Messages[0].text.rfind(std::string("\"") + c.shown + "\" cannot be a library name.", 0), 0u)
        << recorder_->Messages[0].text;
    EXPECT_EQ(libraryFolder(), folderBefore);
    EXPECT_EQ(TestSupport::FolderEntries(home_.Path()), homeBefore);
    EXPECT_EQ(TileFiles, filesBefore);
    EXPECT_EQ(TileCount, countBefore);
    EXPECT_EQ(LibraryLists, listsBefore);
    EXPECT_EQ(LibraryListCount, listedBefore);
    EXPECT_EQ(LibraryName, nameBefore);
  }
}

// ---- Delete and lists ----

TEST_F(LibraryCreate, DeleteNeedsTwoLibrariesAndRemovesOnlyTheListFiles) {
  const std::vector<std::string> pictures = UniformPictures("d", {30, 90});
  MakeLibrary("Only", pictures);
  // Counts calls of the rescan hook.
  int rescans = 0;
  RescanLibraryLists = [&rescans] { ++rescans; };
  // With one library nothing is asked and nothing deleted.
  DeleteLibrary();
  EXPECT_TRUE(recorder_->Messages.empty());
  EXPECT_TRUE(FileExists(Lib("Only.lst")));

  MakeLibrary("Second", UniformPictures("e", {120}));
  Form1->OpenLibCombo->SetItemIndex(0);
  recorder_->Answers.push_back(mrYes);
  DeleteLibrary();
  // The question shows both lines in one message.
  EXPECT_EQ(recorder_->Messages.at(0).text,
            "Only the list files are deleted.   \rAre you sure to delete the library \"Only\" ?   ");
  // All three files of the library go; the pictures themselves stay.
  for (const char* ext : {".lst", ".dat", ".jpg"}) EXPECT_FALSE(FileExists(Lib(std::string("Only") + ext)));
  EXPECT_TRUE(FileExists(Lib("Second.lst")));
  for (const std::string& p : pictures) EXPECT_TRUE(FileExists(p));
  // One rescan after the delete; this hook does not refill the combo, which is left empty.
  EXPECT_EQ(rescans, 1);
  EXPECT_EQ(Form1->OpenLibCombo->Count(), 0);

  // Deleting the current library brings the library the lists now start with into memory.
  MakeLibrary("Third", UniformPictures("t", {40, 80, 160}));
  // Lists and combo set by hand, Third being the one chosen and current.
  LibraryLists = {"", "Second.lst", "Third.lst"};
  LibraryListCount = 2;
  Form1->OpenLibCombo->SetItems({"Second", "Third"});
  Form1->OpenLibCombo->SetItemIndex(1);
  RescanLibraryLists = [] {
    LibraryLists = {"", "Second.lst"};
    LibraryListCount = 1;
    LibraryName = "Second.lst";
  };
  recorder_->Answers.push_back(mrYes);
  DeleteLibrary();
  EXPECT_FALSE(FileExists(Lib("Third.lst")));
  // Second holds one tile, now loaded in memory from its list.
  EXPECT_EQ(TileCount, 1);
  EXPECT_EQ(TileFiles[1], Lines(Lib("Second.lst")).at(0));
}

// ---- The library page ----

TEST_F(LibraryCreate, SelectedPicturesAreCountedMeasuredAndRemoved) {
  ShowLibraryFolder(home_ / "pics");
  // Five pictures, two of them too small in one dimension; only three stay in the view.
  const std::vector<std::string> files = {
      TestSupport::WriteUniformPng(Pic("p1.png"), 100, 80, clWhite32),
      TestSupport::WriteUniformPng(Pic("p2.png"), 20, 80, clWhite32),  // too narrow
      TestSupport::WriteUniformPng(Pic("p3.png"), 30, 23, clWhite32),  // too low, right after another
      TestSupport::WriteUniformPng(Pic("p4.png"), 300, 200, clWhite32),
      TestSupport::WriteUniformPng(Pic("p5.png"), 40, 30, clWhite32)};
  for (const std::string& f : files) ASSERT_TRUE(Form1->LibImgFiles->AddFile(f));
  ShowSelectedImagesInfo();
  EXPECT_EQ(Form1->LibImgFiles->FileNames(), (std::vector<std::string>{files[0], files[3], files[4]}));
  EXPECT_EQ(Form1->LibMaxLbl->Caption(), "300 x 200");
  EXPECT_EQ(Form1->LibMinLbl->Caption(), "40 x 30");
  // The caption after three pictures stayed in the view.
  EXPECT_EQ(Form1->Label6->Caption(), "3 (0)");
  EXPECT_FALSE(Form1->LibCountBar->Enabled());

  // Selects the first two remaining pictures, p1 and p4, so p5 is left.
  Form1->LibImgFiles->SetSelected(0, true);
  Form1->LibImgFiles->SetSelected(1, true);
  DeleteSelectedImages();
  EXPECT_EQ(Form1->LibImgFiles->FileNames(), std::vector<std::string>{files[4]});
}

TEST_F(LibraryCreate, TheFolderCountLeavesOutAndNamesPicturesThatCannotBeRead) {
  // One whole JPEG and one cut in half.
  WriteJpeg(home_ / "album/a_whole.jpg", Pattern(120, 90, 1));
  const std::string whole = ReadAll(WriteJpeg(home_ / "album/b_cut.jpg", Pattern(200, 150, 2)));
  WriteText(home_ / "album/b_cut.jpg", whole.substr(0, whole.size() / 2));
  InitLibraryPage(home_ / "album");
  UpdateImageCount();
  EXPECT_EQ(Form1->LibImgFiles->FileNames(), std::vector<std::string>{home_ / "album/a_whole.jpg"});
  ShowSelectedImagesInfo();
  EXPECT_EQ(Form1->Label6->Caption(), "1 (2)");
  // The unreadable file is kept in UnreadablePictures and named in the label's hint by its file
  // name alone.
  EXPECT_EQ(UnreadablePictures, std::vector<std::string>{home_ / "album/b_cut.jpg"});
  EXPECT_EQ(Form1->Label6->Hint(), "Cannot be read:\nb_cut.jpg");

  recorder_->InputAnswers.push_back("Album");
  // A library made from this folder takes only the readable picture.
  CreateLibrary();
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The new library has been saved and is ready for use   "});
  EXPECT_EQ(TileCount, 1);
}

TEST_F(LibraryCreate, FolderTreeFileTypesAndImageCount) {
  TestSupport::WriteUniformPng(home_ / "album/b.png", 32, 32, clWhite32);
  WriteJpeg(home_ / "album/a.JPG", TBitmap32(40, 30, clWhite32));
  WriteJpeg(home_ / "album/c.jpeg", TBitmap32(40, 30, clWhite32));
  WriteText(home_ / "album/notes.txt", "x");
  ASSERT_TRUE(ForceDirectories(home_ / "album/sub"));
  ASSERT_TRUE(ForceDirectories(home_ / "album/.hidden"));
  InitLibraryPage(home_ / "album");
  EXPECT_EQ(Form1->FileTypesCombo->Count(), FileTypeCount);
  EXPECT_EQ(LibraryFolder, home_ / "album");
  // The default mask matches a.JPG and c.jpeg regardless of case; b.png and notes.txt are not
  // shown.
  EXPECT_EQ(Form1->FileListBox->Items, (std::vector<std::string>{"a.JPG", "c.jpeg"}));
  // The subfolder is listed; the dot-named folder is not.
  EXPECT_EQ(Form1->FileListView->Items, std::vector<std::string>{"sub"});
  const int32_t current = Form1->LibTreeView->ItemIndex;
  // The tree item after the current folder is its subfolder, and item 0 is the root.
  EXPECT_EQ(LibraryTreeFolder(current), home_ / "album");
  EXPECT_EQ(LibraryTreeFolder(current + 1), home_ / "album/sub");
  EXPECT_EQ(LibraryTreeFolder(0), "/");
  EXPECT_EQ(LibraryListFolder(0), home_ / "album/sub");
  // An index past the listed subfolders gives "".
  EXPECT_EQ(LibraryListFolder(1), "");

  // Checking the second and fifth types gives the mask "png,tiff".
  FileTypeChecked = {false, true, false, false, true, false};
  SetImageFileTypes();
  EXPECT_EQ(FileTypesMask, "png,tiff");
  EXPECT_EQ(FileListMask, "*.png;*.tiff");
  EXPECT_EQ(Form1->FileListBox->Items, std::vector<std::string>{"b.png"});
  EXPECT_EQ(Form1->LibImgFiles->FileNames(), std::vector<std::string>{home_ / "album/b.png"});
  EXPECT_EQ(Form1->AddLibBtn->ImageIndex, 4);

  // With no type checked, the first type is used and checked again.
  FileTypeChecked.assign(FileTypeCount, false);
  SetImageFileTypes();
  EXPECT_EQ(FileTypesMask, "jpg,jpeg");
  EXPECT_EQ(FileListMask, "*.jpg;*.jpeg");
  EXPECT_TRUE(FileTypeChecked[0]);
  // The count shows the view as it was before the reload, then the view holds the folder's pictures.
  EXPECT_EQ(Form1->Label6->Caption(), "1 (2)");
  EXPECT_EQ(Form1->LibImgFiles->FileNames(),
            (std::vector<std::string>{home_ / "album/a.JPG", home_ / "album/c.jpeg"}));

  // The shell view replaces the image list view and shows the two pictures with thumbnails 96
  // wide.
  ShowShellView();
  EXPECT_TRUE(Form1->LibBrowser->Visible());
  EXPECT_FALSE(Form1->LibImgFiles->Visible());
  EXPECT_EQ(Form1->LibBrowser->Count(), 2);
  EXPECT_EQ(Form1->LibBrowser->ThumbWidth, 96);
  ShowImageListView();
  EXPECT_TRUE(Form1->LibImgFiles->Visible());
  EXPECT_FALSE(Form1->LibBrowser->Visible());

  // The subfolder holds no picture.
  ShowLibraryFolder(home_ / "album/sub");
  UpdateImageCount();
  EXPECT_EQ(Form1->Label6->Caption(), "2 (0)");
  EXPECT_EQ(Form1->LibImgFiles->Count(), 0);
  // A second count of the empty folder disables the count labels.
  UpdateImageCount();
  EXPECT_FALSE(Form1->Label6->Enabled());
  EXPECT_FALSE(Form1->AvailBmpLbl->Enabled());
}

// The pictures of a chosen folder join the view from the turns of the event loop, which keeps
// answering meanwhile; a command that reads the view waits for the whole folder.
class FolderScan : public LibraryCreate {
 protected:
  // Stops every running scan before the base fixture clears Form1, so no scan step touches a
  // cleared form.
  void TearDown() override {
    StopThumbnailScans();
    LibraryCreate::TearDown();
  }
  // count JPEGs of 64 x 48 named p000.jpg onwards in the given folder under the temporary home.
  std::vector<std::string> Folder(const std::string& folder, int count) {
    std::vector<std::string> files;
    for (int k = 0; k < count; ++k)
      files.push_back(WriteJpeg(home_ / Format("%s/p%03d.jpg", folder.c_str(), k), Pattern(64, 48, k)));
    return files;
  }
  // Runs the event loop; first runs in its first turn, then (if given) in the turn after.
  void InTheEventLoop(const std::function<void()>& first, const std::function<void()>& then) {
    // Both calls are queued, so first runs once exec has started and then runs in a later turn of
    // the same loop.
    QEventLoop loop;
    QMetaObject::invokeMethod(qApp, [&] {
      first();
      QMetaObject::invokeMethod(qApp, [&] {
        if (then) then();
        loop.quit();
      }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);  // a hung scan fails below instead of blocking
    loop.exec();
  }
};

TEST_F(FolderScan, TheEventLoopTurnsBeforeTheFolderIsInTheView) {
  // 60 pictures, enough that one turn of the loop does not finish the scan.
  const std::vector<std::string> files = Folder("many", 60);
  ShowLibraryFolder(home_ / "many");
  int32_t onReturn = -1, onNextTurn = -1;
  bool scanning = false;
  InTheEventLoop(
      [&] {
        UpdateImageCount();
        onReturn = Form1->LibImgFiles->Count();
      },
      [&] {
        onNextTurn = Form1->LibImgFiles->Count();
        scanning = ThumbnailScanRunning(*Form1->LibImgFiles);
        EXPECT_TRUE(Form1->LibCountBar->Enabled()) << "the bar shows how far the scan got";
        // The bar's maximum is the number of pictures in the folder.
        EXPECT_EQ(Form1->LibCountBar->MaxValue(), 60);
        ShowSelectedImagesInfo();  // reads the view, so it waits for the rest of the folder
      });
  EXPECT_EQ(onReturn, 0) << "the choice returns at once";
  EXPECT_TRUE(scanning);
  // After one turn the view holds only part of the folder.
  EXPECT_LT(onNextTurn, 60);
  EXPECT_FALSE(ThumbnailScanRunning(*Form1->LibImgFiles));
  EXPECT_EQ(Form1->LibImgFiles->FileNames(), files);
  // After waiting, every picture is in the view, and the bar is disabled again.
  EXPECT_EQ(Form1->Label6->Caption(), "60 (60)");
  EXPECT_EQ(Form1->LibMaxLbl->Caption(), "64 x 48");
  EXPECT_FALSE(Form1->LibCountBar->Enabled());
}

TEST_F(FolderScan, AFolderChosenDuringAScanReplacesIt) {
  Folder("many", 60);
  const std::vector<std::string> few = Folder("few", 3);
  ShowLibraryFolder(home_ / "many");
  InTheEventLoop(
      [&] { UpdateImageCount(); },
      [&] {
        // Choosing a new folder while the first scan runs; FinishThumbnailScan waits for the new
        // scan only.
        ShowLibraryFolder(home_ / "few");
        UpdateImageCount();
        FinishThumbnailScan(*Form1->LibImgFiles);
      });
  EXPECT_EQ(Form1->LibImgFiles->FileNames(), few) << "nothing of the folder chosen before";
  // The bar is reset after the replaced scan.
  EXPECT_EQ(Form1->LibCountBar->Progress(), 0);
}

TEST_F(LibraryCreate, ShapePreviewShowsTheCopiesShape) {
  Form1->StyleFaceColour = 0x102030;
  // The preview bands must use the form's face colour converted to TBitmap32's format.
  const TColor32 face = WinColorToColor32(0x102030);
  Form1->LibResizeBar->SetPosition(150);
  Form1->LibRatioBar->SetPosition(-50);  // wide: bands above and below
  UpdateResizeLabel();
  // The preview is 150 wide; for the 150 x 75 shape the bands take about 37 rows above and below,
  // so rows 10 and 140 lie in them and row 75 in the clear middle.
  const TBitmap32& layer = Form1->LibPic32->Layers.at(0).Bitmap;
  ASSERT_EQ(layer.Width(), 150);
  EXPECT_EQ(layer.Pixel(75, 10), face);
  EXPECT_EQ(layer.Pixel(75, 75), clTransparent32);
  EXPECT_EQ(layer.Pixel(75, 140), face);
  // For the 150 x 300 shape the same holds for columns: 10 and 140 in the bands, 75 clear.
  Form1->LibRatioBar->SetPosition(50);  // tall: bands left and right
  UpdateResizeLabel();
  const TBitmap32& tall = Form1->LibPic32->Layers.at(0).Bitmap;
  EXPECT_EQ(tall.Pixel(10, 75), face);
  EXPECT_EQ(tall.Pixel(75, 75), clTransparent32);
  EXPECT_EQ(tall.Pixel(140, 75), face);

  // Each toggle swaps the management and selection panels.
  ToggleLibraryPanels();
  EXPECT_FALSE(Form1->LibMgtPanel->Visible());
  EXPECT_TRUE(Form1->LibSelectPanel->Visible());
  ToggleLibraryPanels();
  EXPECT_TRUE(Form1->LibMgtPanel->Visible());
  EXPECT_FALSE(Form1->LibSelectPanel->Visible());
}

// ---- A commit cut short ----

// The files of LibPath before a start (name -> content) and what the start leaves: a half-done commit
// of "Beta" is completed when its new set is complete, else dropped; hidden files are never listed.
struct CommitCrashCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> before;
  std::vector<std::pair<std::string, std::string>> after;
};

class CommitCrash : public LibraryCreate, public ::testing::WithParamInterface<CommitCrashCase> {};

TEST_P(CommitCrash, TheStartFinishesOrDropsItAndListsOnlyLibraries) {
  // Writes the case's files and an untouched library beside them, then runs ListLibraryLists.
  for (const auto& [file, text] : GetParam().before) WriteText(Lib(file), text);
  WriteText(Lib("Alpha.lst"), "alpha");  // an untouched library beside it
  const std::vector<std::string> listed = ListLibraryLists();
  std::vector<std::pair<std::string, std::string>> after;
  for (const std::string& file : TestSupport::FolderEntries(LibPath))
    if (file != "Alpha.lst") after.emplace_back(file, ReadAll(Lib(file)));
  // Both sides are sorted, so the order of the folder listing does not matter.
  std::sort(after.begin(), after.end());
  auto expected = GetParam().after;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(after, expected);
  std::vector<std::string> wanted = {"Alpha.lst"};
  // Beta is listed exactly when its list file is left in place; hidden lists never are.
  for (const auto& [file, text] : expected)
    if (file == "Beta.lst") wanted.push_back(file);
  std::vector<std::string> sortedListed = listed;
  std::sort(sortedListed.begin(), sortedListed.end());
  EXPECT_EQ(sortedListed, wanted);
}

using Files = std::vector<std::pair<std::string, std::string>>;
// The old and the new complete Beta sets, each of .jpg, .dat and .lst.
const Files kOldBeta = {{"Beta.jpg", "old jpg"}, {"Beta.dat", "old dat"}, {"Beta.lst", "old lst"}};
const Files kNewBeta = {{"Beta.jpg", "new jpg"}, {"Beta.dat", "new dat"}, {"Beta.lst", "new lst"}};

// An incomplete staged set is dropped and the old set kept; a complete new set is finished
// wherever the commit stopped, old leftovers removed; a hidden list of another name is left alone
// and not listed.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommitCrash,
    ::testing::Values(
        CommitCrashCase{"WhileStaging",
                        {{"Beta.jpg", "old jpg"}, {"Beta.dat", "old dat"}, {"Beta.lst", "old lst"},
                         {".Beta.new.jpg", "new jpg"}, {".Beta.new.lst", "new lst"}},
                        kOldBeta},
        CommitCrashCase{"StagedButNotYetPlaced",
                        {{"Beta.jpg", "old jpg"}, {"Beta.dat", "old dat"}, {"Beta.lst", "old lst"},
                         {".Beta.new.jpg", "new jpg"}, {".Beta.new.lst", "new lst"}, {".Beta.new.dat", "new dat"}},
                        kNewBeta},
        CommitCrashCase{"WhileSettingTheOldSetAside",
                        {{".Beta.old.jpg", "old jpg"}, {"Beta.dat", "old dat"}, {"Beta.lst", "old lst"},
                         {".Beta.new.jpg", "new jpg"}, {".Beta.new.lst", "new lst"}, {".Beta.new.dat", "new dat"}},
                        kNewBeta},
        CommitCrashCase{"WhilePlacingTheNewSet",
                        {{".Beta.old.jpg", "old jpg"}, {".Beta.old.dat", "old dat"}, {".Beta.old.lst", "old lst"},
                         {"Beta.jpg", "new jpg"}, {"Beta.dat", "new dat"}, {".Beta.new.lst", "new lst"}},
                        kNewBeta},
        CommitCrashCase{"BeforeTheOldSetWasDeleted",
                        {{".Beta.old.jpg", "old jpg"}, {".Beta.old.dat", "old dat"}, {".Beta.old.lst", "old lst"},
                         {"Beta.jpg", "new jpg"}, {"Beta.dat", "new dat"}, {"Beta.lst", "new lst"}},
                        kNewBeta},
        CommitCrashCase{"ANewLibraryBeforeItsList",
                        {{"Beta.jpg", "new jpg"}, {"Beta.dat", "new dat"}, {".Beta.new.lst", "new lst"}},
                        kNewBeta},
        CommitCrashCase{"AHiddenListOfSomeoneElse", {{".notes.lst", "x"}}, {{".notes.lst", "x"}}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
