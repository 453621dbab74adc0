#pragma once
#include <string>
#include <type_traits>

// A member of a table of a library's functions (beside a SystemLibrary member named `library`): the function
// `name`, typed as its header declares it.
#define TOLVA_LIBRARY_FUNCTION(name) \
  decltype(&::name) name = library.function<std::remove_pointer_t<decltype(&::name)>>(#name)

namespace tolva {

// A system library opened by its soname when a feature first needs it, not linked into the program: a first
// window maps none of the libraries only a later feature uses. Kept open for the process's life.
class SystemLibrary {
 public:
  explicit SystemLibrary(const char* soname);
  SystemLibrary(const SystemLibrary&) = delete;
  SystemLibrary& operator=(const SystemLibrary&) = delete;

  // Whether the library and every function asked of it so far were found.
  bool usable() const { return handle_ && !missing_; }
  // Why not, for the log.
  const std::string& problem() const { return problem_; }

  // The named function as the given type; null (and the library no longer usable) when it is not there.
  template <class Function>
  Function* function(const char* name) {
    return reinterpret_cast<Function*>(symbol(name));
  }

 private:
  void* symbol(const char* name);

  void* handle_ = nullptr;
  bool missing_ = false;
  std::string problem_;
};

}  // namespace tolva
