#pragma once
#include <memory>
#include <vector>

namespace tolva {

class FidoKeys;
class PageView;
class PasskeyRelay;
class Passkeys;
class Preferences;
class TouchNotice;

// Passkeys in the running browser: the page script (or nothing, while the setting is off) and the bridge
// in every page, the one Passkeys model over the security keys, each page's relay, and the PIN question
// and touch notice the keys need.
class PasskeyWiring {
 public:
  // The passkey scripts for every page built from now on.
  static void provideScripts();

  explicit PasskeyWiring(Preferences& prefs);
  ~PasskeyWiring();
  PasskeyWiring(const PasskeyWiring&) = delete;
  PasskeyWiring& operator=(const PasskeyWiring&) = delete;

  // A page was built: its requests reach the model. The relay goes with the page.
  void watch(PageView& page);
  const Passkeys& passkeys() const { return *passkeys_; }

 private:
  std::unique_ptr<TouchNotice> notice_;
  std::unique_ptr<FidoKeys> keys_;
  std::unique_ptr<Passkeys> passkeys_;
  std::vector<std::weak_ptr<PasskeyRelay>> relays_;
};

}  // namespace tolva
