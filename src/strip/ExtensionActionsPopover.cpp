#include "strip/ExtensionActionsPopover.h"

#include <functional>
#include <memory>

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/separator.h>

#include "browser/extension_models/ExtensionToolbar.h"
#include "core/InterfaceLanguage.h"
#include "core/Soon.h"

namespace tolva {

ExtensionActionsPopover::ExtensionActionsPopover(ExtensionToolbar& toolbar, const ExtensionButton& button) {
  add_css_class("tolva-extension-actions");
  set_has_arrow(false);
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
  auto item = [this, list](const std::string& text, std::function<void()> act) {
    auto* entry = Gtk::make_managed<Gtk::Button>(text);
    entry->set_has_frame(false);
    entry->add_css_class("tolva-extension-action");
    if (auto* label = dynamic_cast<Gtk::Label*>(entry->get_child())) label->set_xalign(0);
    entry->signal_clicked().connect([this, act = std::move(act)] {
      popdown();
      // After the menu is down: an action may replace the widget this menu hangs from.
      Soon::run(act);
    });
    list->append(*entry);
  };
  ExtensionToolbar* model = &toolbar;
  const std::string id = button.id;
  const bool pinned = button.pinned;
  item(pinned ? tr("Unpin") : tr("Pin to Toolbar"), [model, id, pinned] { model->setPinned(id, !pinned); });
  if (button.hasOptions) item(tr("Options…"), [model, id] { model->openOptions(id); });
  item(tr("Reload"), [model, id] { model->reload(id); });
  list->append(*Gtk::make_managed<Gtk::Separator>());
  item(tr("Remove “%@”…", {button.name}), [model, id] { model->confirmRemove(id); });
  set_child(*list);
}

void ExtensionActionsPopover::open(Gtk::Widget& over, double x, double y, ExtensionToolbar& toolbar,
                                    const ExtensionButton& button) {
  // It hangs from the widget's container, pointing at the click: events inside it travel up its parents,
  // and must not reach the widget as presses of its own.
  Gtk::Widget* parent = over.get_parent();
  if (!parent) return;
  double px = x, py = y;
  over.translate_coordinates(*parent, x, y, px, py);
  auto* menu = new ExtensionActionsPopover(toolbar, button);
  menu->set_parent(*parent);
  menu->set_pointing_to(Gdk::Rectangle(static_cast<int>(px), static_cast<int>(py), 1, 1));
  // The menu must leave its parent before the parent goes; once closed it goes itself.
  auto parentGone = std::make_shared<sigc::connection>(parent->signal_destroy().connect([menu] {
    if (menu->get_parent()) menu->unparent();
  }));
  menu->signal_closed().connect([menu, parentGone] {
    Soon::run([menu, parentGone] {
      parentGone->disconnect();
      if (menu->get_parent()) menu->unparent();
      delete menu;
    });
  });
  menu->popup();
}

}  // namespace tolva
