#pragma once
#include <functional>

typedef struct _GtkWidget GtkWidget;

namespace tolva {

// Runs `then` once the widget's window has laid out and painted its next frame, so what is read off the
// widgets then is where a person sees it; at once when the widget is not on screen, and after a second at
// most when no frame comes.
void afterNextPaint(GtkWidget* widget, std::function<void()> then);

}  // namespace tolva
