#include "pages/DisplaySlots.h"

#include <gdk/gdk.h>
#include <gdk/x11/gdkx.h>
#include <X11/Xlibint.h>
#include <X11/extensions/XResproto.h>

#include <bit>

namespace tolva {

namespace {

// How many clients the X server holds now, asked on an open connection through the X-Resource
// extension (one round trip); none when the server lacks it.
// Xlib's request macros name the connection `dpy`.
std::optional<std::size_t> clientsOn(Display* dpy) {
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(dpy, XRES_NAME, &opcode, &event, &error)) return std::nullopt;
  xXResQueryClientsReq* request = nullptr;
  xXResQueryClientsReply reply{};
  LockDisplay(dpy);
  GetReq(XResQueryClients, request);
  request->reqType = static_cast<CARD8>(opcode);
  request->XResReqType = X_XResQueryClients;
  const bool answered = _XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, xFalse);
  // The list of clients follows the reply: two words each, not needed here.
  if (answered && reply.length) _XEatDataWords(dpy, reply.length);
  UnlockDisplay(dpy);
  SyncHandle();
  if (!answered) return std::nullopt;
  return reply.num_clients;
}

}  // namespace

std::optional<std::size_t> DisplaySlots::limitFor(unsigned long resourceMask) {
  const int bits = std::popcount(resourceMask);
  if (bits < 18 || bits > 28) return std::nullopt;
  return std::size_t{1} << (29 - bits);
}

bool DisplaySlots::roomForOneMore() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return true;
  Display* own = gdk_x11_display_get_xdisplay(display);
  auto limit = limitFor(own->resource_mask);
  auto clients = limit ? clientsOn(own) : std::nullopt;
  if (limit && clients) return room(*clients, *limit);
  // A server that says neither: try a connection of our own, the only other way to know.
  Display* probe = XOpenDisplay(gdk_display_get_name(display));
  if (!probe) return false;
  XCloseDisplay(probe);
  return true;
}

}  // namespace tolva
