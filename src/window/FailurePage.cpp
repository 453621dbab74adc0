/*
 * Fills a column of centred labels and two buttons once, from a failure handed to the constructor,
 * and passes clicks on to the two callbacks. Nothing is updated afterwards, so a different failure
 * needs a new page. Wording that belongs to the page itself goes through a lookup with an English
 * fallback, while title and detail are shown as they come.
 */
#include "window/FailurePage.h"

#include <glib.h>

#include "core/InterfaceLanguage.h"

namespace tolva {

namespace {

// The dotted keys with their English wording; a catalogue may word them otherwise.
std::string say(const std::string& key, const char* english, const std::vector<std::string>& args = {}) {
  // A lookup that gives the key back counts as a missing entry; the English text then takes the
  // key's place in the second call, which also gets the arguments.
  std::string text = tr(key);
  return tr(text == key ? english : key, args);
}

}  // namespace

std::string FailurePage::shownAddress(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  std::string out = url;
  if (uri) {
    const char* host = g_uri_get_host(uri);
    // The host belongs to the parsed URI, so it is copied before the unref. An address that does
    // not parse or has no host, such as about:blank, comes back whole.
    if (host && *host) out = host;
    g_uri_unref(uri);
  }
  return out;
}

FailurePage::FailurePage(const Failure& failure, std::function<void()> retry, std::function<void()> edit)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14), onRetry_(std::move(retry)), onEdit_(std::move(edit)) {
  add_css_class("tolva-trouble");
  set_hexpand(true);
  set_vexpand(true);
  auto centred = [](Gtk::Label& label, const char* style, int width) {
    label.add_css_class(style);
    label.set_justify(Gtk::Justification::CENTER);
    label.set_wrap(true);
    if (width > 0) label.set_max_width_chars(width);
  };
  title_.set_text(failure.title);
  centred(title_, "tolva-title", 0);
  detail_.set_text(failure.detail);
  centred(detail_, "tolva-detail", 48);
  // Without a code the label stays empty and hidden, so it takes no room in the column.
  if (failure.code) code_.set_text(say("error.code", "Error code %d", {std::to_string(*failure.code)}));
  code_.set_visible(failure.code.has_value());
  code_.add_css_class("tolva-code");
  address_.add_css_class("tolva-address");
  address_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
  address_.set_max_width_chars(60);
  address_.set_margin_top(2);
  if (failure.url) address_.set_text(shownAddress(*failure.url));
  address_.set_visible(failure.url.has_value());
  note_.set_text(say("error.address_kept", "The address stays in the address field, so you can correct it."));
  centred(note_, "tolva-note", 44);
  note_.set_margin_top(4);
  edit_.set_label(say("error.edit_address", "Edit Address"));
  edit_.add_css_class("tolva-edit");
  edit_.set_has_frame(false);
  retry_.set_label(say("error.try_again", "Try Again"));
  retry_.add_css_class("tolva-retry");
  retry_.set_has_frame(false);
  edit_.signal_clicked().connect([this] {
    if (onEdit_) onEdit_();
  });
  retry_.signal_clicked().connect([this] {
    if (onRetry_) onRetry_();
  });
  buttons_.set_halign(Gtk::Align::CENTER);
  buttons_.set_margin_top(6);
  buttons_.append(edit_);
  buttons_.append(retry_);

  // This empty box takes the spare height and so pushes the rest down.
  auto* top = Gtk::make_managed<Gtk::Box>();
  top->set_vexpand(true);
  // The address field stands over the middle of a failed page with the failure card under it: the text
  // keeps to the lower part, clear of both, a card of two lines included.
  auto* bottom = Gtk::make_managed<Gtk::Box>();
  bottom->set_size_request(-1, 16);
  append(*top);
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&title_, &detail_, &code_, &address_, &note_, &buttons_}) {
    w->set_halign(Gtk::Align::CENTER);
    append(*w);
  }
  append(*bottom);
}

}  // namespace tolva
