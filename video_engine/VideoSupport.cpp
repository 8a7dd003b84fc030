/*
 * Formats the video program's progress and timing texts and empties a folder of matching files.
 * The two-argument remaining-time form measures elapsed seconds from the main window's
 * RunStartTime, a day count scaled by 86400, and passes them to the three-argument form.
 */
#include "video_engine/VideoSupport.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/SysUtils.h"
#include "video_engine/VideoFormBase.h"

namespace VideoSupport {

std::string PrivateTempFolder() { return Support::PrivateTempFolder("vantrell-video"); }

std::string RemainingTimeText(int32_t done, int32_t total) {
  if (VideoForm1 == nullptr || VideoForm1->RunStartTime <= 0) return "";
  return RemainingTimeText(done, total, (Now() - VideoForm1->RunStartTime) * 86400.0);
}

std::string RemainingTimeText(int32_t done, int32_t total, double elapsedSeconds) {
  if (done <= 0 || total <= 0) return "";
  done = std::min(done, total);
  elapsedSeconds = std::max(0.0, elapsedSeconds);
  // The early steps of a run are slower than the rest: the first per cent counts nine times.
  float c = float(9.0 * std::pow(100.0 * done / total, -0.6825));
  // c divides the plain linear estimate. Example: done 1 of 100 after 10 s gives c = 9, so s = 99
  // / 1 * 10 / 9 = 110, shown as "01:50". At 50 per cent the raw factor is about 0.07 and is
  // lifted to 1.
  c = std::clamp(c, 1.0f, 10.0f);
  const int64_t s = Round(double(total - done) / done * elapsedSeconds / double(c));
  return Format("%s: %2.2d:%2.2d", Interactive(359).c_str(), int(s / 60), int(s % 60));
}

void DeleteMatchingFiles(const std::string& folder, const std::string& mask) {
  // Refuses to act on an empty folder name or the root, and on masks that could reach outside
  // folder.
  if (folder.empty() || folder == "/" || mask.empty() || mask.find('/') != std::string::npos) return;
  QDir dir(QString::fromStdString(folder));
  if (!dir.exists()) return;
  const QStringList names =
      dir.entryList(QStringList{QString::fromStdString(mask)}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) QFile::remove(dir.filePath(name));
}

std::string ElapsedTimeText(int64_t milliseconds) {
  if (milliseconds < 1000) return Format("%2.1f sec", milliseconds / 1000.0);
  // Rounding can carry into a minute: 59,600 ms gives 60 s and so "01:00 min".
  const int64_t s = Round(milliseconds / 1000.0);
  const int64_t m = s / 60;
  if (m > 0) return Format("%2.2lld:%2.2lld min", static_cast<long long>(m), static_cast<long long>(s % 60));
  return Format("%lld sec", static_cast<long long>(s % 60));
}

std::string CounterToTimeText(int64_t ticks) {
  constexpr int64_t base = 1000000;
  if (ticks < 0) ticks = 0;
  const int64_t minutes = ticks / base / 60;
  const int64_t seconds = ticks / base;
  // Example: 1,234,567 ticks gives seconds 1 and ms 234, so "00:01,234".
  const int64_t ms = (ticks % base) * 1000 / base;
  return Format("%.2d:%.2d,%.3d", int(minutes % 60), int(seconds % 60), int(ms));
}

}  // namespace VideoSupport
