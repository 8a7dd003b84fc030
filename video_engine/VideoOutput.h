// The output side of the video program: one encoder task whose input is the frame-input adapter
// FFFIA, started for a tile animation or a movie mosaic with the codec, frame rate, size and bit rate
// of the main window, its progress in the status bar and its end.
//
// The frame callback that draws each output frame is bound by the module that renders the frames:
//   VideoOutput::FFFIA->OnReadFrameCanvas = [](TObject* sender, TBitmap32& canvas, const Video::TFrameInfo&) {
//     ... draw output frame FrameCounter on canvas (vidw x vidh) ...; return 0;   // -1 ends the input
//   };
// It runs on the user-interface thread, once per output frame, and may pump messages.
#pragma once
#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Bitmap32.h"
#include "platform/Dialogs.h"
#include "video_engine/Video.h"

class TObject;

namespace VideoOutput {

extern std::unique_ptr<Video::TFFEncoder> FFEncoder;
extern std::unique_ptr<Video::TFrameInputAdapter> FFFIA;
// Makes the encoder and the adapter (the window's creation calls it once); FreeComponents stops a
// running encoder first.
void CreateComponents();
void FreeComponents();

extern int32_t nframe;         // frames of the output video
extern int32_t FrameCounter;   // the frame the callback delivers next (0 when the encoder starts)
extern int32_t LeadInFrames, LeadOutFrames;
extern bool bmosa;             // a movie mosaic is being prepared or encoded
// The runs that build on this module hand it their part: the tile animation draws output frame n
// (1-based) into the canvas; the movie mosaic prepares a movie run (false: nothing to encode), names
// the first movie frame of its analysed range and crops and tiles decoded frame n of the output
// into the canvas. MovieFrameWork(n) gives the work that the thread reading the movie ahead does on
// the frames after output frame n (the k-th read is output frame n + k); what it made of a frame
// reaches RenderMovieFrame as made (empty when nothing was done ahead).
extern std::function<void(int32_t n, TBitmap32& canvas)> DrawAnimationFrame;
extern std::function<bool()> InitiateMovieDecoding;
extern std::function<int32_t()> FirstMovieFrame;
extern std::function<std::function<std::any(int32_t k, const TBitmap32& picture)>(int32_t n)> MovieFrameWork;
extern std::function<void(const TBitmap32& movieFrame, int32_t n, std::any& made, TBitmap32& canvas)>
    RenderMovieFrame;
// Lets go of what the movie run kept for its frames, once the encoding has ended.
extern std::function<void()> FreeMovieRunCaches;
// Lets go of the pictures the fly-in drew its frames from, once the encoding has ended or did not start.
extern std::function<void()> FreeAnimationRunPictures;
extern std::string FrameFolder;  // output folder + "/" + output name without extension
extern std::string SaveVideoFile;  // the file name chosen in SaveVideoDlg
extern std::string LastVideoFile;  // the video the last run that completed wrote
// The output file dialog ("Save file", the codec's file type), opened in DeskPath (SavPath when
// the account has no desktop folder).
extern TFileDialogRequest SaveVideoDlg;

// By the item index of CodecCombo, FPSMovie and BitCombo.
struct TOutputCodec {
  const char* Codec;
  const char* Extension;
  const char* FileType;  // the save dialog's type: "text|pattern"
};
extern const std::array<TOutputCodec, 4> OutputCodecs;
extern const std::array<float, 5> OutputFrameRates;
extern const std::array<int32_t, 12> OutputBitRates;  // kilobits per second; 0 = auto

void ResetState();

// Asks for the output file in SaveVideoDlg, which offers the chosen codec's file type and shows the
// name with its extension; on OK SaveVideoFile takes the name that will be written. A file of that
// name is replaced only when the user says Yes (No shows the dialog again).
bool SelectOutputFile();
// The file the encoder writes for the chosen name: its extension replaced by the codec's.
std::string OutputFileName(const std::string& chosen);

// Builds and starts the encoder task for vidw x vidh at the chosen rate, codec and bit rate.
void InitiateFFDecoder();
// The adapter's request for output frame FrameCounter: draws it on canvas (vidw x vidh) and answers
// 0 to go on, or -1 to end the input once nframe frames are delivered or the run was cancelled.
int32_t FIAReadFrameCanvas(TObject* Sender, TBitmap32& canvas, const Video::TFrameInfo& info);
// The "Create movie" command: checks, analyses the movie and starts the encoder in movie mode.
void StartDecoding(TObject* Sender);
void FFEncoderProgress(TObject* Sender, const Video::TProgressInfo& info);
void FFEncoderTerminate(TObject* Sender, const Video::TTerminateInfo& info);
// Detaches the encoder's events and aborts it, waiting (the window is going away): an unfinished
// video is not written.
void FFMPEGClose();
// A movie is being analysed or a video encoded.
bool RunActive();
// Called when an encoding has ended (completed, cancelled or failed), after its end is reported.
extern std::function<void()> RunEnded;
// Before the program closes: with a run active, asks whether to stop it (its video is not kept).
// Yes stops the run and answers true; No answers false and the run goes on. True when nothing runs.
bool ConfirmStopRun();
// The status bar's text for a run that was cancelled, and for one that stopped because the output
// size, the grid or the movie it was made for changed under it.
extern const char* const CancelledText;
extern const char* const NotCompletedText;

}  // namespace VideoOutput
