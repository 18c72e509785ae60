// The UI layer: element tree, style, flex layout, draw list, hit testing,
// interaction state, entities and SVG icons (portable), plus the Win32 window,
// Direct2D / DirectWrite renderer, input and tasks (src/ui/win).
//
// Pipeline of one frame (UI thread):
//
//   view(ctx)  ──►  Element tree          element.h: div() / text() / svg(), chained setters
//                      │                  (rebuilt from the app's entities on every render)
//   layout(tree, viewport, measurer)      layout.h: flex engine; text sizes come from the
//                      │                  TextMeasurer table (DirectWrite on Windows)
//                      ▼
//                   Layout                absolute rectangles of every node, logical pixels
//                      │
//   paint(layout, interaction, svgs)      draw_list.h: conditional styles applied by id,
//                      │                  icons flattened to polylines (svg.h, assets.h)
//                      ▼
//                   DrawList              Rect / Shadow / Text / Polyline / PushClip / PopClip
//                      │
//   renderer: one switch (draw_kind(cmd)) scaling logical pixels by the window's DPI
//
// Events of a window (UI thread):
//
//   WM_MOUSEMOVE / LBUTTONDOWN / UP, keys
//        │
//   pointer_move / pointer_down / pointer_up / focus_next / activate_focused   (interaction.h)
//        │   hit_test(layout, point): topmost node, its id, cursor and window-control area
//        ▼
//   InteractionState (hovered, pressed, focused ids; keyboard flag), kept by the window
//        │   changed → paint again (same Layout, new DrawList)
//        ▼
//   a ClickEvent → find_click_listener(layout, id) → listener(event, WindowContext)
//        │   listeners update entities through weak handles (entity.h);
//        ▼   EntityContext::notify → the window's redraw hook → view(ctx) again
//
// WM_NCHITTEST answers from hit_test(...).control (Drag → HTCAPTION, Minimize →
// HTMINBUTTON, Maximize → HTMAXBUTTON, Close → HTCLOSE, None → HTCLIENT);
// WM_SETCURSOR from hit_test(...).cursor.
//
// Lengths are logical pixels everywhere in this layer; only the renderer and the
// window know the DPI. Nothing here includes <windows.h>.
#pragma once

#include "ui/assets.h"
#include "ui/color.h"
#include "ui/draw_list.h"
#include "ui/element.h"
#include "ui/entity.h"
#include "ui/error.h"
#include "ui/geometry.h"
#include "ui/interaction.h"
#include "ui/layout.h"
#include "ui/shared_string.h"
#include "ui/style.h"
#include "ui/svg.h"
#include "ui/text_measurer.h"
