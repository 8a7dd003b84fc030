// 32-bit non-premultiplied $AARRGGBB bitmap in plain C++, row-major, top-down.
// Its memory layout equals QImage::Format_ARGB32, so a QImage can wrap it without a copy.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class QImage;

using TColor32 = uint32_t;

constexpr uint8_t AlphaComponent(TColor32 c) { return uint8_t(c >> 24); }
constexpr uint8_t RedComponent(TColor32 c) { return uint8_t(c >> 16); }
constexpr uint8_t GreenComponent(TColor32 c) { return uint8_t(c >> 8); }
constexpr uint8_t BlueComponent(TColor32 c) { return uint8_t(c); }
constexpr TColor32 Color32(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return (TColor32(a) << 24) | (TColor32(r) << 16) | (TColor32(g) << 8) | TColor32(b);
}
// Window colours are R | G << 8 | B << 16.
constexpr TColor32 WinColorToColor32(uint32_t c) { return Color32(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)); }
constexpr uint32_t Color32ToWinColor(TColor32 c) {
  return uint32_t(RedComponent(c)) | (uint32_t(GreenComponent(c)) << 8) | (uint32_t(BlueComponent(c)) << 16);
}

constexpr TColor32 clBlack32 = 0xFF000000u;
constexpr TColor32 clWhite32 = 0xFFFFFFFFu;
constexpr TColor32 clTransparentWhite32 = 0x00FFFFFFu;
constexpr TColor32 clTransparent32 = 0x00000000u;

struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // Right and Bottom exclusive
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(int32_t x, int32_t y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
  bool operator==(const TRect&) const = default;
};
inline TRect Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return TRect{l, t, r, b}; }
TRect IntersectRect(const TRect& a, const TRect& b);

// How a source pixel lands on the target.
enum class TDrawMode {
  dmOpaque,  // copy, alpha included
  dmBlend,   // over-blend by the source alpha (times the master alpha), result alpha 255
};

// Draft: block average when shrinking, linear when enlarging (per axis). Box, Linear, Lanczos: kernel
// resamplers (Lanczos with three lobes). Nearest: plain nearest neighbour, the stretch of an unset resampler.
enum class TResamplerKind { Draft, Box, Linear, Lanczos, Nearest };

// Pixel memory: a large bitmap gets its own mapping backed by huge pages where the system offers them,
// since touching a fresh 64 MB canvas page by page costs more than drawing on it. Small ones come from
// the heap.
void* AllocatePixels(size_t bytes);  // throws std::bad_alloc
void FreePixels(void* p, size_t bytes) noexcept;
// The pixel memory of all bitmaps alive now: what a finished run still holds shows here.
size_t PixelBytesInUse() noexcept;

template <class T>
struct TPixelAllocator {
  using value_type = T;
  TPixelAllocator() = default;
  template <class U>
  TPixelAllocator(const TPixelAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(AllocatePixels(n * sizeof(T))); }
  // Sizing writes nothing: SetSize clears what it needs, so a fresh canvas is first touched by its
  // own (banded) fill rather than by one thread's pass of zeros.
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  void deallocate(T* p, size_t n) noexcept { FreePixels(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const TPixelAllocator<U>&) const noexcept { return true; }
};

class TBitmap32 {
 public:
  TBitmap32() = default;
  TBitmap32(int32_t width, int32_t height, TColor32 fill = clBlack32);
  TBitmap32(const TBitmap32&) = default;
  TBitmap32& operator=(const TBitmap32&) = default;
  // A bitmap moved from is left empty (0 x 0): a size without pixels would let readers run off its memory.
  TBitmap32(TBitmap32&& other) noexcept
      : width_(std::exchange(other.width_, 0)),
        height_(std::exchange(other.height_, 0)),
        pixels_(std::move(other.pixels_)) {
    other.pixels_.clear();
  }
  TBitmap32& operator=(TBitmap32&& other) noexcept {
    if (this != &other) {
      width_ = std::exchange(other.width_, 0);
      height_ = std::exchange(other.height_, 0);
      pixels_ = std::move(other.pixels_);
      other.pixels_.clear();
    }
    return *this;
  }

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  bool Empty() const { return width_ <= 0 || height_ <= 0; }
  TRect BoundsRect() const { return TRect{0, 0, width_, height_}; }

  // New contents are transparent black (0); the same size keeps the contents. Throws std::bad_alloc
  // when the memory cannot be had, so callers can refuse a too-large picture.
  void SetSize(int32_t width, int32_t height);
  // A new size for a picture that is then drawn all over: the memory is reused when it holds enough
  // (no allocation, no zeroing), so the pixels are whatever it held.
  void Reshape(int32_t width, int32_t height);
  size_t PixelCapacity() const { return pixels_.capacity(); }
  void Clear(TColor32 fill = clBlack32);
  void Assign(const TBitmap32& other) { *this = other; }

  TColor32* Bits() { return pixels_.data(); }
  const TColor32* Bits() const { return pixels_.data(); }
  TColor32* ScanLine(int32_t y) { return pixels_.data() + size_t(y) * size_t(width_); }
  const TColor32* ScanLine(int32_t y) const { return pixels_.data() + size_t(y) * size_t(width_); }
  TColor32 Pixel(int32_t x, int32_t y) const { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }
  void SetPixel(int32_t x, int32_t y, TColor32 c) { pixels_[size_t(y) * size_t(width_) + size_t(x)] = c; }
  // Bounds-checked variants: outside reads give 0, outside writes are dropped.
  TColor32 PixelS(int32_t x, int32_t y) const;
  void SetPixelS(int32_t x, int32_t y, TColor32 c);

  void FillRect(const TRect& r, TColor32 c);          // clipped; plain copy of c
  void FillRectBlend(const TRect& r, TColor32 c);     // clipped; over-blend of c
  void FrameRect(const TRect& r, TColor32 c);         // 1-pixel outline, clipped
  void ResetAlpha(uint8_t alpha = 255);               // sets every pixel's alpha
  bool HasTransparency() const;                       // any alpha below 255

  // Draws this bitmap (or its srcRect part) with its top-left at (x, y) on dst, clipped.
  void DrawTo(TBitmap32& dst, int32_t x, int32_t y, TDrawMode mode = TDrawMode::dmOpaque,
              uint8_t masterAlpha = 255) const;
  void DrawTo(TBitmap32& dst, int32_t x, int32_t y, const TRect& srcRect, TDrawMode mode = TDrawMode::dmOpaque,
              uint8_t masterAlpha = 255) const;
  // Draws the whole bitmap stretched into dstRect with the given resampler, clipped.
  void StretchDrawTo(TBitmap32& dst, const TRect& dstRect, TResamplerKind kind = TResamplerKind::Draft,
                     TDrawMode mode = TDrawMode::dmOpaque, uint8_t masterAlpha = 255) const;

  void FlipHorz();  // left-right mirror in place
  void FlipVert();

  // A QImage (Format_ARGB32) over this bitmap's memory: valid while the bitmap keeps its size.
  QImage AsQImage();
  // Copies any QImage in (converted to ARGB32, alpha kept).
  static TBitmap32 FromQImage(const QImage& image);

 private:
  int32_t width_ = 0, height_ = 0;
  std::vector<TColor32, TPixelAllocator<TColor32>> pixels_;
};

namespace Bitmap32Ops {

// The pixel operations are inline so that the paste loops of the engines can use them per pixel
// without a call.

// Rounded x / 255 for 0 <= x <= 255 * 255 * 2.
inline uint32_t Div255(uint32_t x) { return (x + 127) / 255; }
// Over-blend of f on b with the alpha a (0..255) given apart from f: b when a is 0, f when 255,
// otherwise each channel (f*a + b*(255-a)) / 255, result alpha 255.
inline TColor32 BlendOverAlpha(TColor32 f, TColor32 b, uint32_t a) {
  if (a == 0) return b;
  if (a == 255) return f;
  const uint32_t ia = 255 - a;
  const uint32_t r = Div255(((f >> 16) & 255) * a + ((b >> 16) & 255) * ia);
  const uint32_t g = Div255(((f >> 8) & 255) * a + ((b >> 8) & 255) * ia);
  const uint32_t bl = Div255((f & 255) * a + (b & 255) * ia);
  return 0xFF000000u | (r << 16) | (g << 8) | bl;
}
// Over-blend of foreground f on background b by f's alpha.
inline TColor32 BlendOver(TColor32 f, TColor32 b) { return BlendOverAlpha(f, b, f >> 24); }
// The same with a = f's alpha * master / 255.
inline TColor32 BlendOverMaster(TColor32 f, TColor32 b, uint8_t master) {
  return BlendOverAlpha(f, b, Div255((f >> 24) * master));
}
// Per channel, alpha included: (f*b + 128) div 256.
inline TColor32 Modulate(TColor32 f, TColor32 b) {
  const uint32_t a = ((((f >> 24) & 255) * ((b >> 24) & 255) + 128) >> 8) << 24;
  const uint32_t r = ((((f >> 16) & 255) * ((b >> 16) & 255) + 128) >> 8) << 16;
  const uint32_t g = ((((f >> 8) & 255) * ((b >> 8) & 255) + 128) >> 8) << 8;
  const uint32_t bl = (((f & 255) * (b & 255) + 128) >> 8);
  return a | r | g | bl;
}
// A colour's intensity: (61 R + 174 G + 21 B) div 256.
inline uint32_t Intensity(TColor32 c) {
  return (61 * ((c >> 16) & 255) + 174 * ((c >> 8) & 255) + 21 * (c & 255)) >> 8;
}
// Compositing of f over b that honours both alphas (b's alpha need not be 255): b when f's alpha is 0,
// f when it is 255 or b's alpha is 0; otherwise alpha fa + ba*(255-fa)/255 and alpha-weighted channels.
TColor32 MergeOver(TColor32 f, TColor32 b);
// Alpha of each pixel of dst := (61 R + 174 G + 21 B) div 256 of the same pixel of src (sizes must match).
void IntensityToAlpha(TBitmap32& dst, const TBitmap32& src);

// Whole source drawn onto a whole target of the given size.
TBitmap32 Resample(const TBitmap32& src, int32_t width, int32_t height, TResamplerKind kind);
// Resample of the area of src, read in place: the pixels Resample gives of a copy of it.
TBitmap32 ResampleArea(const TBitmap32& src, const TRect& area, int32_t width, int32_t height, TResamplerKind kind);
// The resampler's passes use the processor's vector instructions where it has them (the pixels are
// the same either way); false keeps them to plain code.
extern bool VectorPasses;
// With VectorPasses, the widest registers the processor has (AVX-512); false keeps to AVX2.
extern bool WidestVectors;
// Asks the processor to bring the pixels of area into its caches ahead of their use: a hint that
// changes nothing else.
void FetchAhead(const TBitmap32& bitmap, const TRect& area);
// The clip (in target pixels) of the width x height picture that Resample of a sourceWidth x
// sourceHeight source would give, drawn onto dst with its top-left at (x, y), made from a piece of
// that source whose top-left pixel is (pieceLeft, pieceTop) of it. Each pixel equals the whole
// resample's wherever the piece holds what ResampleReach names; a read past the piece takes its
// nearest pixel. So a large picture can be made window by window.
void ResampleWindow(const TBitmap32& piece, int32_t pieceLeft, int32_t pieceTop, int32_t sourceWidth,
                    int32_t sourceHeight, int32_t width, int32_t height, const TRect& clip, TResamplerKind kind,
                    TBitmap32& dst, int32_t x, int32_t y);
// The source pixels that the clip of such a resample reads.
TRect ResampleReach(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height, const TRect& clip,
                    TResamplerKind kind);
// Rotation about the centre by angle degrees (counter-clockwise positive), linear resampling.
// The result is just large enough to hold the rotated picture; uncovered corners are transparent white.
TBitmap32 Rotate(const TBitmap32& src, double angleDegrees);
// Draws src onto dst rotated by angleDegrees (counter-clockwise positive) and scaled by scale about src's
// centre, that centre landing on dst's centre moved by (dx, dy); linear resampling. The picture's edges fade
// into transparency over one pixel; dst pixels the picture does not reach are left as they are.
void Transform(TBitmap32& dst, const TBitmap32& src, double angleDegrees, double scale = 1.0, double dx = 0.0,
               double dy = 0.0);
// Gaussian blur of the given radius (in pixels), all four channels; radius <= 0 leaves it unchanged.
void GaussianBlur(TBitmap32& bmp, double radius);

}  // namespace Bitmap32Ops
