// Files dragged from the system onto a window's web view reach that window's
// page as events, positions in physical pixels of the web view:
//   "orvanta://drag-enter" {paths, position: {x, y}}
//   "orvanta://drag-over"  {position}
//   "orvanta://drag-drop"  {paths, position}
//   "orvanta://drag-leave" null
// Only drags that carry file paths (text/uri-list with file: URIs) from
// other programs are taken; the rest stay with the web view. Only for
// windows whose config enables drag and drop. Private to the framework.
#pragma once

namespace orvanta::framework {

struct WindowState;

// Connects the web view's drop handling. Called once per new window.
void install_drag_drop(WindowState& state);

}  // namespace orvanta::framework
