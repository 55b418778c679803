// A watcher of the progress window that long work of the program shows:
// tests of work moved off the GUI thread use it to see the event loop live.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QTimer;
class TCProgressForm;

namespace guitest {

// Watches the progress window of long work from the GUI thread's timer
// (every 20 ms): while the window runs and ready() holds it counts the
// turns (which only a live event loop makes); at the turn-th it records the
// window's text and whether its Cancel shows, saves its screenshot and runs
// act on it once (presses Cancel, lets held work go on).
class ProgressWatch {
 public:
  ProgressWatch(std::function<bool()> ready, int turns, std::string screenshot,
                std::function<void(TCProgressForm*)> act);
  ~ProgressWatch();
  ProgressWatch(const ProgressWatch&) = delete;
  ProgressWatch& operator=(const ProgressWatch&) = delete;

  int ticks() const { return ticks_; }
  bool acted() const { return acted_; }
  const std::string& text() const { return text_; }
  bool cancelShown() const { return cancelShown_; }

 private:
  std::unique_ptr<QTimer> timer_;
  int ticks_ = 0;
  bool acted_ = false;
  std::string text_;
  bool cancelShown_ = false;
};

}  // namespace guitest
