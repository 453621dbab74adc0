/*
 * Holds the last submitted login until the page no longer shows a password box, then passes it to
 * onCredentials once. note() stores it, check() drops it when too old or asks the page, and
 * answered() acts on the reply.
 */
#include "passwords/SentLogin.h"

#include <glib.h>

#include "core/Clock.h"
#include "passwords/Login.h"

namespace tolva {

SentLogin::SentLogin(Clock& clock, Question stillAsking) : clock_(clock), stillAsking_(std::move(stillAsking)) {}

SentLogin::~SentLogin() { lifetime_.end(); }

void SentLogin::note(const std::string& address, const std::string& user, const std::string& password) {
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return;
  const char* host = g_uri_get_host(uri);
  const char* scheme = g_uri_get_scheme(uri);
  if (host && *host) {
    sent_ = Sent{Login::hostForm(host), user, password, scheme && g_ascii_strcasecmp(scheme, "http") == 0,
                 clock_.now()};
    ++serial_;
  }
  g_uri_unref(uri);
}

void SentLogin::check(bool now) {
  if (!sent_) return;
  if (clock_.now() - sent_->at >= lifetime) {
    sent_.reset();
    recheck_.cancel();
    return;
  }
  // Ties the delayed check and the page's answer to this send; a note() in between raises serial_
  // and makes both void.
  const unsigned long serial = serial_;
  auto alive = lifetime_.token();
  if (!now) {
    recheck_ = clock_.after(settleDelay, [this, alive, serial] {
      if (!alive.expired() && sent_ && serial_ == serial) check(true);
    });
    return;
  }
  if (!stillAsking_) return answered(serial, false);
  stillAsking_([this, alive, serial](bool still) {
    if (!alive.expired()) answered(serial, still);
  });
}

void SentLogin::answered(unsigned long serial, bool passwordStill) {
  // A newer send replaced the one asked about, or it was handed on already.
  if (!sent_ || serial_ != serial || passwordStill) return;
  // Cleared before the callback runs, so a second answer for the same send finds nothing to hand
  // on.
  Sent done = std::move(*sent_);
  sent_.reset();
  if (onCredentials) onCredentials(done);
}

}  // namespace tolva
