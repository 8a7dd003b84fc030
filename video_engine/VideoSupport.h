// The video program's own small helpers beside foundation/Support: the remaining-time estimate of
// its runs, emptying the frame folder, and the elapsed time of a run given in milliseconds.
#pragma once
#include <cstdint>
#include <string>

namespace VideoSupport {

// "<[interactive] 359>: mm:ss" for done of total steps since the main window's RunStartTime; "" when
// nothing is done yet, no run has started or total is not positive. Done beyond total counts as done.
std::string RemainingTimeText(int32_t done, int32_t total);
// The same for a given elapsed time in seconds.
std::string RemainingTimeText(int32_t done, int32_t total, double elapsedSeconds);

// Deletes the files (hidden ones too, never folders) of folder that match mask ("*.jpg"); failures
// are ignored. An empty folder name, the root folder or a mask that names another folder deletes
// nothing.
void DeleteMatchingFiles(const std::string& folder, const std::string& mask);

// The video program's folder for its scratch files (Support::PrivateTempFolder with
// "vantrell-video"). "" when no folder can be used.
std::string PrivateTempFolder();

// "mm:ss,zzz" of a time in microseconds, the video kit's time base (minutes within the hour): the
// one format of the movie page's time labels.
std::string CounterToTimeText(int64_t ticks);

// "0.5 sec" below one second, else "42 sec" or "mm:ss min" (minutes not limited to two digits).
std::string ElapsedTimeText(int64_t milliseconds);

}  // namespace VideoSupport
