// Our own PNG and BMP writers: they hand the file to a sink in pieces, so a large picture is never held
// encoded in memory, and the PNG's compression runs on all cores (libdeflate: about three times
// zlib's speed at the same level, files a few per cent apart).
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Pictures.h"

namespace Pictures {

namespace {

// Raw rows per band: large enough that a fresh compressor per band costs little, small enough that
// a picture of a few megapixels still spreads over every core.
constexpr size_t kBandBytes = size_t(256) * 1024;
constexpr int kPngLevel = 6;  // zlib's and libpng's default level

void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
void PutLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void PackRow(const TColor32* src, int32_t width, bool alpha, uint8_t* out) {
  if (alpha) {
    for (int32_t x = 0; x < width; ++x, out += 4) {
      const TColor32 c = src[x];
      out[0] = uint8_t(c >> 16);
      out[1] = uint8_t(c >> 8);
      out[2] = uint8_t(c);
      out[3] = uint8_t(c >> 24);
    }
  } else {
    for (int32_t x = 0; x < width; ++x, out += 3) {
      const TColor32 c = src[x];
      out[0] = uint8_t(c >> 16);
      out[1] = uint8_t(c >> 8);
      out[2] = uint8_t(c);
    }
  }
}

// The sum of the bytes read as signed values: libpng's measure for choosing a row's filter.
size_t SignedSum(const uint8_t* p, size_t n) {
  uint32_t sum = 0;  // a row of up to 16 MB cannot overflow it
  for (size_t i = 0; i < n; ++i) sum += uint32_t(std::abs(int(int8_t(p[i]))));
  return sum;
}

// Filters one row with each of the five filters and keeps the one of least signed sum (ties keep the
// earlier), as libpng's adaptive choice does. out holds the filter byte and the row. The loops run
// without branches so that the compiler vectorises them.
void FilterRow(const uint8_t* row, const uint8_t* prev, size_t n, size_t bpp, uint8_t* out, uint8_t* trial) {
  out[0] = 0;
  std::memcpy(out + 1, row, n);
  size_t best = SignedSum(row, n);
  auto consider = [&](uint8_t type) {
    const size_t sum = SignedSum(trial + 1, n);
    if (sum < best) {
      best = sum;
      trial[0] = type;
      std::memcpy(out, trial, n + 1);
    }
  };
  uint8_t* t = trial + 1;
  const size_t head = std::min(bpp, n);
  const uint8_t* left = row - bpp;    // valid from index bpp on
  const uint8_t* upLeft = prev - bpp;
  // Sub
  for (size_t i = 0; i < head; ++i) t[i] = row[i];
  for (size_t i = head; i < n; ++i) t[i] = uint8_t(row[i] - left[i]);
  consider(1);
  // Up
  for (size_t i = 0; i < n; ++i) t[i] = uint8_t(row[i] - prev[i]);
  consider(2);
  // Average
  for (size_t i = 0; i < head; ++i) t[i] = uint8_t(row[i] - (prev[i] >> 1));
  for (size_t i = head; i < n; ++i) t[i] = uint8_t(row[i] - ((unsigned(left[i]) + prev[i]) >> 1));
  consider(3);
  // Paeth: the left neighbour, the one above or the one above left, whichever is nearest a + b - c
  for (size_t i = 0; i < head; ++i) t[i] = uint8_t(row[i] - prev[i]);
  for (size_t i = head; i < n; ++i) {
    const int a = left[i], b = prev[i], c = upLeft[i];
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    t[i] = uint8_t(row[i] - predictor);
  }
  consider(4);
}

struct TPngBand {
  std::vector<uint8_t> deflated;
  uLong adler = 0;
  size_t filteredBytes = 0;
  bool done = false;
};

// Where the last block of a whole raw deflate stream begins and where the stream ends, in bits, found
// by decoding it with zlib, which stops at every block boundary when asked.
class TBlockFinder {
 public:
  TBlockFinder() { ok_ = inflateInit2(&z_, -15) == Z_OK; }
  ~TBlockFinder() {
    if (ok_) inflateEnd(&z_);
  }
  TBlockFinder(const TBlockFinder&) = delete;
  TBlockFinder& operator=(const TBlockFinder&) = delete;

  bool Find(const uint8_t* data, size_t size, size_t& lastBlockBit, size_t& endBit) {
    if (!ok_ || inflateReset(&z_) != Z_OK) return false;
    z_.next_in = const_cast<uint8_t*>(data);
    z_.avail_in = uInt(size);
    scratch_.resize(size_t(1) << 18);  // the decoded bytes are not needed, only where the blocks lie
    size_t blockStart = 0;
    for (;;) {
      z_.next_out = scratch_.data();
      z_.avail_out = uInt(scratch_.size());
      const int result = inflate(&z_, Z_BLOCK);
      if (result != Z_OK) return false;  // the end comes as a block boundary below, never as Z_STREAM_END
      if (z_.data_type & 128) {         // at a block boundary: unused bits of the last byte read in the low 3
        const size_t bit = size_t(z_.total_in) * 8 - size_t(z_.data_type & 7);
        if (z_.data_type & 64) {        // just past the last block
          lastBlockBit = blockStart;
          endBit = bit;
          return true;
        }
        blockStart = bit;
      } else if (z_.avail_in == 0 && z_.avail_out > 0) {
        return false;  // cut off
      }
    }
  }

 private:
  z_stream z_{};
  bool ok_ = false;
  std::vector<uint8_t> scratch_;
};

class TBandCompressor {
 public:
  TBandCompressor() : deflater_(libdeflate_alloc_compressor(kPngLevel)) {}
  ~TBandCompressor() {
    if (deflater_) libdeflate_free_compressor(deflater_);
  }
  TBandCompressor(const TBandCompressor&) = delete;
  TBandCompressor& operator=(const TBandCompressor&) = delete;

  // Rows y0 .. y1 - 1 filtered and compressed as a piece of one raw deflate stream. The compressor
  // makes whole streams only, so every band but the last has its last block made non-final and ends
  // with an empty stored block, as a sync flush would: the next band's blocks follow on a byte boundary.
  bool Compress(const TBitmap32& bmp, bool alpha, int32_t y0, int32_t y1, bool last, TPngBand& band) {
    if (!deflater_) return false;
    const size_t n = size_t(bmp.Width()) * (alpha ? 4 : 3), bpp = alpha ? 4 : 3;
    current_.resize(n);
    previous_.assign(n, 0);
    trial_.resize(n + 1);
    filtered_.resize((n + 1) * size_t(y1 - y0));
    if (y0 > 0) PackRow(bmp.ScanLine(y0 - 1), bmp.Width(), alpha, previous_.data());
    for (int32_t y = y0; y < y1; ++y) {
      PackRow(bmp.ScanLine(y), bmp.Width(), alpha, current_.data());
      FilterRow(current_.data(), previous_.data(), n, bpp, filtered_.data() + (n + 1) * size_t(y - y0), trial_.data());
      std::swap(current_, previous_);
    }
    band.filteredBytes = filtered_.size();
    band.adler = adler32(adler32(0, Z_NULL, 0), filtered_.data(), uInt(filtered_.size()));
    band.deflated.resize(libdeflate_deflate_compress_bound(deflater_, filtered_.size()) + 5);
    size_t produced =
        libdeflate_deflate_compress(deflater_, filtered_.data(), filtered_.size(), band.deflated.data(), band.deflated.size());
    if (produced == 0) return false;
    if (!last) {
      size_t lastBlockBit = 0, endBit = 0;
      if (!finder_.Find(band.deflated.data(), produced, lastBlockBit, endBit) || (endBit + 7) / 8 != produced)
        return false;
      uint8_t* d = band.deflated.data();
      d[lastBlockBit / 8] &= uint8_t(~(1u << (lastBlockBit % 8)));     // not the final block any more
      if (endBit % 8) d[produced - 1] &= uint8_t((1u << (endBit % 8)) - 1);  // what follows the end starts as 0
      // An empty stored block: 3 header bits of 0 where the stream ended (one more byte when fewer than
      // 3 bits are left in the last one), then its lengths on the next byte boundary.
      const size_t freeBits = (8 - endBit % 8) % 8;
      if (freeBits < 3) d[produced++] = 0;
      const uint8_t stored[4] = {0x00, 0x00, 0xFF, 0xFF};
      std::memcpy(d + produced, stored, 4);
      produced += 4;
    }
    band.deflated.resize(produced);
    return true;
  }

 private:
  libdeflate_compressor* deflater_;
  TBlockFinder finder_;
  std::vector<uint8_t> current_, previous_, trial_, filtered_;
};

bool WriteChunk(const TByteSink& sink, const char* type, const uint8_t* data, size_t size) {
  uint8_t head[8];
  PutBE32(head, uint32_t(size));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (size > 0) crc = crc32(crc, data, uInt(size));
  uint8_t tail[4];
  PutBE32(tail, uint32_t(crc));
  return sink(head, 8) && (size == 0 || sink(data, size)) && sink(tail, 4);
}

}  // namespace

bool EncodePng(const TBitmap32& bmp, bool withAlpha, const TByteSink& sink, int threads) {
  if (bmp.Empty()) return false;
  const int32_t width = bmp.Width(), height = bmp.Height();
  const size_t rowBytes = size_t(width) * (withAlpha ? 4 : 3) + 1;
  const int32_t bandRows = int32_t(std::clamp<size_t>(kBandBytes / rowBytes, 1, size_t(height)));
  const int32_t bands = (height + bandRows - 1) / bandRows;

  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  uint8_t ihdr[13];
  PutBE32(ihdr, uint32_t(width));
  PutBE32(ihdr + 4, uint32_t(height));
  ihdr[8] = 8;                     // bits a channel
  ihdr[9] = withAlpha ? 6 : 2;     // RGBA or RGB
  ihdr[10] = ihdr[11] = ihdr[12] = 0;
  uint8_t phys[9];                 // 96 dots an inch, as Qt writes it
  PutBE32(phys, 3780);
  PutBE32(phys + 4, 3780);
  phys[8] = 1;
  if (!sink(signature, 8) || !WriteChunk(sink, "IHDR", ihdr, 13) || !WriteChunk(sink, "pHYs", phys, 9)) return false;

  if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
  threads = std::min(threads, bands);
  const int32_t window = std::max(2, 3 * threads);  // bands held at once: bounds the memory
  std::vector<TPngBand> ring(size_t(std::min(window, bands)));
  std::mutex mutex;
  std::condition_variable changed;
  int32_t next = 0, written = 0;
  bool failed = false;

  auto work = [&] {
    try {
      TBandCompressor compressor;
      for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return failed || next >= bands || next < written + int32_t(ring.size()); });
        if (failed || next >= bands) return;
        const int32_t k = next++;
        lock.unlock();
        TPngBand& band = ring[size_t(k) % ring.size()];
        const bool ok = compressor.Compress(bmp, withAlpha, k * bandRows, std::min(height, (k + 1) * bandRows),
                                            k == bands - 1, band);
        lock.lock();
        if (!ok) failed = true;
        band.done = true;
        changed.notify_all();
      }
    } catch (const std::exception&) {  // out of memory
      std::lock_guard<std::mutex> lock(mutex);
      failed = true;
      changed.notify_all();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(size_t(threads));
  for (int i = 0; i < threads; ++i) pool.emplace_back(work);

  uLong adler = adler32(0, Z_NULL, 0);
  std::vector<uint8_t> idat;
  for (int32_t k = 0; k < bands; ++k) {
    TPngBand& band = ring[size_t(k) % ring.size()];
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return failed || band.done; });
      if (failed) break;
    }
    // One IDAT chunk a band: the zlib header before the first, the stream's checksum after the last.
    adler = adler32_combine(adler, band.adler, z_off_t(band.filteredBytes));
    idat.clear();
    if (k == 0) idat.insert(idat.end(), {0x78, 0x9C});
    idat.insert(idat.end(), band.deflated.begin(), band.deflated.end());
    if (k == bands - 1) {
      uint8_t sum[4];
      PutBE32(sum, uint32_t(adler));
      idat.insert(idat.end(), sum, sum + 4);
    }
    const bool ok = WriteChunk(sink, "IDAT", idat.data(), idat.size());
    std::lock_guard<std::mutex> lock(mutex);
    band.done = false;
    written = k + 1;
    if (!ok) failed = true;
    changed.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (written < bands) failed = true;
    changed.notify_all();
  }
  for (std::thread& t : pool) t.join();
  return !failed && WriteChunk(sink, "IEND", nullptr, 0);
}

int64_t EncodedBmpSize(int64_t width, int64_t height) {
  return 54 + (std::max<int64_t>(width, 0) * 3 + 3) / 4 * 4 * std::max<int64_t>(height, 0);
}

bool EncodeBmp(const TBitmap32& bmp, const TByteSink& sink) {
  if (bmp.Empty()) return false;
  const int32_t width = bmp.Width(), height = bmp.Height();
  const uint64_t rowBytes = (uint64_t(width) * 3 + 3) / 4 * 4;
  const uint64_t fileSize = uint64_t(EncodedBmpSize(width, height));
  if (fileSize > 0xFFFFFFFFull) return false;  // the header cannot state the size
  uint8_t head[54] = {'B', 'M'};
  PutLE32(head + 2, uint32_t(fileSize));
  PutLE32(head + 10, 54);                      // pixels after both headers
  PutLE32(head + 14, 40);                      // BITMAPINFOHEADER
  PutLE32(head + 18, uint32_t(width));
  PutLE32(head + 22, uint32_t(height));        // positive: rows from the bottom up
  PutLE16(head + 26, 1);
  PutLE16(head + 28, 24);
  PutLE32(head + 34, uint32_t(rowBytes * uint64_t(height)));
  PutLE32(head + 38, 3780);                    // 96 dots an inch
  PutLE32(head + 42, 3780);
  if (!sink(head, sizeof head)) return false;
  // About a megabyte of rows at a time.
  const int32_t rowsAtOnce = int32_t(std::clamp<uint64_t>((uint64_t(1) << 20) / rowBytes, 1, uint64_t(height)));
  std::vector<uint8_t> buffer(size_t(rowBytes) * size_t(rowsAtOnce));
  for (int32_t y = height - 1; y >= 0;) {
    const int32_t rows = std::min(rowsAtOnce, y + 1);
    for (int32_t r = 0; r < rows; ++r, --y) {
      uint8_t* out = buffer.data() + size_t(r) * size_t(rowBytes);
      const TColor32* src = bmp.ScanLine(y);
      for (int32_t x = 0; x < width; ++x, out += 3) {
        out[0] = uint8_t(src[x]);
        out[1] = uint8_t(src[x] >> 8);
        out[2] = uint8_t(src[x] >> 16);
      }
      std::memset(out, 0, size_t(rowBytes - uint64_t(width) * 3));
    }
    if (!sink(buffer.data(), size_t(rowBytes) * size_t(rows))) return false;
  }
  return true;
}

}  // namespace Pictures
