#pragma once
#include <string>

namespace tolva {

// The desktop's handling of a saved file: open it with its default application, or show it selected in
// the file manager. Paths go to GIO and D-Bus as data; no command line is ever built from them.
class DesktopFiles {
 public:
  virtual ~DesktopFiles() = default;
  virtual bool exists(const std::string& path) const;
  virtual void open(const std::string& path);
  // org.freedesktop.FileManager1.ShowItems; without a file manager on the bus, the folder is opened.
  virtual void reveal(const std::string& path);
};

}  // namespace tolva
