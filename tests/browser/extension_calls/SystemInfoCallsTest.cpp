// chrome.system.* answers: the machine read from /proc texts as the kernel writes them, and the shapes the
// extension gets for the processor, the memory, storage and the screens.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "browser/extension_calls/SystemInfoCalls.h"
#include "platform/MachineFacts.h"

namespace tolva {
namespace {

using nlohmann::json;

// The line "model" with 142 stands before "model name", so a reader that matched only the start of
// a key would return the number. Both processors have the same name, and one answer is expected.
constexpr const char* kIntel = R"(processor	: 0
vendor_id	: GenuineIntel
cpu family	: 6
model		: 142
model name	: Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz
flags		: fpu vme de pse

processor	: 1
vendor_id	: GenuineIntel
model name	: Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz
)";

// Has no "model name" line. The name comes from "Hardware", which stands after the blank line that
// ends the processor's section.
constexpr const char* kArm = R"(processor	: 0
BogoMIPS	: 38.40
Features	: fp asimd evtstrm crc32 cpuid
CPU implementer	: 0x41

Hardware	: BCM2835
Revision	: c03111
)";

// Has neither of those keys, so the model is empty and nothing is made up from the part number.
constexpr const char* kArmBare = R"(processor	: 0
BogoMIPS	: 50.00
CPU implementer	: 0x41
CPU part	: 0xd0c
)";

// The figures are in units of 1024 bytes: 16777216 kB is 17179869184 bytes, and 8388608 kB is
// 8589934592.
constexpr const char* kMeminfo = R"(MemTotal:       16777216 kB
MemFree:         1234567 kB
MemAvailable:    8388608 kB
Buffers:          204800 kB
)";

}  // namespace

// Keys are told apart by the text before the colon, and blanks around the value go, including a
// carriage return. Blanks inside it stay, as the two spaces in the Loongson name show. A line
// without a colon gives nothing.
TEST(MachineFacts, TheProcessorsModelIsReadFromCpuinfo) {
  struct Case {
    const char* text;
    const char* model;
  } cases[] = {
      {kIntel, "Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz"},
      {kArm, "BCM2835"},
      {kArmBare, ""},
      {"model name\t: \n", ""},
      {"model name without a colon\n", ""},
      {"", ""},
      {"cpu model\t\t: ICT Loongson-3 V0.13  FPU V0.1\n", "ICT Loongson-3 V0.13  FPU V0.1"},
      {"model name:Plain\r\n", "Plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(MachineFacts::modelIn(c.text), c.model) << c.text;
}

TEST(MachineFacts, MemoryIsReadFromMeminfoInBytes) {
  struct Case {
    const char* text;
    // Each value is empty when its own line is missing or unusable: no number, a negative one, one
    // that is too large, or a unit other than kB. One can be known without the other, and their
    // order in the text does not matter.
    std::optional<double> total, available;
  } cases[] = {
      {kMeminfo, 17179869184.0, 8589934592.0},
      {"MemTotal: 1024 kB\n", 1048576.0, std::nullopt},
      {"MemAvailable: 2 kB\nMemTotal:    4 kB\n", 4096.0, 2048.0},
      {"MemTotal: lots kB\nMemAvailable: -5 kB\n", std::nullopt, std::nullopt},
      {"MemTotal: 1024 MB\n", std::nullopt, std::nullopt},
      {"MemTotal: 99999999999999999999999 kB\n", std::nullopt, std::nullopt},
      {"MemTotalish: 5 kB\n", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto memory = MachineFacts::memoryIn(c.text);
    EXPECT_EQ(memory.total, c.total) << c.text;
    EXPECT_EQ(memory.available, c.available) << c.text;
  }
}

// The results differ from machine to machine, so only bounds that hold on a working one are
// checked. The available amount may be missing.
TEST(MachineFacts, TheRealMachineTellsWhatItIs) {
  const MachineFacts facts = MachineFacts::read();
  EXPECT_GE(facts.processors, 1);
  EXPECT_FALSE(facts.arch.empty());
  EXPECT_GT(facts.memoryBytes, 0);
  if (facts.availableBytes) EXPECT_LE(*facts.availableBytes, facts.memoryBytes);
}

TEST(SystemInfo, TheProcessorAndMemoryAreAnsweredInChromesShapes) {
  MachineFacts facts;
  facts.processors = 8;
  facts.arch = "x86_64";
  facts.model = MachineFacts::modelIn(kIntel);
  const auto memory = MachineFacts::memoryIn(kMeminfo);
  facts.memoryBytes = *memory.total;
  facts.availableBytes = memory.available;
  EXPECT_EQ(SystemInfoCalls::cpuInfo(facts), json::parse(R"({"numOfProcessors": 8, "archName": "x86_64",
      "modelName": "Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz", "features": [], "processors": [], "temperatures": []})"));
  // Compared as text because the json comparison treats 8589934592 and 8589934592.0 as equal. The
  // text shows that the numbers are sent as floating point.
  const json answer = SystemInfoCalls::memoryInfo(facts);
  EXPECT_EQ(answer.dump(), R"({"availableCapacity":8589934592.0,"capacity":17179869184.0})");
  // Without the kernel's estimate half of the memory counts as available.
  facts.availableBytes.reset();
  // Half of 17179869184 is 8589934592, which is also the kernel's figure in the sample, so both
  // checks expect the same text although the number is reached in two ways.
  EXPECT_EQ(SystemInfoCalls::memoryInfo(facts).dump(), R"({"availableCapacity":8589934592.0,"capacity":17179869184.0})");
}

TEST(SystemInfo, ScreensAreNumberedPrimaryFirstWithTheirAreasAndDensity) {
  // The third value is the scale, and 96 times the scale gives the density: 192 here and 96 for
  // the monitor. The work area begins 32 lower and is 32 less high than the screen.
  ScreenFacts laptop{"Built-in", "eDP-1", 2, {0, 0, 1440, 900}, {0, 32, 1440, 868}};
  ScreenFacts monitor{"DELL U2720Q", "DP-2", 1, {1440, 0, 2560, 1440}, {1440, 0, 2560, 1440}};
  ScreenFacts unknown{"", "", 1, {0, 0, 1024, 768}, {0, 0, 1024, 768}};
  // The monitor is passed first and so becomes primary with id "0", though the laptop's own screen
  // lies at the origin. Whether a screen is internal follows from its connector, here eDP-1, and
  // not from its place.
  const json both = SystemInfoCalls::displayInfo({monitor, laptop});
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0], json::parse(R"({"id": "0", "name": "DELL U2720Q", "isPrimary": true, "isInternal": false,
      "isEnabled": true, "dpiX": 96.0, "dpiY": 96.0, "rotation": 0,
      "bounds": {"left": 1440.0, "top": 0.0, "width": 2560.0, "height": 1440.0},
      "workArea": {"left": 1440.0, "top": 0.0, "width": 2560.0, "height": 1440.0}})"));
  EXPECT_EQ(both[1], json::parse(R"({"id": "1", "name": "Built-in", "isPrimary": false, "isInternal": true,
      "isEnabled": true, "dpiX": 192.0, "dpiY": 192.0, "rotation": 0,
      "bounds": {"left": 0.0, "top": 0.0, "width": 1440.0, "height": 900.0},
      "workArea": {"left": 0.0, "top": 32.0, "width": 1440.0, "height": 868.0}})"));
  // Comparing json values does not tell 96 from 96.0, so the number types are checked separately.
  EXPECT_TRUE(both[0]["dpiX"].is_number_float());
  EXPECT_TRUE(both[0]["rotation"].is_number_integer());

  // A screen whose connector nobody tells is taken for the built-in one only when it comes first.
  const json unknowns = SystemInfoCalls::displayInfo({unknown, unknown});
  EXPECT_EQ(unknowns[0]["isInternal"], true);
  EXPECT_EQ(unknowns[1]["isInternal"], false);
  EXPECT_EQ(unknowns[1]["id"], "1");
  EXPECT_EQ(unknowns[1]["isPrimary"], false);
  EXPECT_EQ(SystemInfoCalls::displayInfo({}), json::array());
}

}  // namespace tolva
