#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/Lifetime.h"
#include "core/Timer.h"
#include "pages/SpaceData.h"

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace tolva {

class Defaults;

// The website data of spaces: the shared store (the first space and spaces that share sign-ins) and one
// persistent store per other space, in a folder named by the space id. A deleted space's folder is
// removed only once the engine has finished clearing it and no page or session holds its store; until then
// its id waits in "spaces.erasing".
class SpaceStores : public SpaceData {
 public:
  SpaceStores(std::filesystem::path root, Defaults& defaults);
  ~SpaceStores() override;
  SpaceStores(const SpaceStores&) = delete;
  SpaceStores& operator=(const SpaceStores&) = delete;

  // "<support folder>/Stores" with the shared defaults.
  static SpaceStores& shared();

  // Borrowed: the store of a space (the same object on every call until the space is erased).
  WebKitNetworkSession* session(const std::string& spaceID);
  // A fresh store that keeps nothing on disk (private tabs). The caller owns the reference.
  static WebKitNetworkSession* makePrivate();

  void eraseData(const std::string& spaceID) override;
  void resumeErasing() override;
  std::vector<std::string> pending() const;
  // The space ids of the stores of our own that are alive, erased ones included until they go.
  std::vector<std::string> storeIDs() const;
  // The alive store of that space id with a reference for the caller; nullptr when it is gone.
  WebKitNetworkSession* existing(const std::string& id) const;
  // The space id of one of our own stores; "" for the shared store and any other.
  std::string idOf(WebKitNetworkSession* session) const;

  const std::filesystem::path& root() const { return root_; }

 private:
  WebKitNetworkSession* sharedSession();
  bool stillHeld(const std::string& id) const;
  void writePending(std::vector<std::string> ids);

  std::filesystem::path root_;
  Defaults& defaults_;
  WebKitNetworkSession* shared_ = nullptr;
  std::map<std::string, WebKitNetworkSession*> stores_;
  std::map<std::string, void*> erased_;  // GWeakRef* of erased stores still alive somewhere
  std::vector<Timer> timers_;
  Lifetime lifetime_;
};

}  // namespace tolva
