// The program start that both programs run: the splash window, the main window and its creation
// handler, the visual style and screen scaling of the settings file, the five tool windows and the
// message loop. Each program hands in its settings file and its own main window.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QMainWindow;
class QObject;
class TForm;
class TForm5;
class TForm6;

namespace ProgramStart {

// <application data>/Orv/Vantrell Zel/Settings/<fileName>, as the start finds it before the
// folders are derived.
std::string StartSettingsFileName(const std::string& fileName);

// What the program start reads before the application object exists.
struct TStartOptions {
  bool SettingsExist = false;
  bool UseHighDPI = true;  // [Settings] UseHighDPI
};
TStartOptions ReadStartOptions(const std::string& settingsFile);

// Applies the visual style the settings file asks for: with UseVisualStyles on (default) the style
// named by VisualStyle (default "Diamond"), "windows" in any case keeping the system look; a style
// that cannot be set falls back to "Diamond", which is written back. Without the file, or with
// UseVisualStyles off: "Diamond".
void ApplyStartStyle(const std::string& settingsFile);

// The program's own part of the start.
struct TProgram {
  std::string SettingsFile;     // full path, see StartSettingsFileName
  bool VideoProgram = false;    // the web update asks for the video program's information page
  // Makes Form1 with its window and runs its creation handler; returns the window's form.
  std::function<TForm*()> CreateMainWindow;
  // After the start style is set: the main window takes the style's colours.
  std::function<void()> TakeStartStyleColours;
  // The first activation of the main window.
  std::function<void()> FormActivate;
  // After the tool windows exist (Form2 .. Form6), before the main window is shown.
  std::function<void()> ToolWindowsMade;
  // Frees Form1 after the message loop has ended.
  std::function<void()> FreeMainWindow;
};

// The fixed English text of a start that failed.
extern const char FatalStartText[];

// Watches a main window: its first activation calls activate, and every key pressed in it goes to
// keyDown first (the window previews the keys of its controls), as a virtual-key number with the
// shift state (ssShift | ssAlt | ssCtrl). The watcher belongs to the window.
QObject* WatchMainWindow(QMainWindow* window, std::function<void()> activate,
                         std::function<void(int32_t key, uint32_t shift)> keyDown);

// The progress and information window of the program: its about panel names the version that the
// program's web update holds (update), and the video program's panels are its own.
std::unique_ptr<TForm6> MakeProgressForm(bool videoProgram, const TForm5& update);

// Runs the program to its end and answers the application's exit code.
int Run(int argc, char** argv, const TProgram& program);

}  // namespace ProgramStart
