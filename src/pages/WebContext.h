#pragma once
#include <optional>

typedef struct _WebKitWebContext WebKitWebContext;

namespace tolva {

// The program's one engine context. Its web processes get a memory limit, which the engine only takes
// when the context is made, so every web view, scheme and web-process setting goes through this one
// instead of the engine's default context.
class WebContext {
 public:
  // Made on first use with the limit of `limit()`; lives as long as the program.
  static WebKitWebContext* shared();

  // Megabytes one web process may use before the engine stops it: "pages.memory" when above 0, else
  // `limitFor` the machine's memory.
  static unsigned limit();
  // A quarter of the machine's memory, within 1 GB and 4 GB (1 GB when the machine does not tell): one page
  // alone leaves the machine room for the rest.
  static unsigned limitFor(std::optional<double> machineBytes);
};

}  // namespace tolva
