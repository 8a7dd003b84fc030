// The camera-path editor of the video main window: the buttons beside the key-point grid, the grid's
// selection, edits and keys, and key points added by a click on the frame under the path (PathImg).
// The key-point table (CameraPath::KeyPoints) is the master copy; PathGrid mirrors it, and the grid's
// edits are handed to the table here.
#pragma once
#include <cstdint>
#include <string>

class TObject;

namespace PathEditor {

// Where FollowLbl sits, in PathImg's view pixels (the window places the label's widget there).
extern int32_t FollowLeft, FollowTop;

void ResetState();

// CBForce, CBSmooth, AddFrameBtn, DelFrameBtn, WasteBtn. Adding a key point to a full table is
// refused with a message.
void DefinePathPoint(TObject* Sender);
// The user selected a grid cell: the drag is disarmed and, with a path and a movie, the path is
// redrawn over the row's frame.
void PathGridSelectCell(int32_t ACol, int32_t ARow);
// The user typed into a grid cell: the text goes to the key-point table. Typing into the row after
// the last key point adds that key point; a row further down takes nothing.
void PathGridSetEditText(int32_t ACol, int32_t ARow, const std::string& Value);
// Enter and the arrow keys redraw the path over the selected row's frame (with a path and a movie).
void PathGridKeyDown(uint16_t Key);

// The label that follows the mouse over PathImg (x, y in the picture's pixels): where a click would put
// a key point and the zoom it would get; hidden at the centre and near the edges.
void PathImgMouseMove(int32_t X, int32_t Y);
// Arms the click that adds a key point: only with a movie and where the label shows.
void PathImgMouseDown();
// Adds the key point of an armed click.
void PathImgMouseUp(int32_t X, int32_t Y);

}  // namespace PathEditor
