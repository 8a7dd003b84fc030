// The library page of VantrellZel's main window: binds its controls to the library routines of
// LibraryIO and gives FileTypesCombo its checkable file types.
#pragma once

class TMainFormBase;

namespace LibraryPage {

// Binds the page's buttons, bars, folder lists, merge and delete, Library > New and Library > Check
// library integrity to the library routines, each only where no handler is bound yet, and lets a
// deleted library's lists be rebuilt from the settings file. Models only; no window needed.
void Bind(TMainFormBase& form);
// The page's first state: the file types, the shape preview and the user's Pictures folder.
void Init(TMainFormBase& form);
// After the window is built: FileTypesCombo's items become check boxes; choosing an item toggles it.
void BuildWidgets(TMainFormBase& form);

// True while a library operation runs; the page's commands do nothing meanwhile.
bool Running();

}  // namespace LibraryPage
