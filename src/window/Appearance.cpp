/*
 * Keeps one style sheet and GTK's dark preference in step with the chosen look and the desktop's
 * colour scheme. Both inputs, apply() and setSystemDark(), store their value and end in refresh(),
 * which goes on only when the resulting darkness is new. The portal is asked asynchronously, so
 * install() does not wait for its answer; the answer and later change signals arrive through
 * setSystemDark().
 */
#include "window/Appearance.h"

#include <giomm.h>
#include <gtkmm.h>

#include "window/Palette.h"

namespace tolva {

void Appearance::install() {
  if (installed_) return;
  auto display = Gdk::Display::get_default();
  if (!display) return;
  // Set only once a display was found, so a call made too early can be repeated.
  installed_ = true;
  provider_ = Gtk::CssProvider::create();
  Gtk::StyleContext::add_provider_for_display(display, provider_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  followPortal();
  refresh();
}

void Appearance::apply(Look look) {
  // The first call may pass the default look, which equals look_ already; haveDark_ lets it
  // through because no darkness has been worked out yet.
  if (look == look_ && haveDark_) return;
  look_ = look;
  refresh();
}

void Appearance::setSystemDark(bool dark) {
  systemDark_ = dark;
  refresh();
}

void Appearance::refresh() {
  bool dark = Palette::wantsDark(look_, systemDark_);
  // dark_ starts as false, so without haveDark_ a first light result would pass for no change.
  if (haveDark_ && dark == dark_) return;
  haveDark_ = true;
  dark_ = dark;
  if (auto settings = Gtk::Settings::get_default())
    settings->property_gtk_application_prefer_dark_theme() = dark;
  if (provider_) provider_->load_from_data(Palette::css(dark));
  // Emitted last, so a listener that calls dark() reads the new value.
  changed.emit(dark);
}

void Appearance::followPortal() {
  // The portal's "color-scheme": 1 prefers dark, 2 prefers light, 0 has no preference.
  auto read = [this](const Glib::VariantBase& value) {
    // The value may come inside one or more variants, so the loop peels them until a plain value
    // is left. A value that is not a uint32 leaves the preference as it was.
    GVariant* v = const_cast<GVariant*>(value.gobj());
    while (v && g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) v = g_variant_get_variant(v);
    if (v && g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) setSystemDark(g_variant_get_uint32(v) == 1);
  };
  Gio::DBus::Proxy::create_for_bus(
      Gio::DBus::BusType::SESSION, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Settings",
      [this, read](Glib::RefPtr<Gio::AsyncResult>& result) {
        Glib::RefPtr<Gio::DBus::Proxy> proxy;
        try {
          proxy = Gio::DBus::Proxy::create_for_bus_finish(result);
        } catch (const Glib::Error&) {
          // Without a proxy the system preference keeps its current value.
          return;
        }
        // Holding the proxy keeps the signal connection made below alive after this callback
        // returns.
        portal_ = proxy;
        auto params = Glib::VariantContainerBase::create_tuple(
            {Glib::Variant<Glib::ustring>::create("org.freedesktop.appearance"),
             Glib::Variant<Glib::ustring>::create("color-scheme")});
        proxy->call("Read", [proxy, read](Glib::RefPtr<Gio::AsyncResult>& r) {
          try {
            auto reply = proxy->call_finish(r);
            Glib::VariantBase inner;
            reply.get_child(inner, 0);
            read(inner);
          } catch (const Glib::Error&) {
          }
        }, params);
        proxy->signal_signal().connect([read](const Glib::ustring&, const Glib::ustring& name,
                                              const Glib::VariantContainerBase& args) {
          // The signal reports every setting as namespace, key and value; the count is checked
          // before the three are taken out, and other settings are dropped.
          if (name != "SettingChanged" || args.get_n_children() < 3) return;
          Glib::Variant<Glib::ustring> ns, key;
          args.get_child(ns, 0);
          args.get_child(key, 1);
          if (ns.get() != "org.freedesktop.appearance" || key.get() != "color-scheme") return;
          Glib::VariantBase value;
          args.get_child(value, 2);
          read(value);
        });
      },
      {}, Gio::DBus::ProxyFlags::DO_NOT_AUTO_START);
}

}  // namespace tolva
