// The file lists that both programs keep between their settings file and their menus: numbered
// slots 1..count of file names, the menu items that offer them, and the recent-source list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Vcl.h"

class TIniFile;

namespace FileLists {

constexpr int32_t ListSlots = 251;  // slots 0..250 of every list
constexpr int32_t LastSlot = ListSlots - 1;

// "%2d.  %s": the caption of list entry k.
std::string ListCaption(int32_t k, const std::string& name);
// Copies names into slots first.. of list (at most up to the last slot; the rest is logged as
// left out with what); answers how many were taken.
int32_t FillSlots(std::vector<std::string>& list, int32_t first, const std::vector<std::string>& names,
                  const char* what);
// Slots 1..count of a list as a plain vector.
std::vector<std::string> Entries(const std::vector<std::string>& list, int32_t count);
std::vector<std::string> WithoutExtensions(const std::vector<std::string>& names);

// Makes parent's sub-items one per caption, named prefix + number (made once on the form and reused,
// so the form's controls do not grow each time a list changes); a click runs *handler as it is at
// that moment. Item checked (1-based, 0 none) is checked, the others cleared. Answers the last item
// newly made, or nullptr.
TMenuItem* FillListMenu(TForm* form, TMenuItem* parent, const char* prefix, TNotifyEvent* handler,
                        const std::vector<std::string>& captions, int32_t checked);
// Radio behaviour: item k (1-based) checked, the others cleared.
void CheckListItem(TMenuItem* parent, int32_t k);

// Recent sources, slots 1..count of files.
// Reads [Files] "Source_1".."Source_<max>" into files, dropping (and deleting the keys of) files that
// no longer exist; answers the count.
int32_t ReadSourceKeys(TIniFile& ini, std::vector<std::string>& files, int32_t max);
// Writes Source_1..Source_count and deletes the Source_ keys above the count: a stale key would bring
// back a file that is listed under another number already.
void WriteSourceKeys(TIniFile& ini, const std::vector<std::string>& files, int32_t count);
// Puts fileName on top, the others moving down (the last falls off at max), and drops the backup
// picture, which only stood in for an empty list. Answers the slot when fileName was listed already
// (the list is then unchanged), else 0.
int32_t AddToHistory(std::vector<std::string>& files, int32_t& count, int32_t max, const std::string& fileName,
                     const std::string& backup);
// Moves entry index up to slot 1 as fileName (the entries above it move down one).
void MoveToTop(std::vector<std::string>& files, int32_t& count, int32_t index, const std::string& fileName);

}  // namespace FileLists
