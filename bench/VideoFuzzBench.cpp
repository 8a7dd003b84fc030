// A small fuzz run of the video program's inputs: mutated movies (opened and made into a movie mosaic
// with the bars as the program sets them), mutated camera-path files (read, validated, the path built
// and frames rendered through it) and mutated layout files (read into the window). Each case runs in
// a process of its own, so a crash, a hang or a runaway is seen as such. Seeded and reproducible: the
// same seed gives the same cases; a case that crashed or hung is kept as <work>/failed/case_N.<ext>
// and can be run again alone with --one <kind> <file>.
// Prints one line per failed case and the figures: cases, crashes, hangs, peak memory of a case.
// Usage: bench_VideoFuzzBench <work folder> [seed (default 1)] [cases (default 300)] [seconds per case (default 30)]
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engines/Engine.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "foundation/PopUpForm.h"
#include "foundation/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Pictures.h"
#include "platform/SysUtils.h"
#include "video_engine/CameraPath.h"
#include "video_engine/MovieMosaic.h"
#include "video_engine/VideoEngine.h"
#include "video_engine/VideoEngineState.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoInput.h"
#include "video_engine/VideoOutput.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Truncates and writes the bytes unchanged, so the CRLF line ends of the seed texts reach the disk
// as they are.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Wraps each argument in single quotes so that spaces in paths survive the shell, and discards all
// output. It returns true only when the command's exit status is zero.
bool Run(const std::vector<std::string>& args) {
  std::string command;
  for (const auto& a : args) command += " '" + a + "'";
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Delivers queued Qt events for ms milliseconds, with each processEvents call bounded to 5 ms.
// Work that the engine finishes through signals then gets the chance to complete.
void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// ---- The seeds ----

struct Seed {
  // Decides both the mutator (binary for "movie", text for the others) and the branch RunOne
  // takes.
  std::string kind;  // movie, path, layout
  std::string file;
};

// Each movie is 1.2 s at 25 frames/s (30 frames) from ffmpeg's test source, and one already on
// disk is reused. When ffmpeg fails, for example for an encoder it lacks, that movie is simply not
// a seed. The path and layout seeds are rewritten on every call.
std::vector<Seed> MakeSeeds(const std::string& dir) {
  ForceDirectories(dir);
  std::vector<Seed> seeds;
  auto movie = [&](const std::string& name, std::vector<std::string> codec, const std::string& size = "64x48") {
    const std::string file = dir + "/" + name;
    if (!FileExists(file)) {
      std::vector<std::string> args{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                    "testsrc=size=" + size + ":rate=25:duration=1.2"};
      args.insert(args.end(), codec.begin(), codec.end());
      args.push_back(file);
      // Returns from the lambda only, so that one seed is skipped and the others are still made.
      if (!Run(args)) return;
    }
    seeds.push_back({"movie", file});
  };
  movie("h264.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-g", "8"});
  movie("phone.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}, "426x240");
  movie("xvid.avi", {"-c:v", "libxvid"});
  // Shifts the output timestamps by 36000 seconds, so the movie does not start at time zero.
  movie("late.mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-output_ts_offset", "36000"});
  movie("stream.ts", {"-c:v", "libx264", "-preset", "ultrafast"});
  movie("mjpeg.avi", {"-c:v", "mjpeg"});
  movie("screen.flv", {"-c:v", "flashsv"});
  movie("prores.mov", {"-c:v", "prores"});

  const std::string path = dir + "/path.pth";
  // Three key points at frames 1, 12 and 25, with a zoom to 300 at the middle one, written with
  // CRLF line ends.
  WriteAll(path,
           "[Set]\r\nPoints=3\r\n[Frames]\r\nFrame001=1\r\nFrame002=12\r\nFrame003=25\r\n[X-shift]\r\nX001=50\r\n"
           "X002=40\r\nX003=50\r\n[Y-shift]\r\nY001=50\r\nY002=45\r\nY003=50\r\n[Zoom]\r\nZoom001=100\r\n"
           "Zoom002=300\r\nZoom003=100\r\n[Remarks]\r\nRemark001=Start at frame center\r\nRemark002=\r\n"
           "Remark003=\r\n");
  seeds.push_back({"path", path});

  // A 4 x 3 grid, so the Mosaic section needs 12 cells.
  std::string layout = "[Size]\r\nXcells=4\r\nYcells=3\r\nShape=1.00\r\nWidth=16\r\nEngine=0\r\nVariety=4\r\n"
                       "Blend=0\r\nColorize=0\r\nColBlur=0\r\nBlendBlur=0\r\n[Mosaic]\r\n";
  // Cycles tiles 1 to 6 over the cells: cell 7 gives (7 - 1) % 6 + 1 = 1.
  for (int k = 1; k <= 12; ++k) layout += std::to_string(k) + "=" + std::to_string((k - 1) % 6 + 1) + "\r\n";
  WriteAll(dir + "/layout.xml", layout);
  seeds.push_back({"layout", dir + "/layout.xml"});
  return seeds;
}

// ---- Mutations ----

const uint32_t kInteresting[] = {0, 1, 0x7F, 0xFF, 0x7FFF, 0xFFFF, 16000, 0x00800032, 0x7FFFFFFF, 0x80000000,
                                 0xFFFFFFFF};
const char* const kInterestingText[] = {"-1", "0", "1", "100", "101", "10000", "10001", "1000000", "100000000",
                                        "2147483647", "-2147483648", "99999999999", "1e8", "abc", "", "  7  "};

// Applies 1 to 4 rounds, each one of five kinds of change; an empty input comes back unchanged.
std::string MutateBinary(std::string bytes, std::mt19937_64& rng) {
  if (bytes.empty()) return bytes;
  // Returns an index in [0, n); n = 0 is treated as 1 so the modulo never divides by zero.
  auto pick = [&](size_t n) { return size_t(rng() % std::max<size_t>(n, 1)); };
  const int rounds = 1 + int(rng() % 4);
  for (int r = 0; r < rounds; ++r) {
    switch (rng() % 5) {
      case 0:  // flip bits
        // Flips between 1 and 8 single bits at random positions.
        for (int k = 0, n = 1 + int(rng() % 8); k < n; ++k) bytes[pick(bytes.size())] ^= char(1u << (rng() % 8));
        break;
      case 1: {  // an interesting 32-bit value, either byte order
        // Needs at least 8 bytes. The start at lies in [0, size - 5], so all four bytes fit; for
        // example 0x7FFF big-endian is written as 00 00 7F FF.
        if (bytes.size() < 8) break;
        const size_t at = pick(bytes.size() - 4);
        const uint32_t v = kInteresting[pick(std::size(kInteresting))];
        const bool big = rng() % 2;
        for (int k = 0; k < 4; ++k) bytes[at + size_t(k)] = char((v >> (8 * (big ? 3 - k : k))) & 0xFF);
        break;
      }
      case 2:  // cut off
        // Keeps at least one byte so that later rounds still have something to work on.
        bytes.resize(std::max<size_t>(1, pick(bytes.size())));
        break;
      case 3: {  // a piece repeated
        // Copies up to 4096 bytes; len is capped at size - at, so the substring stays inside the
        // string. The copy then goes in at a second, independent position.
        const size_t at = pick(bytes.size()), len = std::min(pick(4096) + 1, bytes.size() - at);
        bytes.insert(pick(bytes.size()), bytes.substr(at, len));
        break;
      }
      default: {  // random bytes
        // Inserts between 1 and 64 random bytes.
        std::string noise(pick(64) + 1, '\0');
        for (char& c : noise) c = char(rng());
        bytes.insert(pick(bytes.size()), noise);
        break;
      }
    }
  }
  return bytes;
}

// Works line by line. getline strips only the \n, so each line keeps its trailing \r.
std::string MutateText(const std::string& text, std::mt19937_64& rng) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const int rounds = 1 + int(rng() % 4);
  for (int r = 0; r < rounds && !lines.empty(); ++r) {
    // An index into the current list; the loop condition keeps the list non-empty before each
    // round.
    const size_t i = rng() % lines.size();
    const size_t eq = lines[i].find('=');
    switch (rng() % 4) {
      case 0:
      // Lines without '=', such as the section headers, are left alone in this round. The new
      // value gets a \r so the line keeps its CRLF ending.
      case 1:  // a value replaced
        if (eq != std::string::npos)
          lines[i] = lines[i].substr(0, eq + 1) + kInterestingText[rng() % std::size(kInterestingText)] + "\r";
        break;
      case 2:  // a line gone
        // Can empty the list, which ends the rounds early.
        lines.erase(lines.begin() + std::ptrdiff_t(i));
        break;
      default:  // a line twice
        // Inserts a copy of the line just before the line itself.
        lines.insert(lines.begin() + std::ptrdiff_t(i), lines[i]);
        break;
    }
  }
  std::string out;
  // Every line, the last one included, ends with \n after this.
  for (const auto& l : lines) out += l + "\n";
  // One case in eight also gets byte-level damage on top of the line changes.
  return rng() % 8 == 0 ? MutateBinary(out, rng) : out;
}

// ---- One case, in its own process ----

// A library of six flat tiles, made once in the work folder.
bool MakeLibrary(const std::string& work) {
  LibPath = work + "/libraries";
  ForceDirectories(LibPath);
  LibraryName = "Fuzz.lst";
  LibraryIO::GridSize = 3;
  if (FileExists(LibPath + "/Fuzz.lst") && FileExists(LibPath + "/Fuzz.dat"))
    return LibraryIO::LibraryInit() && LibraryIO::LoadLibraryData();
  const TColor32 colours[6] = {Color32(200, 40, 40), Color32(40, 200, 40), Color32(40, 40, 200),
                               Color32(220, 220, 40), Color32(30, 30, 30), Color32(230, 230, 230)};
  TStringList list;
  for (int t = 0; t < 6; ++t) {
    const std::string file = work + "/tiles/tile" + std::to_string(t) + ".png";
    ForceDirectories(work + "/tiles");
    // One tile that cannot be saved fails the whole library.
    if (!Pictures::SavePicture(TBitmap32(32, 32, colours[t]), file, TPictureFormat::Png)) return false;
    list.Add(file);
  }
  return LibraryIO::AnalyseLibraryPictures("Fuzz", list, nullptr) && LibraryIO::LibraryInit() &&
         LibraryIO::LoadLibraryData();
}

// Sets up the window, progress form and recorded dialogs the way the program has them, then drives
// one input. It returns 3 when the library fails, which main reports as a crash with exit 3, and 0
// otherwise.
int RunOne(const std::string& work, const std::string& kind, const std::string& file) {
  TVideoFormBase form;
  InstallVideoForm(&form);
  TForm6 progress(true);
  Form6 = &progress;
  auto dialogs = InstallDialogRecorder();
  InterfaceTexts.assign(601, "");
  InteractiveTexts.assign(601, "");
  // A folder named by the process id, so files from different cases never collide.
  const std::string home = work + "/home_" + std::to_string(getpid());
  ForceDirectories(home);
  // Every output folder points at this folder, which is deleted when the case ends.
  TmpPath = DeskPath = SavPath = PrjPath = home;
  // Without a library no case can render, so the case stops here.
  if (!MakeLibrary(work)) return 3;
  form.vidw = 64;
  form.vidh = 48;
  form.AmountBar->SetPosition(4);
  form.ShapeBar->SetPosition(100);
  form.CodecCombo->SetItemIndex(0);
  form.FPSMovie->SetItemIndex(1);
  form.PathImg->Picture = TBitmap32(64, 48);
  form.FormActivated = true;

  if (kind == "movie") {
    VideoInput::CreateComponents();
    VideoOutput::CreateComponents();
    VideoOutput::FFFIA->OnReadFrameCanvas = VideoOutput::FIAReadFrameCanvas;
    // The movie mosaic's source-picture step is replaced by one that only returns success.
    MovieMosaic::LoadSourcePicture = [] { return true; };
    VideoInput::ReadVideoDataEx = MovieMosaic::ReadVideoDataEx;
    // The file dialog that OpenMovie shows receives this file as its answer.
    dialogs->FileAnswers.push_back(file);
    VideoInput::OpenMovie(nullptr);
    // Gives the opening, which may finish through events, 200 ms to settle.
    Pump(200);
    // Goes on only when the movie has more than one frame and the window enabled the first-frame
    // bar.
    if (CameraPath::mfr > 1 && form.FirstFrameBar->Enabled()) {
      VideoInput::ReadAndDrawFrame(CameraPath::mfr / 2);
      for (int k = 0; k < 3; ++k) VideoInput::ReadAndDrawNextFrame();
      // "Create movie" with the bars as the program set them.
      const std::string rows[2][4] = {{"1", "50", "50", "100"}, {std::to_string(CameraPath::mfr), "50", "50", "150"}};
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) CameraPath::KeyPoints.SetCell(c + 1, r + 1, rows[r][c]);
      CameraPath::ipad = 2;
      dialogs->FileAnswers.push_back(home + "/film.mp4");
      // The save dialog gets the output file and the next question gets mrYes.
      dialogs->Answers.push_back(mrYes);
      VideoOutput::StartDecoding(nullptr);
      while (VideoOutput::FFEncoder->Running()) Pump(20);
      Pump(50);
    }
    // Goes to stderr, which main sends to the case's log file.
    std::fprintf(stderr, "frames: %d, output frames: %d, status: %s, last message: %s\n", int(CameraPath::mfr),
                 int(VideoOutput::nframe), form.StatusBar->PanelText(1).c_str(), dialogs->LastText().c_str());
    VideoOutput::FreeComponents();
    VideoInput::FreeComponents();
  } else if (kind == "path") {
    CameraPath::InitPathGrid();
    // The frame count and rate are set before reading, so the key points are checked against a
    // 50-frame movie.
    CameraPath::mfr = 50;
    CameraPath::MovieFrameRate = 25;
    CameraPath::ReadMoviePath(file);
    // Any nonzero code skips building the path and rendering.
    const int16_t code = CameraPath::ValidateKeyPoints(64, 48);
    std::fprintf(stderr, "key points: %d, validation: %d\n", int(CameraPath::ipad), int(code));
    if (code == 0 && CameraPath::ipad > 1) {
      CameraPath::BuildLinearPath();
      CameraPath::BuildSmoothPath();
      // Frames rendered through the camera, tile by tile.
      VideoEngine::SetMosaicGeometry();
      MovieMosaic::wid0 = CellWidth;
      MovieMosaic::hgt0 = CellHeight;
      const int32_t cells = XCells * YCells;
      // Row index 0 to 50 covers frames 1 to 50 with 1-based cells. Tiles cycle over the library;
      // with 6 tiles, cell 7 gets tile 1.
      MovieMosaic::FrameTiles.assign(51, std::vector<int32_t>(size_t(cells) + 1, 0));
      for (auto& row : MovieMosaic::FrameTiles)
        for (int32_t n = 1; n <= cells; ++n) row[size_t(n)] = (n - 1) % LibraryIO::TileCount + 1;
      // Renders frames 1, 8, 15, 22, 29, 36, 43 and 50.
      for (int32_t n = 1; n <= 50; n += 7) {
        TBitmap32 frame(64, 48, Color32(90, 120, 150));
        MovieMosaic::CropToCameraWindow(frame, n);
        MovieMosaic::RenderMosaicFrame(frame, n);
      }
    }
  } else if (kind == "layout") {
    // The layout is copied into SavPath under the name MosaicDetails.xml before ReadMosaicDetails
    // runs.
    CopyFile(file, SavPath + "/MosaicDetails.xml");
    std::fprintf(stderr, "layout read: %d, message: %s\n", int(Engine::ReadMosaicDetails()), dialogs->LastText().c_str());
  }
  // Unsets the globals that point at this function's locals before they go away.
  InstallVideoForm(nullptr);
  Form6 = nullptr;
  Run({"rm", "-rf", home});
  return 0;
}

}  // namespace

// With three extra arguments after --one, this process runs a single case. Otherwise it is the
// driver that forks one process per case. The offscreen platform is set unless the environment
// already names one.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc == 5 && std::string(argv[1]) == "--one") {
    QGuiApplication app(argc, argv);
    Pictures::RaiseAllocationLimit();
    return RunOne(ExcludeTrailingPathDelimiter(argv[2]), argv[3], argv[4]);
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <work folder> [seed] [cases] [seconds per case]\n       %s --one <work folder> movie|path|layout <file>\n",
                 argv[0], argv[0]);
    return 2;
  }
  const std::string work = ExcludeTrailingPathDelimiter(argv[1]);
  // A seed that does not parse gives 0, which still yields a fixed sequence.
  const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  const int cases = argc > 3 ? std::atoi(argv[3]) : 300;
  const int limit = argc > 4 ? std::atoi(argv[4]) : 30;
  ForceDirectories(work + "/cases");
  ForceDirectories(work + "/failed");
  const std::vector<Seed> seeds = MakeSeeds(work + "/seeds");
  if (seeds.empty()) {
    std::fprintf(stderr, "no seed files could be made\n");
    return 1;
  }
  // The library once, before the cases run side by side.
  {
    // The application exists only in this block; the library files are written here so every case
    // just loads them.
    QGuiApplication app(argc, argv);
    if (!MakeLibrary(work)) {
      std::fprintf(stderr, "the library could not be made\n");
      return 1;
    }
  }
  std::printf("seed: %llu\n", static_cast<unsigned long long>(seed));
  int crashes = 0, hangs = 0;
  long peakKB = 0;
  double slowest = 0;
  const auto start = Clock::now();
  for (int c = 0; c < cases; ++c) {
    // Each case's generator depends only on the seed and the case number, so case c can be rebuilt
    // without the earlier ones. For example, seed 1 and case 5 give 1000008.
    std::mt19937_64 rng(seed * 1000003ULL + uint64_t(c));
    const Seed& s = seeds[rng() % seeds.size()];
    const std::string ext = ExtractFileExt(s.file);
    const std::string file = work + "/cases/case_" + std::to_string(c) + ext;
    const std::string original = ReadAll(s.file);
    // Movies get byte mutations; path and layout files get line mutations.
    WriteAll(file, s.kind == "movie" ? MutateBinary(original, rng) : MutateText(original, rng));

    const auto t0 = Clock::now();
    // Flushes so that no buffered output is copied into the child.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      const std::string log = work + "/cases/case_" + std::to_string(c) + ".log";
      // The child's stderr goes to the case log and its stdout is discarded. It then runs this
      // same program in --one mode, and an exec that fails exits with 127, which counts as a
      // crash.
      freopen(log.c_str(), "w", stderr);
      freopen("/dev/null", "w", stdout);
      execl("/proc/self/exe", argv[0], "--one", work.c_str(), s.kind.c_str(), file.c_str(), nullptr);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    bool hung = false;
    for (;;) {
      // Polls every 5 ms without blocking; the rusage filled in carries the child's peak memory.
      const pid_t r = wait4(pid, &status, WNOHANG, &usage);
      if (r == pid) break;
      // Past the time limit the child is killed, reaped so it leaves no zombie, and counted as a
      // hang, not a crash.
      if (std::chrono::duration<double>(Clock::now() - t0).count() > limit) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
        hung = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    slowest = std::max(slowest, took);
    // ru_maxrss is in kilobytes on Linux, hence the division by 1024 for MB.
    peakKB = std::max(peakKB, usage.ru_maxrss);
    // A signal or any nonzero exit is a crash; a killed hang is never counted twice.
    const bool crashed = !hung && (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0));
    if (hung || crashed) {
      const std::string kept = work + "/failed/case_" + std::to_string(c) + ext;
      CopyFile(file, kept);
      const std::string why = hung                  ? "hang"
                              : WIFSIGNALED(status) ? std::string("crash (") + strsignal(WTERMSIG(status)) + ")"
                                                    : "crash (exit " + std::to_string(WEXITSTATUS(status)) + ")";
      std::printf("%s: case %d %s from %s (%.1f s, %ld MB), kept as %s\n", why.c_str(), c, s.kind.c_str(),
                  ExtractFileName(s.file).c_str(), took, usage.ru_maxrss / 1024, kept.c_str());
      (hung ? hangs : crashes)++;
    }
    // Over 1024 * 1024 KB, that is 1 GB, is reported even for a case that passed.
    if (usage.ru_maxrss > 1024 * 1024)
      std::printf("memory: case %d %s from %s took %ld MB\n", c, s.kind.c_str(), ExtractFileName(s.file).c_str(),
                  usage.ru_maxrss / 1024);
    std::fflush(stdout);
  }
  // The figures are printed even when cases failed; the exit status stays 0.
  std::printf("cases: %d\n", cases);
  std::printf("crashes: %d\n", crashes);
  std::printf("hangs: %d\n", hangs);
  std::printf("peak_memory: %ld MB\n", peakKB / 1024);
  std::printf("slowest_case: %.2f s\n", slowest);
  std::printf("time: %.1f s\n", std::chrono::duration<double>(Clock::now() - start).count());
  return 0;
}
