// The picture views: ImageViewWidget shows a TImageView (zoomable, scrollable picture with layers and
// a selection rectangle), ThumbnailViewWidget shows a TThumbnailView (a grid of thumbnails).
// Both bind themselves to their model on construction (Widgets::BindControl); the binder's
// Widgets::CreateWidget makes them for those kinds.
#pragma once
#include <QAbstractScrollArea>
#include <QImage>
#include <QListWidget>

#include "platform/Vcl.h"

// ImageViewWidget:
// - draws the model's Picture over BackgroundColor at Scale() (a zero-copy QImage over the bitmap;
//   below 100 % a smoothly reduced copy is cached until the next Update or zoom change), then every
//   visible layer (position and size in picture pixels when Scaled, rotated by Angle about its centre,
//   MasterAlpha as opacity), then the selection as a dashed frame;
// - keeps ViewWidth/ViewHeight equal to its viewport's size (refitting when FitToWindow) and the scroll
//   bars equal to ScrollX/ScrollY;
// - reports every mouse press, move and release in picture pixels (MouseViewX/Y hold the view pixel);
// - with SelectionEnabled, a left drag outside the selection draws a new one (kept at SelectionAspect
//   when that is positive), a drag inside it moves it; OnSelectionChanging fires while dragging and
//   OnSelectionChange once at the release when the selection changed; a click without a drag leaves
//   no selection;
// - with MousePan, a left drag (not drawing a selection) scrolls; the middle button always pans;
// - the wheel zooms about the mouse when MouseWheelZoom, else scrolls.
class ImageViewWidget : public QAbstractScrollArea {
 public:
  explicit ImageViewWidget(TImageView* view, QWidget* parent = nullptr);
  ~ImageViewWidget() override;

  TImageView* Model() const { return model_; }
  // Mirrors the model (the binder's Sync).
  void SyncFromModel();
  // A floating view: place, size, mask and mouse transparency from the model.
  void SyncFloating();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  enum class Drag { None, Draw, Move, Pan };
  void UpdateScrollBars();
  void PublishViewSize();
  void PaintPicture(QPainter& p);
  void PaintLayers(QPainter& p);
  void PaintSelection(QPainter& p);
  TRect DrawnSelection(int32_t px, int32_t py) const;
  void ReportMouse(const std::function<void(TObject*, int32_t, int32_t, int32_t)>& handler, QMouseEvent* event,
                   int32_t button);

  TImageView* model_;
  bool syncing_ = false;
  Drag drag_ = Drag::None;
  int32_t anchorX_ = 0, anchorY_ = 0;  // picture pixel where the drag began
  TRect dragStartSelection_;
  QPoint panStart_;
  int32_t panScrollX_ = 0, panScrollY_ = 0;
  bool selectionMoved_ = false;
  // The reduced picture shown below 100 %.
  QImage cache_;
  uint64_t cacheRevision_ = ~uint64_t(0);
  double cacheZoom_ = -1;
  bool cacheAlpha_ = false;
};

// ThumbnailViewWidget: a QListWidget in icon mode with one item per thumbnail (the caption under it
// when ShowText). A click selects (TThumbnailView::UserSelect); with MultiSelect, Ctrl and Shift extend
// the selection. Thumbnails can be dragged onto another thumbnail view whose model has OnDragDrop set;
// the drop calls that handler with the source view's model (the lists themselves never change: the
// models are the master copies).
class ThumbnailViewWidget : public QListWidget {
 public:
  explicit ThumbnailViewWidget(TThumbnailView* view, QWidget* parent = nullptr);
  ~ThumbnailViewWidget() override;

  TThumbnailView* Model() const { return model_; }
  void SyncFromModel();

  // The mime type of a drag between thumbnail views.
  static const char* const MimeType;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
  QStringList mimeTypes() const override;

 private:
  void Rebuild();
  QListWidgetItem* MakeItem(int32_t i) const;
  ThumbnailViewWidget* DragSource(const QMimeData* data) const;
  ThumbnailViewWidget* AcceptedDragSource(const QMimeData* data) const;

  TThumbnailView* model_;
  uint64_t shownRevision_ = ~uint64_t(0);
  int32_t shownCount_ = 0;
  int32_t shownThumbW_ = 0, shownThumbH_ = 0;
  bool shownText_ = true;
};
