/*
 * Puts questions to the person in small windows and in the desktop's file choosers, and hands each
 * answer to a callback. A question lives in an Open record owned by its window and is listed in
 * opened() while it waits. It can end by a button, a key, dismiss(), the window's close button or
 * the destruction of the window; these paths share the answered flag, so the callback runs at most
 * once. The choosers keep no such record: their callback travels on the heap to the response
 * handler, which frees it.
 */
#include "pages/PageSheets.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/InterfaceLanguage.h"
#include "pages/PageBuilder.h"
#include "pages/PageView.h"
#include "pages/Tab.h"

namespace tolva {

namespace {

// The window showing the tab's page, else the first visible toplevel that has content. The
// fallback serves a missing tab as well as one whose page is not built or not in a window. Null
// when nothing is visible, and the question then has no parent.
GtkWindow* sheetWindow(Tab* tab) {
  if (tab)
    if (PageView* page = PageBuilder::view(*tab))
      if (GtkRoot* root = gtk_widget_get_root(page->gtkWidget()); root && GTK_IS_WINDOW(root)) return GTK_WINDOW(root);
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
    // The list hands out an extra reference, given back at once; GTK's own reference keeps the
    // toplevel alive for the lines below.
    g_object_unref(window);
    if (gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_get_child(window)) return window;
  }
  return nullptr;
}

struct Open;
// The questions still waiting, in the order they were asked. The pointers are borrowed, so each
// path that ends a question has to take its record out before the record is deleted.
std::vector<Open*>& opened() {
  static std::vector<Open*> list;
  return list;
}

// One question and its controls. A control the question did not ask for stays null; the others
// belong to the window and may not be read once it is destroyed.
struct Open {
  // Compared and tested for null after the question is shown, but not followed.
  Tab* tab = nullptr;
  GtkWindow* window = nullptr;
  GtkEntry* field = nullptr;
  GtkEntry* user = nullptr;
  GtkPasswordEntry* password = nullptr;
  GtkCheckButton* check = nullptr;
  std::function<void(const PageDialogs::Reply&)> done;
  bool answered = false;

  // Ends the question once: `button` -1 when it ended without one.
  void answer(int button, bool closeTab = false) {
    if (answered) return;
    // Set before the window is destroyed, because its clean-up function would otherwise answer a
    // second time.
    answered = true;
    std::erase(opened(), this);
    // The controls are read while the window still exists. Parts the question did not ask for keep
    // the default of Reply.
    PageDialogs::Reply reply;
    reply.button = button;
    reply.closeTab = closeTab;
    if (field) reply.text = gtk_editable_get_text(GTK_EDITABLE(field));
    if (user) reply.user = gtk_editable_get_text(GTK_EDITABLE(user));
    if (password) reply.password = gtk_editable_get_text(GTK_EDITABLE(password));
    if (check) reply.checked = gtk_check_button_get_active(check);
    // Destroying the window can delete this very record, so the callback moves to a local first
    // and no member is touched afterwards. It also means the callback runs with the question
    // already gone and may ask the next one.
    auto finish = std::move(done);
    gtk_window_destroy(window);
    if (finish) finish(reply);
  }
};

Open* openOf(gpointer window) { return static_cast<Open*>(g_object_get_data(G_OBJECT(window), "tolva-sheet")); }

// Escape ends the question as Cancel does; Ctrl+W closes the tab that asked, as it does in the window.
gboolean sheetKey(GtkEventControllerKey*, guint key, guint, GdkModifierType state, gpointer window) {
  Open* open = openOf(window);
  if (!open || open->answered) return FALSE;
  // Drops the lock keys from the state, so the shortcuts work with Caps Lock on: Ctrl plus Caps
  // Lock is 4 + 2 = 6, and the mask leaves 4, which equals Ctrl alone. Caps Lock also turns w into
  // W, hence both key values below. Ctrl+Shift+W does not match.
  auto mods = state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK | GDK_SUPER_MASK);
  if (key == GDK_KEY_Escape && mods == 0) {
    open->answer(-1);
    return TRUE;
  }
  if ((key == GDK_KEY_w || key == GDK_KEY_W) && mods == GDK_CONTROL_MASK && open->tab) {
    open->answer(-1, true);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

// The question is read only during this call, while the callback is kept until the answer. The
// order of building matters at one point: the record is tied to the window before any handler that
// looks it up is connected.
void PageSheets::ask(Tab* tab, const Question& question, std::function<void(const Reply&)> done) {
  auto* open = new Open;
  open->tab = tab;
  open->done = std::move(done);
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  open->window = window;
  opened().push_back(open);
  // Not modal: a page that asks again and again must not keep the person from closing its tab.
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_title(window, question.title.c_str());
  if (GtkWindow* parent = sheetWindow(tab)) {
    gtk_window_set_transient_for(window, parent);
    // When the parent is destroyed the question goes with it, and the clean-up function below
    // delivers the answer.
    gtk_window_set_destroy_with_parent(window, TRUE);
  }
  // From here on the window owns the record. The function runs when the window is finalized, also
  // after an ordinary answer, and then finds answered set and merely frees the memory.
  g_object_set_data_full(G_OBJECT(window), "tolva-sheet", open, +[](gpointer data) {
    auto* o = static_cast<Open*>(data);
    std::erase(opened(), o);
    // Closed some other way (the window went away): the page still gets its one answer.
    if (!o->answered && o->done) {
      o->answered = true;
      o->done(PageDialogs::Reply{});
    }
    delete o;
  });

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
  gtk_widget_set_margin_top(box, 18);
  gtk_widget_set_margin_bottom(box, 18);
  gtk_widget_set_margin_start(box, 18);
  gtk_widget_set_margin_end(box, 18);
  GtkWidget* title = gtk_label_new(question.title.c_str());
  gtk_widget_add_css_class(title, "title-3");
  gtk_label_set_wrap(GTK_LABEL(title), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(title), 48);
  gtk_box_append(GTK_BOX(box), title);
  if (!question.detail.empty()) {
    GtkWidget* detail = gtk_label_new(question.detail.c_str());
    gtk_label_set_wrap(GTK_LABEL(detail), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(detail), 48);
    gtk_label_set_selectable(GTK_LABEL(detail), TRUE);
    gtk_box_append(GTK_BOX(box), detail);
  }
  if (question.field) {
    open->field = GTK_ENTRY(gtk_entry_new());
    gtk_editable_set_text(GTK_EDITABLE(open->field), question.field->c_str());
    if (!question.placeholder.empty()) gtk_entry_set_placeholder_text(open->field, question.placeholder.c_str());
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(open->field));
  }
  if (question.credentials) {
    open->user = GTK_ENTRY(gtk_entry_new());
    gtk_entry_set_placeholder_text(open->user, tr("Name").c_str());
    open->password = GTK_PASSWORD_ENTRY(gtk_password_entry_new());
    g_object_set(open->password, "placeholder-text", tr("Password").c_str(), nullptr);
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(open->user));
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(open->password));
  }
  if (question.check) {
    open->check = GTK_CHECK_BUTTON(gtk_check_button_new_with_mnemonic(question.check->c_str()));
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(open->check));
  }
  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(buttons, GTK_ALIGN_END);
  GtkWidget* first = nullptr;
  // The first button is the default; it sits at the trailing end as GNOME places it.
  for (int i = static_cast<int>(question.buttons.size()) - 1; i >= 0; --i) {
    // With the buttons OK and Cancel, i runs 1, 0: Cancel is added first and OK ends up last in
    // the row. Each button carries its index in question.buttons, so OK still reports 0 wherever
    // it stands. An empty list starts at -1 and adds no button, which is why the size is made
    // signed first.
    GtkWidget* button = gtk_button_new_with_label(question.buttons[static_cast<std::size_t>(i)].c_str());
    g_object_set_data(G_OBJECT(button), "tolva-index", GINT_TO_POINTER(i));
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer data) {
                       static_cast<Open*>(data)->answer(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "tolva-index")));
                     }),
                     open);
    if (i == 0) {
      first = button;
      gtk_widget_add_css_class(button, question.warning ? "destructive-action" : "suggested-action");
    }
    gtk_box_append(GTK_BOX(buttons), button);
  }
  gtk_box_append(GTK_BOX(box), buttons);
  gtk_window_set_child(window, box);
  // Enter in one of the fields presses this button and so answers 0; the fields are told to do so
  // below.
  if (first) gtk_window_set_default_widget(window, first);
  auto activates = [](GtkEntry* e) { if (e) gtk_entry_set_activates_default(e, TRUE); };
  activates(open->field);
  activates(open->user);
  if (open->password) {
    gtk_password_entry_set_show_peek_icon(open->password, TRUE);
    g_object_set(open->password, "activates-default", TRUE, nullptr);
  }
  GtkEventController* keys = gtk_event_controller_key_new();
  // In the capture phase the window sees a key before the focused entry does, so typing in a field
  // cannot swallow Escape or Ctrl+W.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(sheetKey), window);
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
  // Reached when the window is asked to close, not from answer(), which destroys it directly.
  // Returning FALSE lets GTK go on and destroy the window; the clean-up function then finds the
  // question answered.
  g_signal_connect(window, "close-request", G_CALLBACK(+[](GtkWindow* w, gpointer) -> gboolean {
                     auto* o = openOf(w);
                     if (o && !o->answered) {
                       o->answered = true;
                       std::erase(opened(), o);
                       auto finish = std::move(o->done);
                       if (finish) finish(PageDialogs::Reply{});
                     }
                     return FALSE;
                   }),
                   nullptr);
  // The question belongs to its tab: it hides while another tab is shown and comes back with it.
  if (tab)
    if (PageView* page = PageBuilder::view(*tab)) {
      // Connected for the lifetime of the window: GLib drops the handler once the question is
      // gone, so the page's widget can outlive it. The answered check keeps a finished question
      // from being hidden or, below, shown again.
      g_signal_connect_object(page->gtkWidget(), "unmap", G_CALLBACK(+[](GtkWidget*, gpointer w) {
                                if (Open* o = openOf(w); o && !o->answered) gtk_widget_set_visible(GTK_WIDGET(w), FALSE);
                              }),
                              window, G_CONNECT_DEFAULT);
      g_signal_connect_object(page->gtkWidget(), "map", G_CALLBACK(+[](GtkWidget*, gpointer w) {
                                if (Open* o = openOf(w); o && !o->answered) gtk_window_present(GTK_WINDOW(w));
                              }),
                              window, G_CONNECT_DEFAULT);
    }
  gtk_window_present(window);
  // A text field comes before the name when a question has both.
  if (open->field) gtk_widget_grab_focus(GTK_WIDGET(open->field));
  else if (open->user) gtk_widget_grab_focus(GTK_WIDGET(open->user));
}

// Ends the tab's waiting questions with button -1 and without asking for the tab to be closed. A
// null tab matches the questions that were asked without one. They are collected first, because
// answer() removes entries from opened() and would upset a loop running over it.
void PageSheets::dismiss(Tab* tab) {
  std::vector<Open*> ending;
  for (Open* open : opened())
    if (open->tab == tab) ending.push_back(open);
  // An answer may end other questions of the tab first: only those still open are answered.
  for (Open* open : ending)
    if (std::find(opened().begin(), opened().end(), open) != opened().end()) open->answer(-1);
}

// Cancelling gives no list at all, whereas an accepted choice gives a list, which can be empty
// when none of the files has a local path.
void PageSheets::chooseFiles(Tab* tab, bool folders, bool several,
                             std::function<void(std::optional<std::vector<std::string>>)> done) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      (folders ? tr("Choose a Folder") : tr("Choose Files")).c_str(), sheetWindow(tab),
      folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), several);
  // Modal, unlike the questions of ask(): the parent window takes no input until the chooser is
  // answered.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto* held = new std::function<void(std::optional<std::vector<std::string>>)>(std::move(done));
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, int response, gpointer data) {
                     // Takes over the heap copy made for the C callback and frees it on return.
                     // That allows a single response, which holds because the chooser is shown
                     // once and released here.
                     std::unique_ptr<std::function<void(std::optional<std::vector<std::string>>)>> answer(
                         static_cast<std::function<void(std::optional<std::vector<std::string>>)>*>(data));
                     std::optional<std::vector<std::string>> files;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       files.emplace();
                       GListModel* list = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(d));
                       for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
                         auto* file = G_FILE(g_list_model_get_item(list, i));
                         // Null for a file without a local path, which is skipped: of three chosen
                         // files with one such, two paths are reported.
                         if (char* path = g_file_get_path(file)) {
                           files->push_back(path);
                           g_free(path);
                         }
                         g_object_unref(file);
                       }
                       g_object_unref(list);
                     }
                     (*answer)(files);
                     // The creating call left this reference with the caller. It goes last, after
                     // the files have been read and the answer given.
                     g_object_unref(d);
                   }),
                   held);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// No tab is passed, so the chooser attaches to the first visible window with content. The callback
// gets a path only for an accepted choice that has a local path; everything else arrives as none.
void PageSheets::chooseSaveFile(const std::string& name, const std::filesystem::path& folder,
                                std::function<void(std::optional<std::filesystem::path>)> done) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(tr("Save Download").c_str(), sheetWindow(nullptr),
                                                              GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
  GFile* start = g_file_new_for_path(folder.c_str());
  // Errors are not asked for: a start folder that cannot be used does not keep the chooser from
  // opening.
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start, nullptr);
  g_object_unref(start);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto* held = new std::function<void(std::optional<std::filesystem::path>)>(std::move(done));
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, int response, gpointer data) {
                     std::unique_ptr<std::function<void(std::optional<std::filesystem::path>)>> answer(
                         static_cast<std::function<void(std::optional<std::filesystem::path>)>*>(data));
                     std::optional<std::filesystem::path> path;
                     if (response == GTK_RESPONSE_ACCEPT)
                       if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(d))) {
                         if (char* p = g_file_get_path(file)) {
                           path = p;
                           g_free(p);
                         }
                         g_object_unref(file);
                       }
                     (*answer)(path);
                     g_object_unref(d);
                   }),
                   held);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace tolva
