/*
 * Looks texts up through gettext in the language held by one process-wide code. restore() reads
 * the stored choice, sets that code and then applies it to the LANGUAGE variable, in that order,
 * because the locale check reads the code and not the argument. From then on tr() and trn() bind
 * the catalogue on first use, recheck the messages locale, fetch the text and let fill() put the
 * arguments in. Menu titles are mapped back to English keys through fixed tables, and a relaunched
 * process waits here for its predecessor.
 */
#include "core/InterfaceLanguage.h"
#include "TolvaPaths.h"

#include <glib.h>
#include <libintl.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <gio/gio.h>
#include <sstream>
#include <thread>

#include "core/Defaults.h"
#include "core/Storage.h"

// glibc's catalogue cache counter: bumping it makes gettext look at LANGUAGE again.
extern "C" int _nl_msg_cat_cntr;

#include "core/ProgramFiles.h"

namespace tolva {

namespace {

constexpr const char* domain = "tolva";
constexpr const char* relaunchVariable = "TOLVA_RELAUNCH_AFTER";

std::optional<std::string>& chosen() {
  static std::optional<std::string> code;
  return code;
}

// The static's initialiser runs once, so later lookups pay for no more than a check.
void bindOnce() {
  static const bool bound = [] {
    bindtextdomain(domain, ProgramFiles::locale().c_str());
    bind_textdomain_codeset(domain, "UTF-8");
    return true;
  }();
  (void)bound;
}

// gettext ignores LANGUAGE under the plain "C" messages locale (the toolkit's setlocale() may put it
// back there), so a chosen language moves messages to C.UTF-8, which honours it.
void honourLanguage() {
  if (!chosen()) return;
  const char* current = std::setlocale(LC_MESSAGES, nullptr);
  std::string name = current ? current : "C";
  if (name != "C" && name != "POSIX") return;
  // The same locale goes by either spelling; if neither is installed, the messages locale stays as
  // it was.
  if (!std::setlocale(LC_MESSAGES, "C.UTF-8")) std::setlocale(LC_MESSAGES, "C.utf8");
}

// The user's own LANGUAGE, kept so that following the system again restores it.
const std::optional<std::string>& originalLanguage() {
  // The first call fixes the value for good, so it has to come before LANGUAGE is first
  // overwritten.
  static const std::optional<std::string> original = []() -> std::optional<std::string> {
    const char* value = std::getenv("LANGUAGE");
    if (!value) return std::nullopt;
    return std::string(value);
  }();
  return original;
}

// Walks the format once and copies arguments in without scanning them again, so a "%" inside an
// argument stays text. With {"a", "b"}, "%2$@ of %1$@" gives "b of a" and "%@ of %@" gives "a of
// b".
std::string fill(const std::string& format, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      out.push_back(format[i]);
      continue;
    }
    if (format[i + 1] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    size_t j = i + 1;
    size_t index = next;
    // Positional: %2$@
    size_t k = j;
    while (k < format.size() && std::isdigit(static_cast<unsigned char>(format[k]))) ++k;
    bool positional = k > j && k < format.size() && format[k] == '$';
    if (positional) {
      // Markers count from 1 and arguments from 0: "%2$@" picks args[1].
      index = static_cast<size_t>(std::stoul(format.substr(j, k - j))) - 1;
      j = k + 1;
    }
    while (j < format.size() && (format[j] == 'l' || format[j] == 'h' || format[j] == 'q')) ++j;
    if (j < format.size() && std::string("@sdiufgx").find(format[j]) != std::string::npos) {
      // A marker with no argument left is filled with nothing.
      out += index < args.size() ? args[index] : std::string();
      // Positional markers leave the running count alone, so a plain marker after them still takes
      // the next argument in order.
      if (!positional) ++next;
      i = j;
    } else {
      // Not a known marker: the percent sign stays, and the characters after it are copied by the
      // next rounds.
      out.push_back('%');
    }
  }
  return out;
}

struct MenuRow {
  const char* found;
  const char* key;
};

constexpr MenuRow topLevelTitles[] = {
    {"File", "File"}, {"Файл", "File"}, {"Edit", "Edit"},     {"Правка", "Edit"},  {"View", "View"},
    {"Вид", "View"},  {"Window", "Window"}, {"Окно", "Window"}, {"Help", "Help"}, {"Справка", "Help"},
};

constexpr MenuRow submenuTitles[] = {
    {"Close", "Close"},
    {"Закрыть", "Close"},
    {"Close All", "Close All"},
    {"Закрыть все", "Close All"},
    {"Close Window", "Close Window"},
    {"Закрыть окно", "Close Window"},
    {"Close All Windows", "Close All Windows"},
    {"Закрыть все окна", "Close All Windows"},
};

// Signal 0 delivers nothing and just asks whether the process exists; an error other than ESRCH,
// such as a lack of permission, still means that it does.
bool processGone(pid_t pid) {
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  // An exited process its parent has not reaped yet holds nothing any more.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The process name stands in parentheses and may itself hold spaces or ")", so the last one is
  // the landmark: in "42 (a) b) Z 1" the state is two characters after it.
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}  // namespace

const char* InterfaceLanguage::rawValue(Choice choice) {
  switch (choice) {
    case Choice::en: return "en";
    case Choice::ru: return "ru";
    default: return "system";
  }
}

std::optional<InterfaceLanguage::Choice> InterfaceLanguage::fromRaw(const std::string& raw) {
  if (raw == "system") return Choice::system;
  if (raw == "en") return Choice::en;
  if (raw == "ru") return Choice::ru;
  return std::nullopt;
}

const std::vector<InterfaceLanguage::Choice>& InterfaceLanguage::all() {
  static const std::vector<Choice> choices{Choice::system, Choice::en, Choice::ru};
  return choices;
}

std::optional<std::string> InterfaceLanguage::codeOf(Choice choice) {
  if (choice == Choice::system) return std::nullopt;
  return std::string(rawValue(choice));
}

const std::optional<std::string>& InterfaceLanguage::chosenCode() { return chosen(); }

void InterfaceLanguage::setChosenCode(std::optional<std::string> code) { chosen() = std::move(code); }

void InterfaceLanguage::restore() { restore(Storage::defaults()); }

void InterfaceLanguage::restore(const Defaults& store) {
  auto raw = store.string("tongue");
  std::optional<std::string> code;
  // A missing value, "system" or anything unknown leaves the code empty, which follows the system.
  if (raw && (*raw == "en" || *raw == "ru")) code = *raw;
  setChosenCode(code);
  applyCode(code);
}

void InterfaceLanguage::applyCode(const std::optional<std::string>& code) {
  (void)originalLanguage();  // remember the user's value before the first change
  if (code) {
    g_setenv("LANGUAGE", code->c_str(), TRUE);
  } else if (originalLanguage()) {
    g_setenv("LANGUAGE", originalLanguage()->c_str(), TRUE);
  } else {
    g_unsetenv("LANGUAGE");
  }
  // Without this, texts already looked up could keep coming from the previous language's
  // catalogue.
  ++_nl_msg_cat_cntr;
  honourLanguage();
}

std::string InterfaceLanguage::locale() {
  if (chosen()) return *chosen();
  const gchar* const* names = g_get_language_names();
  std::string name = names && names[0] ? names[0] : "C";
  // Cuts encoding, territory and modifier: "ru_RU.UTF-8" becomes "ru".
  auto cut = name.find_first_of("_.@");
  if (cut != std::string::npos) name.resize(cut);
  if (name.empty() || name == "C" || name == "POSIX") return "en";
  return name;
}

void InterfaceLanguage::awaitPredecessor() {
  const char* raw = std::getenv(relaunchVariable);
  if (!raw) return;
  std::string value(raw);
  // Removed before the value is even checked, so processes started from here do not inherit it and
  // wait in turn.
  g_unsetenv(relaunchVariable);
  char* end = nullptr;
  long pid = std::strtol(value.c_str(), &end, 10);
  // Trailing characters, the process's own id and ids up to 1 are refused; to kill(), 0 and
  // negative numbers mean whole groups.
  if (pid <= 1 || !end || *end != '\0' || pid == getpid()) return;
  // At most 200 sleeps of 50 ms, about ten seconds; after that the start goes on even if the old
  // process is still there.
  for (int i = 0; i < 200 && !processGone(static_cast<pid_t>(pid)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The match is exact, and the tables list the English titles too, so a title already in either
// language leads to the same key.
std::optional<std::string> InterfaceLanguage::menuKey(const std::string& title, bool topLevel) {
  if (topLevel) {
    for (const auto& row : topLevelTitles)
      if (title == row.found) return std::string(row.key);
  } else {
    for (const auto& row : submenuTitles)
      if (title == row.found) return std::string(row.key);
  }
  return std::nullopt;
}

std::string InterfaceLanguage::retitled(const std::string& title, bool topLevel) {
  auto key = menuKey(title, topLevel);
  return key ? tr(*key) : title;
}

std::string tr(const std::string& key) {
  if (key.empty()) return key;  // gettext answers "" with the catalogue header
  bindOnce();
  honourLanguage();
  return dgettext(domain, key.c_str());
}

std::string tr(const std::string& key, const std::vector<std::string>& args) { return fill(tr(key), args); }

std::string trn(const char* one, const char* many, long long n) {
  bindOnce();
  honourLanguage();
  // The plural form is chosen by the size of n while the text keeps its sign: -1 takes the form
  // for 1 and shows "-1".
  const char* form = dngettext(domain, one, many, static_cast<unsigned long>(n < 0 ? -n : n));
  return fill(form, {std::to_string(n)});
}

std::string trn(const char* one, const char* many, long long n, const std::vector<std::string>& more) {
  bindOnce();
  honourLanguage();
  const char* form = dngettext(domain, one, many, static_cast<unsigned long>(n < 0 ? -n : n));
  // n goes first and the rest follow: 3 and {"Notes"} turn "%lld passwords from %@" into "3
  // passwords from Notes".
  std::vector<std::string> args{std::to_string(n)};
  args.insert(args.end(), more.begin(), more.end());
  return fill(form, args);
}

}  // namespace tolva
