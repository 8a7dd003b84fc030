// The video program's variants of the main-window helpers: the crop of the working source, the
// parameter labels, the shape example, the icon sizes, the view layers, saving the mosaic, the view
// colours, the blend examples and the zoom frame.
#include <algorithm>

#include "foundation/Functions.h"
#include "foundation/Geometry.h"
#include "foundation/Globals.h"
#include "foundation/Support.h"
#include "foundation/Texts.h"
#include "platform/SysUtils.h"
#include "video_engine/VideoFormBase.h"
#include "video_engine/VideoFunctions.h"

namespace VideoFunctions {

namespace {

// Builds "text: position" from the bar's current position.
std::string BarLabel(const std::string& text, const TScrollBar* bar) {
  return Format("%s: %d", text.c_str(), bar->Position());
}

// Formats with the caller's pattern, then appends "%". For example, " %s: %d" with 50 gives "
// text: 50%"; the leading space is part of the caption.
std::string PercentLabel(const char* format, const std::string& text, int32_t value) {
  return Format(format, text.c_str(), value) + "%";
}

}  // namespace

void ApplySourceCrop() {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr || f->ImgSource32->Picture.Empty() || SourceBitmap.Empty()) return;
  TImageView* preview = f->PreViewer;
  // The selection is taken in the source's pixels; a preview of another size is scaled back.
  const int32_t sw = SourceBitmap.Width(), sh = SourceBitmap.Height();
  // Maps a preview rectangle to source pixels. For example, a 2000 × 1000 source with a 500 × 250
  // preview gives kx = 4, so a left edge at 10 becomes 40. It returns the rectangle unchanged for
  // an empty preview or one of the source's own size.
  auto toSource = [&](const TRect& r) {
    const int32_t pw = preview->Picture.Width(), ph = preview->Picture.Height();
    if (pw <= 0 || ph <= 0 || (pw == sw && ph == sh)) return r;
    const double kx = double(sw) / pw, ky = double(sh) / ph;
    return TRect{int32_t(Round(r.Left * kx)), int32_t(Round(r.Top * ky)), int32_t(Round(r.Right * kx)),
                 int32_t(Round(r.Bottom * ky))};
  };
  if (preview->HasSelection()) {
    const TRect s = toSource(preview->Selection);
    // A selection narrower than half the cell count is dropped. With XCells 100, anything under 50
    // source pixels wide goes, and the whole source is used instead.
    if (s.Width() < XCells / 2.0 || s.Height() < YCells / 2.0) preview->ClearSelection();
  }
  TRect crop = preview->HasSelection() ? toSource(preview->Selection) : TRect{0, 0, sw, sh};
  // The clamps keep the crop inside the source and at least one pixel wide and high. A selection
  // running past the right edge stops at sw.
  crop.Left = std::clamp(crop.Left, 0, sw - 1);
  crop.Top = std::clamp(crop.Top, 0, sh - 1);
  crop.Right = std::clamp(crop.Right, crop.Left + 1, sw);
  crop.Bottom = std::clamp(crop.Bottom, crop.Top + 1, sh);

  // Pixel for pixel: the video mosaic resamples the working source itself.
  WorkBitmap.SetSize(crop.Width(), crop.Height());
  SourceBitmap.DrawTo(WorkBitmap, 0, 0, crop, TDrawMode::dmOpaque);
  CropRect = crop;
  SourceWidth = crop.Width();
  SourceHeight = crop.Height();
  // Height over width of the crop; the row counts in CalculateAndShowSize and DrawShapePreview
  // multiply XCells by it.
  SourceAspect = float(WorkBitmap.Height()) / float(WorkBitmap.Width());

  // The crop and its sizes are already set even when there is no thumbnail frame to draw.
  if (!Functions::SourceThumbLayer.Valid()) return;
  TImageView* thumbView = f->ImgSource32;
  TBitmap32& frame = Functions::SourceThumbLayer.Bitmap();
  frame.SetSize(std::max(PreviewWidth, 1), std::max(PreviewHeight, 1));
  frame.Clear(clTransparentWhite32);
  const TBitmap32& thumb = thumbView->Picture;
  int32_t vw = thumbView->ViewWidth, vh = thumbView->ViewHeight;
  // Headless the view has no size: the frame is drawn on the picture's own scale.
  if (vw <= 0 || vh <= 0) {
    vw = thumb.Width();
    vh = thumb.Height();
  }
  // Fit scale of the thumbnail into its view. For example, a 400 × 200 thumbnail in a 200 × 200
  // view gives min(1, 0.5) = 0.5.
  const float l = std::min(float(vh) / float(thumb.Height()), float(vw) / float(thumb.Width()));
  const int32_t tl = thumbView->OffsetX(), tt = thumbView->OffsetY();
  frame.FrameRect(TRect{tl + int32_t(Round(l * crop.Left)), tt + int32_t(Round(l * crop.Top)),
                        tl + int32_t(Round(l * crop.Right)), tt + int32_t(Round(l * crop.Bottom))},
                  0xFF7F7F7Fu);
  // The frame is drawn in view pixels, so the layer must not scale it again.
  Functions::SourceThumbLayer->Scaled = false;
  thumbView->Update();
}

void UpdateParamLabels() {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr) return;
  f->QLbl->SetCaption(BarLabel(Interactive(311), f->QBar));
  f->DistLbl->SetCaption(BarLabel(Interactive(309), f->DistBar));
  f->AmountLbl->SetCaption(BarLabel(Interactive(307), f->AmountBar));
  f->CBColorize->SetCaption(PercentLabel(" %s: %d", Interactive(308), f->ColBar->Position()));
  // The pre-blur bar maps to steps of ten: position 1 shows 0% and position 3 shows 20%.
  f->Label89->SetCaption(PercentLabel("%s: %d", Interactive(315), f->PreBlurBar->Position() * 10 - 10));
  f->CBBlend->SetCaption(PercentLabel(" %s: %d", Interactive(302), f->BlendBar->Position()));
  f->Label92->SetCaption(PercentLabel("%s: %d", Interactive(315), f->BlurBar->Position()));
  f->NestLbl->SetCaption(BarLabel(Interactive(327), f->NestBar));
  f->AccuLbl->SetCaption(BarLabel(Interactive(328), f->AccuBar));
  f->NestLbl2->SetCaption(BarLabel(Interactive(327), f->NestBar2));
  f->FuzzyLbl->SetCaption(BarLabel(Interactive(332), f->FuzzyBar));
  f->PenLbl->SetCaption(BarLabel(Interactive(312), f->PenWidthBar));
  f->FlipLbl->SetCaption(PercentLabel("%s: %d", Interactive(340), f->FlipBar->Position()));
  f->IntvLbl->SetCaption(BarLabel(Interactive(362), f->IntervalBar));
}

void DrawShapePreview() {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr) return;
  Functions::DrawShapePreview(Functions::TShapePreviewStyle{.Size = 81, .Base = 12, .Columns = 10, .Shifted = false});
  // Unlike Label15's count, the rows here also scale by CellShape.
  const int64_t rows = Round(double(XCells) * SourceAspect * CellShape);
  f->ShapeSizLbl->SetCaption(Format("%s: %d x %lld = %lld", Interactive(314).c_str(), int(XCells),
                                    static_cast<long long>(rows), static_cast<long long>(XCells * rows)));
}

Functions::TImageListSize VirtualImageList20;

// Puts the size back to its default until ScaleImageLists runs.
void ResetState() { VirtualImageList20 = Functions::TImageListSize(); }

void ScaleImageLists() {
  Functions::ScaleImageLists();
  // The 20-pixel list is sized after the shared lists, from the same DPI scaling.
  VirtualImageList20 = {Support::ScaleForDPI(20), Support::ScaleForDPI(20)};
}

void CreateViewLayers() {
  Functions::CreateViewLayers(Functions::TViewLayerStyle{.ScaledCropFrame = false, .TextureLayer = false});
}

bool SaveMosaicImage() {
  return Functions::SaveMosaicImage(Functions::TMosaicSaveRules{.LargeAsBmp = false, .JpegQuality = 90});
}

bool SaveMosaicImageAs() {
  return Functions::SaveMosaicImageAs(Functions::TMosaicSaveRules{.LargeAsBmp = false, .JpegQuality = 90});
}

void ApplyFormLayout() {
  TVideoFormBase* f = VideoForm1;
  if (f == nullptr) return;
  f->PreViewer->BackgroundColor = f->StyleFaceColour;
  f->PreViewer->Update();
  // PreViewer is set first, so each of these views copies the face colour it just took.
  for (TImageView* v : {f->Viewer32, f->ViewL32, f->ViewR32, f->ViewB32, f->ImgSource32}) {
    v->BackgroundColor = f->PreViewer->BackgroundColor;
    v->Update();
  }
}

// The blend examples use this file's ColorizeTile, which in turn passes fixed flags to the shared
// routine.
void UpdateBlendPreviews() { Functions::UpdateBlendPreviews(ColorizeTile); }

void SyncViewerZoom() {
  // Passing FollowsSelection false is what leaves the frame alone while PreViewer has a selection.
  Functions::SyncViewerZoom(Functions::TZoomFrameStyle{.FollowsSelection = false, .Colour = 0xFF7F7F7Fu});
}

}  // namespace VideoFunctions
