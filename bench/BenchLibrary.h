// The benchmarks' tile library: made once from a folder of pictures (or from 150 x 150 copies of
// them) into LibPath, and loaded from there on later runs. LibPath must be set.
#pragma once
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/LibraryIO.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"

namespace BenchLibrary {

inline std::vector<std::string> PictureFiles(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& name : ListFiles(folder, {".jpg", ".jpeg", ".png", ".bmp"})) files.push_back(folder + "/" + name);
  return files;
}

inline bool MakeOrLoadLibrary(const std::string& folder, const std::string& name, bool resized) {
  const std::string list = LibPath + "/" + name + ".lst";
  LibraryName = name + ".lst";
  if (FileExists(list) && FileExists(LibPath + "/" + name + ".dat")) {
    std::printf("library: loading %s\n", list.c_str());
    return LibraryIO::LibraryInit() && LibraryIO::LoadLibraryData();
  }
  TStringList pictures;
  pictures.Lines = PictureFiles(folder);
  if (resized) {
    const std::string copies = ExcludeTrailingPathDelimiter(folder) + "_resized";
    const std::vector<std::string> made = PictureFiles(copies);
    if (made.size() >= pictures.Lines.size()) {
      pictures.Lines = made;
    } else {
      const auto start = std::chrono::steady_clock::now();
      LibraryIO::ResizeLibraryPictures(copies, pictures);
      pictures.Lines = PictureFiles(copies);
      std::printf("resized copies: %.2f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::printf("library: making %s from %d pictures\n", list.c_str(), pictures.Count());
  return LibraryIO::AnalyseLibraryPictures(name, pictures, nullptr);
}

}  // namespace BenchLibrary
