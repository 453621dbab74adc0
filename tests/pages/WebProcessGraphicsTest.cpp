/*
 * Checks which environment variable turns GL off for a GTK 4 minor version, and that the needed
 * word is added to the variable's present value without losing or repeating anything.
 */
#include <gtest/gtest.h>

#include <string>

#include "pages/WebProcessGraphics.h"

namespace tolva {
namespace web_process_graphics_test {

TEST(WebProcessGraphics, TurnsGLOffBesideWhatTheVariableAlreadyAsks) {
  struct Case {
    unsigned minor;
    const char* current;
    const char* variable;
    const char* value;
  };
  // Entries are compared whole, with comma and colon both accepted as separators:
  // "events:gl-disable" stays as it is, while "gl-disable-x" is another word and still gets
  // ",gl-disable" appended.
  for (const Case& c : {Case{8, "", "GDK_DEBUG", "gl-disable"}, Case{8, "events", "GDK_DEBUG", "events,gl-disable"},
                        Case{8, "gl-disable", "GDK_DEBUG", "gl-disable"},
                        Case{8, "events:gl-disable", "GDK_DEBUG", "events:gl-disable"},
                        Case{8, "gl-disable-x", "GDK_DEBUG", "gl-disable-x,gl-disable"},
                        Case{16, "", "GDK_DISABLE", "gl"}, Case{18, "vulkan", "GDK_DISABLE", "vulkan,gl"},
                        Case{18, "gl", "GDK_DISABLE", "gl"}}) {
    EXPECT_STREQ(WebProcessGraphics::variable(c.minor), c.variable) << "GTK 4." << c.minor;
    EXPECT_EQ(WebProcessGraphics::withGLOff(c.minor, c.current), c.value) << "GTK 4." << c.minor << ", " << c.current;
  }
}

}  // namespace web_process_graphics_test
}  // namespace tolva
