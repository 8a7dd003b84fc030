// Small tile libraries made at test time, and the row of a library in a window's list (header only:
// it needs the foundation library, which only the test binaries above platform link).
#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/LibraryIO.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "platform/Vcl.h"
#include "tests/support/TestSupport.h"

namespace TestSupport {

// LibPath/<name>.lst, .dat and .jpg from one uniform 64 x 64 picture per colour under home/Pictures/<name>.
inline void MakeUniformLibrary(const TempHome& home, const std::string& name, const std::vector<TColor32>& colours) {
  TStringList list;
  for (size_t k = 0; k < colours.size(); ++k)
    list.Add(WriteUniformPng(home / Format("Pictures/%s/%d.png", name.c_str(), int(k)), 64, 64, colours[k]));
  ASSERT_TRUE(LibraryIO::AnalyseLibraryPictures(name, list, nullptr));
}

// The row of text in combo's items, -1 when it is not listed.
inline int ComboRow(const TComboBox& combo, const std::string& text) {
  const std::vector<std::string>& items = combo.Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) return int(i);
  return -1;
}

}  // namespace TestSupport
