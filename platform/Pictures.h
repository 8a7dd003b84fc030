// Picture files into and out of TBitmap32: JPEG, PNG, BMP, TIFF.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include "platform/Bitmap32.h"
#include "platform/SysUtils.h"

enum class TPictureFormat { Jpeg, Bmp, Png, Tiff };

namespace Pictures {

// Raises Qt's image allocation limit (its default refuses large pictures); call once at start.
void RaiseAllocationLimit();
// Plain files only: pipes, devices and folders are never opened as pictures.
bool IsRegularFile(const std::string& fileName);
// Reads the size the decoder will produce from the file's header, without decoding the picture.
bool ReadPictureSize(const std::string& fileName, int32_t& width, int32_t& height);
// Memory in MB (rounded up) that a decoded picture of this size takes at 4 bytes a pixel.
int64_t DecodedMB(int64_t width, int64_t height);
// Decodes the picture (any Qt-readable format, by content). hasAlpha tells whether the file carries
// an alpha channel; pictures without one come out opaque. false on any failure, bmp unchanged:
// not a plain file, past the decoder's allocation limit, cut off or with damaged data.
bool LoadPicture(const std::string& fileName, TBitmap32& bmp, bool* hasAlpha = nullptr);
// The same, with a check of the size that ReadPictureSize would read, made before anything is decoded
// (the file is opened and its header read once); answering false refuses the picture.
using TSizeGate = std::function<bool(int32_t width, int32_t height)>;
bool LoadPicture(const std::string& fileName, TBitmap32& bmp, bool* hasAlpha, const TSizeGate& gate);
// The picture scaled while decoding to fit maxWidth x maxHeight (never enlarged), with the file's own
// size in width and height. Refuses what LoadPicture refuses as cut off or damaged: a thumbnail
// decodes all of the file's data anyway, so the check costs no more than a look at its bytes.
bool LoadThumbnail(const std::string& fileName, int32_t maxWidth, int32_t maxHeight, TBitmap32& thumb,
                   int32_t& width, int32_t& height);
// Writes the picture in the given format whatever the extension, whole (temporary file, rename).
// jpegQuality 1..100. false on any failure. The file is written in pieces as it is encoded; links
// says what becomes of a link at fileName.
bool SavePicture(const TBitmap32& bmp, const std::string& fileName, TPictureFormat format, int jpegQuality = 90,
                 TLinkWrite links = TLinkWrite::Follow);
// Takes an encoder's bytes in order; answering false stops the encoding.
using TByteSink = std::function<bool(const void* data, size_t size)>;
// PNG of 8 bits a channel, RGB or (withAlpha) RGBA, rows filtered as libpng chooses and compressed at
// zlib's default level. Bands of rows are compressed on up to `threads` threads (0: every core) into
// one zlib stream; the bytes are the same for any number of threads.
bool EncodePng(const TBitmap32& bmp, bool withAlpha, const TByteSink& sink, int threads = 0);
// BMP of 24 bits a pixel (no alpha); false when the picture is too large for the format's header.
bool EncodeBmp(const TBitmap32& bmp, const TByteSink& sink);
// The size of the file EncodeBmp writes for a picture of this size.
int64_t EncodedBmpSize(int64_t width, int64_t height);
// Format from the extension (".jpg", ".jpeg", ".bmp", ".png", ".tif", ".tiff", any case).
bool FormatFromExtension(const std::string& fileName, TPictureFormat& format);
bool IsPictureExtension(const std::string& fileName);

}  // namespace Pictures
