/*
 * Counts new display clients by having the X server report them over a second connection, while
 * the first one sets up and ends the recording. The callback adds to the object's own counter, and
 * `opened` brings that up to date by processing the replies that have arrived.
 */
#include "DisplayConnections.h"

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

namespace tolva::test {

namespace {

void intercepted(XPointer self, XRecordInterceptData* data) {
  // Client ends are recorded and arrive here too but are not counted; each record must be freed
  // either way.
  if (data->category == XRecordClientStarted) ++*reinterpret_cast<int*>(self);
  XRecordFreeData(data);
}

}  // namespace

DisplayConnections::DisplayConnections(const std::string& display) {
  Display* control = XOpenDisplay(display.c_str());
  Display* data = control ? XOpenDisplay(display.c_str()) : nullptr;
  control_ = control;
  data_ = data;
  int major = 0, minor = 0;
  if (!data || !XRecordQueryVersion(control, &major, &minor)) return;
  XRecordRange* range = XRecordAllocRange();
  if (!range) return;
  range->client_started = True;
  range->client_died = True;
  XRecordClientSpec clients = XRecordAllClients;
  context_ = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
  XFree(range);
  if (!context_) return;
  // The context was requested on the other connection, so the server must have it before `data`
  // names its id.
  XSync(control, False);
  if (!XRecordEnableContextAsync(data, context_, intercepted, reinterpret_cast<XPointer>(&opened_))) {
    XRecordFreeContext(control, context_);
    context_ = 0;
  }
}

DisplayConnections::~DisplayConnections() {
  auto* control = static_cast<Display*>(control_);
  auto* data = static_cast<Display*>(data_);
  if (context_) {
    XRecordDisableContext(control, context_);
    XRecordFreeContext(control, context_);
    XSync(control, False);
  }
  if (data) XCloseDisplay(data);
  if (control) XCloseDisplay(control);
}

int DisplayConnections::opened() {
  if (!context_) return 0;
  // A round trip on the control connection first, so that whatever happened before this call is recorded.
  XSync(static_cast<Display*>(control_), False);
  XPending(static_cast<Display*>(data_));
  XRecordProcessReplies(static_cast<Display*>(data_));
  return opened_;
}

}  // namespace tolva::test
