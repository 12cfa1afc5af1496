// Every X11 header the backend uses, included in one place. Xlib defines
// `Status` as a macro, which would clash with orvanta::Status, so it is
// removed again once the declarations that use it are in.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XF86keysym.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#undef Status
