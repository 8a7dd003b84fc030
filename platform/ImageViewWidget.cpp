/*
 * Qt widgets that show a TImageView and a TThumbnailView model and feed user actions back into
 * them. ImageViewWidget is a scroll area: the model holds picture, zoom, scroll, layers and
 * selection, SyncFromModel mirrors them into scroll bars and repaints, while resizes, scroll bars,
 * mouse drags and the wheel call back into the model. The syncing_ flag keeps those two directions
 * from feeding each other. The second callback given to BindControl clears model_, so each handler
 * checks model_, again after calling a model event. ThumbnailViewWidget is an icon list that
 * rebuilds or appends items from the model, and it passes drags between views through a private
 * MIME payload checked against a set of live views.
 */
#include "platform/ImageViewWidget.h"

#include <QBitmap>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "platform/WidgetsBinding.h"

namespace {

using Widgets::WinColor;

// Above this many screen pixels the reduced picture is drawn straight from the bitmap instead of cached.
constexpr int64_t kMaxCachePixels = int64_t(4096) * 4096;

// Sets the top byte of each 32-bit pixel, the alpha in ARGB32, so colour data without alpha paints
// opaque.
void ForceOpaque(QImage& img) {
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) row[x] |= 0xFF000000u;
  }
}

// A read-only QImage over a bitmap's memory (no copy).
QImage ViewOf(const TBitmap32& bmp, QImage::Format format) {
  // The image points into the bitmap's memory with 4 bytes per pixel, so it is drawn at once or
  // copied, never kept.
  return QImage(reinterpret_cast<const uchar*>(bmp.Bits()), bmp.Width(), bmp.Height(), qsizetype(bmp.Width()) * 4, format);
}

// The model's numbering: left 0, right 1, middle 2; any other button counts as left.
int32_t ButtonNumber(Qt::MouseButton b) {
  switch (b) {
    case Qt::RightButton: return 1;
    case Qt::MiddleButton: return 2;
    default: return 0;
  }
}

// Non-finite values give 0, and the clamp keeps the result inside int32; nearbyint under the
// default rounding mode sends ties to even, so 2.5 gives 2.
int32_t RoundEven(double x) {
  if (!std::isfinite(x)) return 0;
  return int32_t(std::nearbyint(std::clamp(x, -2.0e9, 2.0e9)));
}

std::set<const ThumbnailViewWidget*>& LiveThumbnailViews() {
  // Every ThumbnailViewWidget adds itself while it exists; DragSource trusts only addresses found
  // here.
  static std::set<const ThumbnailViewWidget*> views;
  return views;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// ImageViewWidget

ImageViewWidget::ImageViewWidget(TImageView* view, QWidget* parent) : QAbstractScrollArea(parent), model_(view) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFrameShape(QFrame::NoFrame);
  viewport()->setMouseTracking(true);
  // paintEvent fills the whole viewport, so Qt need not clear it first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  Widgets::BindControl(view, this, [this] { SyncFromModel(); }, [this] {
    model_ = nullptr;
    drag_ = Drag::None;
  });
}

ImageViewWidget::~ImageViewWidget() = default;

QSize ImageViewWidget::sizeHint() const { return QSize(240, 180); }
QSize ImageViewWidget::minimumSizeHint() const { return QSize(64, 48); }

void ImageViewWidget::SyncFromModel() {
  // Re-entry guard: ApplyCommon and the scroll bar updates can raise signals that would call back
  // into this method.
  if (!model_ || syncing_) return;
  syncing_ = true;
  Widgets::ApplyCommon(model_, this);
  if (model_->Floating) SyncFloating();
  UpdateScrollBars();
  viewport()->update();
  syncing_ = false;
}

void ImageViewWidget::SyncFloating() {
  // A floating view draws over other widgets: it has no scroll bars, lets the mouse through, and
  // takes its geometry from the model, with negative sizes treated as 0.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  setGeometry(model_->FloatLeft, model_->FloatTop, std::max(model_->FloatWidth, 0), std::max(model_->FloatHeight, 0));
  // Only the picture's visible pixels cover the view beneath (an empty mask would show the whole widget).
  const TBitmap32& pic = model_->Picture;
  QRegion shown;
  // The mask is built only at scale 1.0; at any other zoom the region stays empty and the widget
  // is hidden.
  if (!pic.Empty() && model_->Scale() == 1.0) {
    const QImage alpha = ViewOf(pic, QImage::Format_ARGB32).createAlphaMask();
    shown = QRegion(QBitmap::fromImage(alpha)).translated(model_->OffsetX(), model_->OffsetY());
    shown &= QRegion(0, 0, width(), height());
  }
  if (shown.isEmpty()) {
    setVisible(false);
    return;
  }
  setMask(shown);
  // Raised only when the model is visible; floating views stay on top that way.
  if (model_->Visible()) raise();
}

void ImageViewWidget::PublishViewSize() {
  if (!model_) return;
  QSize s = viewport()->size();
  // The viewport's size, without the scroll bars, is what the model uses to work out its scroll
  // limits.
  model_->SetViewSize(s.width(), s.height());
}

void ImageViewWidget::UpdateScrollBars() {
  if (!model_) return;
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  // Signals stay on: the scroll area shows or hides its bars on their range signals. The guard keeps
  // the value changes made here from going back to the model.
  bool wasSyncing = syncing_;
  syncing_ = true;
  h->setRange(0, model_->MaxScrollX());
  h->setPageStep(std::max(1, model_->ViewWidth));
  h->setSingleStep(16);
  h->setValue(model_->ScrollX);
  v->setRange(0, model_->MaxScrollY());
  v->setPageStep(std::max(1, model_->ViewHeight));
  v->setSingleStep(16);
  v->setValue(model_->ScrollY);
  // Restores the earlier value rather than false, so a call from inside SyncFromModel stays
  // guarded.
  syncing_ = wasSyncing;
}

void ImageViewWidget::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The size goes to the model first, so the scroll bar ranges set next already use the new
  // viewport.
  PublishViewSize();
  if (model_) UpdateScrollBars();
  viewport()->update();
}

void ImageViewWidget::scrollContentsBy(int, int) {
  // Only a move by the user reaches the model; moves made by UpdateScrollBars are kept out by
  // syncing_.
  if (model_ && !syncing_) model_->SetScroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
  viewport()->update();
}

void ImageViewWidget::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  QColor background = model_ ? WinColor(model_->BackgroundColor) : palette().color(QPalette::Window);
  p.fillRect(viewport()->rect(), background);
  if (!model_) return;
  PaintPicture(p);
  PaintLayers(p);
  PaintSelection(p);
}

void ImageViewWidget::PaintPicture(QPainter& p) {
  const TBitmap32& pic = model_->Picture;
  if (pic.Empty()) return;
  const double s = model_->Scale();
  const int32_t ox = model_->OffsetX(), oy = model_->OffsetY();
  const int32_t sw = model_->ScaledWidth(), sh = model_->ScaledHeight();
  if (sw <= 0 || sh <= 0) return;
  QRect target(ox, oy, sw, sh);
  QRect visible = target.intersected(viewport()->rect());
  if (visible.isEmpty()) return;
  const bool alpha = model_->UseAlpha;

  // Below 100 % the picture is reduced smoothly: cached when the scaled size is small enough,
  // otherwise drawn scaled on every paint.
  if (s < 1.0) {
    // The cache is rebuilt when the picture revision, zoom, alpha mode or scaled size changes.
    if (int64_t(sw) * sh <= kMaxCachePixels) {
      if (cacheRevision_ != model_->Revision() || cacheZoom_ != model_->Zoom || cacheAlpha_ != alpha ||
          cache_.width() != sw || cache_.height() != sh) {
        // Area-averaged reduction once per picture and zoom; RGB32 so a transparent pixel keeps its colour.
        QImage src = ViewOf(pic, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        // A big reduction first picks every n-th pixel down to twice the size, so a huge mosaic shown
        // small costs about what the screen shows rather than the whole picture.
        if (int64_t(pic.Width()) * pic.Height() > 16 * int64_t(sw) * sh)
          src = src.scaled(sw * 2, sh * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        cache_ = src.scaled(sw, sh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (!alpha) ForceOpaque(cache_);
        cacheRevision_ = model_->Revision();
        cacheZoom_ = model_->Zoom;
        cacheAlpha_ = alpha;
      }
      // Only the part of the cached image that falls inside the viewport is copied.
      p.drawImage(visible.topLeft(), cache_, visible.translated(-ox, -oy));
      return;
    }
    cache_ = QImage();
    QImage src = ViewOf(pic, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Maps the visible rectangle back to source pixels: at scale 0.25 with ox -100, view x 0 is
    // source x 400.
    QRectF srcRect((visible.left() - ox) / s, (visible.top() - oy) / s, visible.width() / s, visible.height() / s);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRectF(visible), src, srcRect);
    return;
  }

  // At 100 % and above: copy only the visible source pixels, drawn as sharp blocks.
  cache_ = QImage();
  // floor and ceil take in the pixels that are only partly visible: at scale 4 with ox -10, view x
  // 0 starts at source pixel 2, whose block begins at -2.
  int32_t sx0 = std::clamp(int32_t(std::floor((visible.left() - ox) / s)), 0, pic.Width());
  int32_t sy0 = std::clamp(int32_t(std::floor((visible.top() - oy) / s)), 0, pic.Height());
  int32_t sx1 = std::clamp(int32_t(std::ceil((visible.right() + 1 - ox) / s)), 0, pic.Width());
  int32_t sy1 = std::clamp(int32_t(std::ceil((visible.bottom() + 1 - oy) / s)), 0, pic.Height());
  if (sx1 <= sx0 || sy1 <= sy0) return;
  QImage part(sx1 - sx0, sy1 - sy0, QImage::Format_ARGB32);
  for (int32_t y = sy0; y < sy1; ++y)
    std::memcpy(part.scanLine(y - sy0), pic.ScanLine(y) + sx0, size_t(sx1 - sx0) * 4);
  if (!alpha) ForceOpaque(part);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // The target starts on a source pixel edge, so each pixel becomes an exact s x s block.
  p.drawImage(QRectF(ox + sx0 * s, oy + sy0 * s, (sx1 - sx0) * s, (sy1 - sy0) * s), part);
}

void ImageViewWidget::PaintLayers(QPainter& p) {
  const double s = model_->Scale();
  const int32_t ox = model_->OffsetX(), oy = model_->OffsetY();
  for (const auto& layer : model_->Layers) {
    if (!layer.Visible || layer.Bitmap.Empty() || layer.MasterAlpha == 0) continue;
    QImage img = ViewOf(layer.Bitmap, QImage::Format_ARGB32);
    // Scaled layers follow the picture's position and zoom; the others are placed in view
    // coordinates at 1:1.
    double ls = layer.Scaled ? s : 1.0;
    double x = layer.Scaled ? ox + layer.X * s : layer.X;
    double y = layer.Scaled ? oy + layer.Y * s : layer.Y;
    double w = layer.Bitmap.Width() * ls, h = layer.Bitmap.Height() * ls;
    p.save();
    p.setOpacity(layer.MasterAlpha / 255.0);
    if (layer.Op == TImageView::TLayerOp::Multiply) p.setCompositionMode(QPainter::CompositionMode_Multiply);
    // Smoothing only when the layer is reduced or turned; at 1:1 and above it stays sharp.
    p.setRenderHint(QPainter::SmoothPixmapTransform, ls < 1.0 || layer.Angle != 0);
    // A non-finite angle is drawn unrotated.
    if (layer.Angle != 0 && std::isfinite(layer.Angle)) {
      // Counter-clockwise for a positive angle, about the layer's centre, as the bitmap rotation turns.
      p.translate(x + w / 2, y + h / 2);
      p.rotate(-layer.Angle);
      p.drawImage(QRectF(-w / 2, -h / 2, w, h), img);
    } else {
      p.drawImage(QRectF(x, y, w, h), img);
    }
    // Resets opacity, composition mode and transform before the next layer.
    p.restore();
  }
}

void ImageViewWidget::PaintSelection(QPainter& p) {
  if (!model_->HasSelection()) return;
  const TRect& r = model_->Selection;
  double x0, y0, x1, y1;
  model_->PictureToView(r.Left, r.Top, x0, y0);
  model_->PictureToView(r.Right, r.Bottom, x1, y1);
  // One less than the width, because a 1 px pen on drawRect covers one more pixel right and below;
  // at least 1 so a thin selection still shows.
  QRectF rect(x0, y0, std::max(1.0, x1 - x0 - 1), std::max(1.0, y1 - y0 - 1));
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, 1));
  // White first, then black dashes over it, so the frame shows on light and dark pictures.
  p.drawRect(rect);
  QPen dash(Qt::black, 1, Qt::DashLine);
  p.setPen(dash);
  p.drawRect(rect);
  p.restore();
}

void ImageViewWidget::ReportMouse(const std::function<void(TObject*, int32_t, int32_t, int32_t)>& handler,
                                  QMouseEvent* event, int32_t button) {
  if (!model_ || !handler) return;
  QPoint pos = event->position().toPoint();
  int32_t px, py;
  // The handler gets picture pixel coordinates; the view position and modifier flags are stored on
  // the model first, so the handler can read them.
  model_->ViewToPicturePixel(pos.x(), pos.y(), px, py);
  model_->MouseViewX = pos.x();
  model_->MouseViewY = pos.y();
  const Qt::KeyboardModifiers keys = event->modifiers();
  model_->MouseShiftState = (keys & Qt::ShiftModifier ? ssShift : 0u) | (keys & Qt::AltModifier ? ssAlt : 0u) |
                            (keys & Qt::ControlModifier ? ssCtrl : 0u);
  handler(model_, px, py, button);
}

// The selection from the drag's anchor to the picture edge nearest (ex, ey), clipped to the picture,
// kept at the requested aspect.
TRect ImageViewWidget::DrawnSelection(int32_t ex, int32_t ey) const {
  const int32_t W = model_->Picture.Width(), H = model_->Picture.Height();
  // Clamped to 0..W and 0..H, since selection edges lie between pixels.
  ex = std::clamp(ex, 0, W);
  ey = std::clamp(ey, 0, H);
  int32_t dx = ex - anchorX_, dy = ey - anchorY_;
  double aspect = model_->SelectionAspect;
  // Height follows width as w x aspect; if that runs past the picture edge, height is cut to the
  // room left and width follows: anchor (100, 50), end x 300, aspect 0.75, H 150 gives w 200 and h
  // 150, the room is 100, so h becomes 100 and w 133.
  if (aspect > 0 && std::isfinite(aspect) && dx != 0) {
    int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    int32_t w = std::abs(dx);
    int32_t h = RoundEven(w * aspect);
    int32_t roomY = sy > 0 ? H - anchorY_ : anchorY_;
    if (h > roomY) {
      h = roomY;
      w = RoundEven(h / aspect);
    }
    dx = sx * w;
    dy = sy * h;
  }
  // Sorted so Left <= Right and Top <= Bottom in whichever direction the drag went.
  TRect r{std::min(anchorX_, anchorX_ + dx), std::min(anchorY_, anchorY_ + dy), std::max(anchorX_, anchorX_ + dx),
          std::max(anchorY_, anchorY_ + dy)};
  r = IntersectRect(r, model_->Picture.BoundsRect());
  // A rectangle with no area means no selection.
  if (r.IsEmpty()) r = TRect{};
  return r;
}

void ImageViewWidget::mousePressEvent(QMouseEvent* event) {
  if (!model_) return QAbstractScrollArea::mousePressEvent(event);
  const int32_t button = ButtonNumber(event->button());
  ReportMouse(model_->OnMouseDown, event, button);
  // OnMouseDown may have unbound the model.
  if (!model_) return;
  QPoint pos = event->position().toPoint();
  drag_ = Drag::None;
  selectionMoved_ = false;
  // The middle button always pans; the left one pans only when panning is on and selection is off.
  if (button == 2 || (button == 0 && model_->MousePan && !model_->SelectionEnabled)) {
    drag_ = Drag::Pan;
    panStart_ = pos;
    panScrollX_ = model_->ScrollX;
    panScrollY_ = model_->ScrollY;
  } else if (button == 0 && model_->SelectionEnabled && !model_->Picture.Empty()) {
    int32_t px, py;
    model_->ViewToPicturePixel(pos.x(), pos.y(), px, py);
    dragStartSelection_ = model_->Selection;
    // A press inside the current selection moves it; anywhere else starts a new one.
    if (model_->HasSelection() && model_->Selection.Contains(px, py)) {
      drag_ = Drag::Move;
      anchorX_ = px;
      anchorY_ = py;
    } else {
      double fx, fy;
      model_->ViewToPicture(pos.x(), pos.y(), fx, fy);
      drag_ = Drag::Draw;
      // The anchor is the pixel edge nearest the press.
      anchorX_ = std::clamp(RoundEven(fx), 0, model_->Picture.Width());
      anchorY_ = std::clamp(RoundEven(fy), 0, model_->Picture.Height());
      if (model_->HasSelection()) {
        // The old selection disappears at once; the release reports that as a change if nothing
        // new is drawn.
        model_->Selection = TRect{};
        viewport()->update();
      }
    }
  }
  event->accept();
}

void ImageViewWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!model_) return QAbstractScrollArea::mouseMoveEvent(event);
  // The first of left, right and middle that is held; 0 when none is.
  const int32_t button = (event->buttons() & Qt::LeftButton) ? 0 : (event->buttons() & Qt::RightButton) ? 1
                                                                : (event->buttons() & Qt::MiddleButton) ? 2 : 0;
  QPoint pos = event->position().toPoint();
  if (drag_ == Drag::Pan) {
    // The picture follows the mouse: dragging right by 30 px lowers the scroll position by 30 from
    // its start.
    model_->SetScroll(panScrollX_ - (pos.x() - panStart_.x()), panScrollY_ - (pos.y() - panStart_.y()));
  } else if (drag_ == Drag::Draw || drag_ == Drag::Move) {
    TRect next;
    if (drag_ == Drag::Draw) {
      double fx, fy;
      model_->ViewToPicture(pos.x(), pos.y(), fx, fy);
      next = DrawnSelection(RoundEven(fx), RoundEven(fy));
    } else {
      int32_t px, py;
      model_->ViewToPicturePixel(pos.x(), pos.y(), px, py);
      const TRect& s0 = dragStartSelection_;
      // The offset is clamped so the moved rectangle stays inside the picture: with Left 10, a
      // pull of 30 to the left moves it by -10.
      int32_t dx = std::clamp(px - anchorX_, -s0.Left, model_->Picture.Width() - s0.Right);
      int32_t dy = std::clamp(py - anchorY_, -s0.Top, model_->Picture.Height() - s0.Bottom);
      next = TRect{s0.Left + dx, s0.Top + dy, s0.Right + dx, s0.Bottom + dy};
    }
    // OnSelectionChanging fires only when the rectangle really changed.
    if (!(next == model_->Selection)) {
      model_->Selection = next;
      selectionMoved_ = true;
      viewport()->update();
      if (model_->OnSelectionChanging) model_->OnSelectionChanging(model_);
      // The handler may have unbound the model.
      if (!model_) return;
    }
  }
  ReportMouse(model_->OnMouseMove, event, button);
}

void ImageViewWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!model_) return QAbstractScrollArea::mouseReleaseEvent(event);
  Drag finished = drag_;
  drag_ = Drag::None;
  // OnSelectionChange fires once per drag, at release, and only when the result differs from the
  // selection before the press.
  if ((finished == Drag::Draw || finished == Drag::Move) && !(model_->Selection == dragStartSelection_)) {
    if (model_->OnSelectionChange) model_->OnSelectionChange(model_);
    if (!model_) return;
  }
  ReportMouse(model_->OnMouseUp, event, ButtonNumber(event->button()));
}

void ImageViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press is a press as well (as Qt's own default has it), then the double click.
  mousePressEvent(event);
  // The press may have unbound the model.
  if (model_ && event->button() == Qt::LeftButton && model_->OnDblClick) model_->OnDblClick(model_);
}

void ImageViewWidget::wheelEvent(QWheelEvent* event) {
  if (!model_ || !model_->MouseWheelZoom) return QAbstractScrollArea::wheelEvent(event);
  // One notch is 120 units and multiplies the zoom by 1.25: 100 becomes 125, and two notches back
  // from 100 give 64.
  double steps = event->angleDelta().y() / 120.0;
  // A purely horizontal wheel is ignored, so it goes on to the parent widget.
  if (steps == 0) return event->ignore();
  QPointF pos = event->position();
  // A zoom of 0 or below is treated as 100.
  double zoom = model_->Zoom > 0 ? model_->Zoom : 100.0;
  model_->ZoomAt(zoom * std::pow(1.25, steps), pos.x(), pos.y());
  event->accept();
}

// ---------------------------------------------------------------------------------------------------
// ThumbnailViewWidget

const char* const ThumbnailViewWidget::MimeType = "application/x-vantrell-thumbnail";

ThumbnailViewWidget::ThumbnailViewWidget(TThumbnailView* view, QWidget* parent) : QListWidget(parent), model_(view) {
  // Registered so a drop can check the source still exists; the destructor removes it.
  LiveThumbnailViews().insert(this);
  setViewMode(QListView::IconMode);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setWrapping(true);
  setUniformItemSizes(true);
  setSpacing(4);
  setDragEnabled(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);  // drags arrive at the viewport
  setDropIndicatorShown(false);
  setDragDropMode(QAbstractItemView::DragDrop);
  // Drops come as copies, so the source list keeps its items.
  setDefaultDropAction(Qt::CopyAction);
  Widgets::BindControl(view, this, [this] { SyncFromModel(); }, [this] { model_ = nullptr; });
  connect(this, &QListWidget::itemSelectionChanged, this, [this] {
    // With MultiSelect the model gets every selected row, sorted; single selection goes through
    // currentRowChanged.
    if (!model_ || !model_->MultiSelect) return;
    std::vector<int32_t> rows;
    for (QListWidgetItem* it : selectedItems()) rows.push_back(row(it));
    std::sort(rows.begin(), rows.end());
    model_->UserSetSelection(rows);
  });
  connect(this, &QListWidget::currentRowChanged, this, [this](int r) {
    // Rows outside the model, such as -1 after clear, are not passed on.
    if (model_ && r >= 0 && r < model_->Count()) model_->UserSelect(r);
  });
}

ThumbnailViewWidget::~ThumbnailViewWidget() { LiveThumbnailViews().erase(this); }

QListWidgetItem* ThumbnailViewWidget::MakeItem(int32_t i) const {
  const auto& it = model_->Item(i);
  QPixmap pix;
  // copy() gives the pixmap its own pixels, because ViewOf only borrows the bitmap's memory.
  if (!it.Thumbnail.Empty()) pix = QPixmap::fromImage(ViewOf(it.Thumbnail, QImage::Format_ARGB32).copy());
  auto* item = new QListWidgetItem(QIcon(pix), model_->ShowText ? QString::fromStdString(it.Caption) : QString());
  item->setToolTip(QString::fromStdString(it.FileName));
  item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
  return item;
}

void ThumbnailViewWidget::Rebuild() {
  clear();
  for (int32_t i = 0; i < model_->Count(); ++i) addItem(MakeItem(i));
}

void ThumbnailViewWidget::SyncFromModel() {
  if (!model_) return;
  // Signals are blocked so the rebuild and the selection copying below do not reach the model
  // through the selection handlers.
  QSignalBlocker block(this);
  const int32_t tw = std::max(1, model_->ThumbWidth), th = std::max(1, model_->ThumbHeight);
  bool layoutChanged = tw != shownThumbW_ || th != shownThumbH_ || model_->ShowText != shownText_;
  if (layoutChanged) {
    setIconSize(QSize(tw, th));
    // Room for two text lines plus a margin, or just the margin without captions.
    int textRoom = model_->ShowText ? fontMetrics().height() * 2 + 6 : 6;
    setGridSize(QSize(tw + 12, th + textRoom));
    shownThumbW_ = tw;
    shownThumbH_ = th;
    shownText_ = model_->ShowText;
  }
  // Everything is rebuilt on a layout change, a new revision or fewer items; otherwise only new
  // items are appended and existing ones keep their thumbnails.
  if (layoutChanged || shownRevision_ != model_->Revision() || model_->Count() < count()) {
    Rebuild();
  } else {
    for (int32_t i = count(); i < model_->Count(); ++i) addItem(MakeItem(i));  // only appended
  }
  shownRevision_ = model_->Revision();
  shownCount_ = model_->Count();
  setSelectionMode(model_->MultiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  // NoUpdate moves the current row without touching the selection, which the next line copies item
  // by item.
  setCurrentRow(model_->ItemIndex(), QItemSelectionModel::NoUpdate);
  for (int32_t i = 0; i < count(); ++i) item(i)->setSelected(model_->Selected(i));
  QPalette pal = palette();
  pal.setColor(QPalette::Base, WinColor(model_->BackgroundColor));
  setPalette(pal);
  Widgets::ApplyCommon(model_, this);
}

void ThumbnailViewWidget::mousePressEvent(QMouseEvent* event) {
  if (model_ && model_->OnMouseDown) {
    QPoint pos = event->position().toPoint();
    // These are widget coordinates, not picture ones, and the handler runs before the list handles
    // the press.
    model_->OnMouseDown(model_, pos.x(), pos.y(), ButtonNumber(event->button()));
  }
  QListWidget::mousePressEvent(event);
}

QStringList ThumbnailViewWidget::mimeTypes() const { return {QString::fromLatin1(MimeType)}; }

QMimeData* ThumbnailViewWidget::mimeData(const QList<QListWidgetItem*>& items) const {
  auto* data = new QMimeData;
  // The payload is the source widget's address in decimal, then each dragged row, separated by
  // spaces.
  QByteArray payload = QByteArray::number(quintptr(this));
  for (QListWidgetItem* it : items) payload += ' ' + QByteArray::number(row(it));
  data->setData(QString::fromLatin1(MimeType), payload);
  return data;
}

ThumbnailViewWidget* ThumbnailViewWidget::DragSource(const QMimeData* data) const {
  if (!data || !data->hasFormat(QString::fromLatin1(MimeType))) return nullptr;
  QList<QByteArray> parts = data->data(QString::fromLatin1(MimeType)).split(' ');
  if (parts.isEmpty()) return nullptr;
  bool ok = false;
  // The number is only compared with registered views, never used as a pointer until it matches
  // one.
  auto address = quintptr(parts[0].toULongLong(&ok));
  if (!ok) return nullptr;
  // Only a view that still exists in this process counts.
  for (const ThumbnailViewWidget* v : LiveThumbnailViews())
    if (quintptr(v) == address) return const_cast<ThumbnailViewWidget*>(v);
  return nullptr;
}

// Another thumbnail view's drag is taken, as a copy, while this view hands drops to a handler.
ThumbnailViewWidget* ThumbnailViewWidget::AcceptedDragSource(const QMimeData* data) const {
  ThumbnailViewWidget* src = DragSource(data);
  // Taken only from another live view with a model, and only while this view's model has a drop
  // handler.
  return src && src != this && src->Model() && model_ && model_->OnDragDrop ? src : nullptr;
}

// Entering uses the same test as moving, so a drag that is not accepted is refused from the start.
void ThumbnailViewWidget::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void ThumbnailViewWidget::dragMoveEvent(QDragMoveEvent* event) {
  if (AcceptedDragSource(event->mimeData())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void ThumbnailViewWidget::dropEvent(QDropEvent* event) {
  ThumbnailViewWidget* src = AcceptedDragSource(event->mimeData());
  if (!src) {
    event->ignore();
    return;
  }
  // Copy, so the source list never removes its item: the handlers decide what moves.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // The handler gets both models and decides what to copy or move.
  model_->OnDragDrop(model_, src->Model());
}
