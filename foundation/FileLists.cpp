#include "foundation/FileLists.h"

#include <algorithm>

#include "foundation/Support.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"

namespace FileLists {

namespace {
const char* const kFiles = "Files";
std::string SourceKey(int32_t n) { return Format("Source_%d", int(n)); }
}  // namespace

std::string ListCaption(int32_t k, const std::string& name) { return Format("%2d.  %s", int(k), name.c_str()); }

int32_t FillSlots(std::vector<std::string>& list, int32_t first, const std::vector<std::string>& names,
                  const char* what) {
  list.assign(ListSlots, std::string());
  int32_t n = 0;
  for (const std::string& name : names) {
    if (first + n > LastSlot) {
      Support::AddLogLine(Format("%s: only the first %d files are listed", what, int(n)));
      break;
    }
    list[size_t(first + n)] = name;
    ++n;
  }
  return n;
}

std::vector<std::string> Entries(const std::vector<std::string>& list, int32_t count) {
  count = std::clamp<int32_t>(count, 0, int32_t(list.size()) - 1);
  return std::vector<std::string>(list.begin() + 1, list.begin() + 1 + count);
}

std::vector<std::string> WithoutExtensions(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& n : names) out.push_back(Support::FileNameWithoutExt(n));
  return out;
}

void CheckListItem(TMenuItem* parent, int32_t k) {
  for (size_t i = 0; i < parent->Items.size(); ++i) parent->Items[i]->SetChecked(int32_t(i) + 1 == k);
}

TMenuItem* FillListMenu(TForm* form, TMenuItem* parent, const char* prefix, TNotifyEvent* handler,
                        const std::vector<std::string>& captions, int32_t checked) {
  if (form == nullptr || parent == nullptr) return nullptr;
  TMenuItem* made = nullptr;
  std::vector<TMenuItem*> items;
  for (size_t i = 0; i < captions.size(); ++i) {
    const std::string name = Format("%s%d", prefix, int(i) + 1);
    TMenuItem* item = form->FindAs<TMenuItem>(name);
    if (item == nullptr) {
      item = form->Make<TMenuItem>(name);
      made = item;
    }
    item->ParentName = parent->Name;
    item->OnClick = [handler](TObject* sender) {
      if (handler != nullptr && *handler) (*handler)(sender);
    };
    item->SetCaption(captions[i]);
    items.push_back(item);
  }
  parent->Items = std::move(items);
  parent->Rebuild();
  CheckListItem(parent, checked);
  return made;
}

int32_t ReadSourceKeys(TIniFile& ini, std::vector<std::string>& files, int32_t max) {
  files.assign(ListSlots, std::string());
  int32_t count = 0;
  for (int32_t n = 1; n <= max; ++n) {
    const std::string key = SourceKey(n);
    if (!ini.ValueExists(kFiles, key)) continue;
    const std::string file = ini.ReadString(kFiles, key, "");
    if (FileExists(file)) {
      files[size_t(++count)] = file;
    } else {
      // Every copy of the key goes; on a disk that cannot be written the entry is only left out.
      while (ini.ValueExists(kFiles, key) && ini.DeleteKey(kFiles, key)) {
      }
    }
  }
  return count;
}

void WriteSourceKeys(TIniFile& ini, const std::vector<std::string>& files, int32_t count) {
  for (int32_t k = 1; k <= count; ++k) ini.WriteString(kFiles, SourceKey(k), files[size_t(k)]);
  for (const std::string& key : ini.ReadSection(kFiles)) {
    if (key.size() <= 7 || !SameText(key.substr(0, 7), "Source_")) continue;
    int64_t n = 0;
    if (TryStrToInt(key.substr(7), n) && n > count)
      // Every copy of the key goes; on a disk that cannot be written the entry is only left out.
      while (ini.ValueExists(kFiles, key) && ini.DeleteKey(kFiles, key)) {
      }
  }
}

int32_t AddToHistory(std::vector<std::string>& files, int32_t& count, int32_t max, const std::string& fileName,
                     const std::string& backup) {
  for (int32_t k = 1; k <= count; ++k)
    if (files[size_t(k)] == fileName) return k;
  count = std::min(count + 1, max);
  for (int32_t k = count; k >= 2; --k) files[size_t(k)] = files[size_t(k) - 1];
  files[1] = fileName;
  int32_t kept = 0;
  for (int32_t k = 1; k <= count; ++k)
    if (files[size_t(k)] != backup) files[size_t(++kept)] = files[size_t(k)];
  for (int32_t k = kept + 1; k <= count; ++k) files[size_t(k)].clear();
  count = kept;
  return 0;
}

void MoveToTop(std::vector<std::string>& files, int32_t& count, int32_t index, const std::string& fileName) {
  const int32_t from = std::clamp(index, 1, LastSlot);
  for (int32_t k = from; k >= 2; --k) files[size_t(k)] = files[size_t(k) - 1];
  files[1] = fileName;
  count = std::max(count, 1);
}

}  // namespace FileLists
