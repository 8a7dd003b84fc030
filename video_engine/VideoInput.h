// The input side of movie mosaics: opening a movie in the player and the decoder, its facts, the
// player's buttons and events, single frames decoded into FrameBitmap, and the "Simulate movie" run
// of the camera path over the decoded frames. The routines read and write the video main window's
// controls (VideoForm1) and run on the user-interface thread.
#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Bitmap32.h"
#include "video_engine/Video.h"

class TObject;

namespace VideoInput {

// ---- The video components of the window (made by CreateComponents) ----
extern std::unique_ptr<Video::TFFDecoder> FFDecoder;
extern std::unique_ptr<Video::TFFPlayer> FFPlayer;
extern std::unique_ptr<Video::TFFLogger> FFLogger;
// Makes the three and binds the player's and the logger's events to the handlers below; the window's
// creation calls it once (needs a Qt application for the events). FreeComponents undoes it.
void CreateComponents();
void FreeComponents();

// ---- The opened movie ----
extern std::string moviefile;   // full path
extern int32_t wmov, hmov;      // frame size of its video stream
extern int64_t FDuration;       // microseconds; the file size in bytes when FIsBytes; 0 when unknown
extern int64_t FCurrentPTS;     // time of the last decoded frame; 0 when it has none
extern int32_t FFrames;         // frames of the movie; 0 when they cannot be worked out
extern bool FIsBytes;           // positions are byte offsets: the file states no duration
extern bool FChanging;          // re-entry guard of the gauge update
extern bool PlayerStopped;      // Stop was pressed: the next Play opens the file again
extern bool SimulationRunning;
extern TBitmap32 FrameBitmap;   // every decoded frame lands here
// Where VidBasePanel goes when a movie opens (window pixels), for the window to apply.
extern TRect PlayerPanelBounds;

// Steps of the open that belong to the movie analysis and the output-size presets. Set by those
// modules; while ReadVideoDataEx is unset, a movie without frames gets the "cannot be read" message here.
extern std::function<bool()> ReadVideoDataEx;
extern std::function<void()> SelectVideoType;

void ResetState();

// "mm:ss,zzz" of a time in microseconds (minutes taken mod 60); a negative time counts as 0.
std::string CounterToTimeText(int64_t ticks);
// The player's area for a movie of wmov x hmov: at most w0 x h0 (gauge of height g below the picture),
// centred on the control panel (its left edge and width).
TRect FitPlayerPanel(int32_t w0, int32_t h0, int32_t g, int32_t controlLeft, int32_t controlWidth);

// ---- Handlers ----
void OpenMovie(TObject* Sender);
void FFPlayerFileOpen(TObject* Sender);
void FFPlayerOpenFailed(TObject* Sender);
void FFPlayerPosition(TObject* Sender, int64_t position);
void FFPlayerState(TObject* Sender, Video::TPlayerState state);
void FFLoggerLog(TObject* Sender, const std::string& message);
void PlayMovie(TObject* Sender);
void PauseMovie(TObject* Sender);
void StopMovie(TObject* Sender);
void SimulateFrames(TObject* Sender);
void StopSimulation(TObject* Sender);

// Stops the player (when a new movie is opened or the window closes).
void StopPlayer();
// Forgets the opened movie, as if none had been opened: a movie the program refuses.
void CloseMovie();
// Frees the decoders of the players for a run, this movie's and any other (a playing movie pauses);
// Play and the players' seeks open their files again where they were.
void ReleasePlayers();
// Decodes movie frame fr into FrameBitmap. Frames count from 1 (the movie's first picture) to mfr,
// as the key points, the first frame of a run and the output do; 0 gives the first picture too.
void ReadAndDrawFrame(int32_t fr);
// The end (one past the last frame) of a range of count movie frames from first that
// ReadAndDrawFrame can show: the range ends at frame mfr at the latest. The movie run and the
// simulation both take their frames from it.
int32_t ShowableRangeEnd(int32_t first, int32_t count);
// Decodes the next frame into FrameBitmap; updates FCurrentPTS, TimingLbl and MovieGauge.
void ReadAndDrawNextFrame();
// FCurrentPTS, TimingLbl and MovieGauge for a frame decoded at pts (file offset position).
void ShowDecodedFrame(int64_t pts, int64_t position);

// The frames after the current one, decoded and converted on a thread of their own a few frames
// ahead, for a run that shows them one after another. While it reads, the decoder is its own:
// ReadAndDrawFrame and ReadAndDrawNextFrame stop it first. Stopped with frames unread, the decoder
// stands past them, so whoever reads next seeks first. False when no movie is loaded.
// work, when given, runs on the reading thread on every frame read (k = 1 for the first after the
// current one) and what it returns comes with the frame: the run's own per-frame work that needs
// only the picture is then done ahead too. It must not touch what the user-interface thread uses;
// an exception in it leaves that frame's result empty.
// Up to 1080p it keeps AheadDepth frames ready; past it fewer (Video::FramesWithinFullHDBudget of
// the larger of the movie frame and of workWidth x workHeight, the largest picture work makes).
// then, when given, runs on a thread of its own after work, frame after frame in order, with what
// work made of the frame: work that must see the frames one after the other. It keeps a frame more
// in hand, so that both overlap.
using TAheadWork = std::function<std::any(int32_t k, const TBitmap32& picture)>;
using TAheadThen = std::function<void(int32_t k, const TBitmap32& picture, std::any& made)>;
bool StartReadingAhead(TAheadWork work = nullptr, int32_t workWidth = 0, int32_t workHeight = 0,
                       TAheadThen then = nullptr);
constexpr int32_t AheadDepth = 2;
int32_t AheadDepthFor(int32_t width, int32_t height);
bool ReadingAhead();
// The next frame into FrameBitmap, as ReadAndDrawNextFrame leaves it; false at the end of the stream.
// made receives what the reading thread's work returned for it (empty without work).
bool ReadNextFrameAhead(std::any* made = nullptr);
void StopReadingAhead();

}  // namespace VideoInput
