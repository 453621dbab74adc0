/*
 * Groups the live pages by web process on each timer tick, measures the processes and stops those
 * that toStop picks. toStop only compares figures, while look gathers them and acts on the result.
 * A process has the same index in the list of sizes and the list of page groups, which is how a
 * pick finds its pages.
 */
#include "pages/MemoryWatch.h"

#include <glibmm/main.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "pages/PageView.h"
#include "platform/MachineFacts.h"

namespace tolva {

std::vector<std::size_t> MemoryWatch::toStop(const std::vector<double>& bytes, double limitBytes,
                                             const Machine& machine) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] > limitBytes) out.push_back(i);
  // The scarcity rule applies only when nothing is over the limit and both machine figures are
  // known: with 16 GB in total, less than 0.8 GB must be available.
  if (!out.empty() || !machine.total || !machine.available || *machine.available >= *machine.total * scarceShare)
    return out;
  auto largest = std::max_element(bytes.begin(), bytes.end());
  if (largest != bytes.end() && *largest > pageSizeBytes) out.push_back(static_cast<std::size_t>(largest - bytes.begin()));
  return out;
}

MemoryWatch::MemoryWatch(unsigned limitMegabytes) : limit_(double(limitMegabytes) * 1024 * 1024) {}

// The timer's callback holds this object's address, so it must not outlive the object.
MemoryWatch::~MemoryWatch() { timer_.disconnect(); }

void MemoryWatch::start() {
  if (timer_.connected()) return;
  timer_ = Glib::signal_timeout().connect([this] {
    look();
    return true;
  }, 250);
}

void MemoryWatch::look() {
  // The pages of each process: a popup shares its opener's.
  std::map<ProcessMemory::Identity, std::vector<PageView*>> pages;
  for (PageView* page : PageView::livePages())
    if (page->process() && !page->processGone()) pages[*page->process()].push_back(page);
  std::map<ProcessMemory::Identity, pid_t> found;
  std::vector<const std::vector<PageView*>*> held;
  std::vector<double> bytes;
  for (const auto& [identity, views] : pages) {
    std::optional<double> used;
    // A remembered pid that gives no reading is searched for afresh; a process that still can't be
    // measured is left out of this look.
    if (auto known = pids_.find(identity); known != pids_.end()) used = ProcessMemory::bytes(known->second);
    std::optional<pid_t> pid = used ? std::optional<pid_t>(pids_[identity]) : std::nullopt;
    if (!used && (pid = ProcessMemory::find(identity))) used = ProcessMemory::bytes(*pid);
    if (!used) continue;
    found[identity] = *pid;
    held.push_back(&views);
    bytes.push_back(*used);
  }
  // Replacing the map drops the processes without a reading this time, so old pids don't pile up.
  pids_ = std::move(found);
  if (bytes.empty()) return;
  MachineFacts::Memory machine;
  // With no process above pageSizeBytes the scarcity rule could pick none, so /proc/meminfo is
  // left unread.
  if (std::any_of(bytes.begin(), bytes.end(), [](double b) { return b > pageSizeBytes; })) {
    std::ifstream in("/proc/meminfo");
    std::ostringstream text;
    text << in.rdbuf();
    machine = MachineFacts::memoryIn(text.str());
  }
  for (std::size_t i : toStop(bytes, limit_, Machine{machine.total, machine.available})) {
    // Every page of the process shows why it went; ending it through one page ends it for all.
    for (PageView* page : *held[i]) page->markStoppedForMemory();
    held[i]->front()->stopForMemory();
  }
}

}  // namespace tolva
