#pragma once
// One fuzz target: a function taking bytes and handing them to a real parser. Built two ways: with
// libFuzzer (the fuzz build, `make fuzz`), where the target is the whole program's entry point, and into
// the plain replay driver of the normal build, which runs every file of a target's corpus once.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolva::fuzz {

using Body = void (*)(std::string_view bytes);
// Adds a target to the replay driver; the value only lets it run at static initialisation.
bool enlist(const char* name, Body body);

}  // namespace tolva::fuzz

#define TOLVA_FUZZ_JOIN_(a, b) a##b
#define TOLVA_FUZZ_JOIN(a, b) TOLVA_FUZZ_JOIN_(a, b)

#ifdef TOLVA_LIBFUZZER
#define TOLVA_FUZZ_TARGET(name)                                                       \
  static void fuzzBody(std::string_view bytes);                                       \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    fuzzBody(std::string_view(reinterpret_cast<const char*>(data), size));            \
    return 0;                                                                         \
  }                                                                                   \
  static void fuzzBody(std::string_view bytes)
#else
// Numbered by __COUNTER__, not the line: the replay compiles several targets in one unit.
#define TOLVA_FUZZ_TARGET(name) TOLVA_FUZZ_TARGET_NUMBERED(name, __COUNTER__)
#define TOLVA_FUZZ_TARGET_NUMBERED(name, n)                                          \
  static void TOLVA_FUZZ_JOIN(fuzzBody_, n)(std::string_view bytes);                  \
  static const bool TOLVA_FUZZ_JOIN(enlisted_, n) =                                  \
      tolva::fuzz::enlist(name, &TOLVA_FUZZ_JOIN(fuzzBody_, n));                     \
  static void TOLVA_FUZZ_JOIN(fuzzBody_, n)(std::string_view bytes)
#endif
