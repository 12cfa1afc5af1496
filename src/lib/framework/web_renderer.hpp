// How WebKit's pages reach the screen on this machine, chosen once before the
// first web view exists.
#pragma once

#include <filesystem>

namespace orvanta::framework {

// True when `dri` (normally /dev/dri) holds no GPU render node ("renderD*"):
// whatever OpenGL there is, it draws in software.
bool lacks_render_node(const std::filesystem::path& dri);

// Without a GPU render node WebKit's DMA-BUF renderer draws every frame
// through software OpenGL, several times the CPU of its shared-memory
// renderer: the latter is chosen then. A choice already in the environment
// (WEBKIT_DISABLE_DMABUF_RENDERER) is kept. Answers whether it chose the
// shared-memory renderer.
bool choose_web_renderer(const std::filesystem::path& dri = "/dev/dri");

}  // namespace orvanta::framework
