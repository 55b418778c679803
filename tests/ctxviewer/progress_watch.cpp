/*
 * Polls for the running progress window on a GUI-thread timer and, once enough ready turns have
 * passed, records its state and hands it to the caller's action.
 */
#include "ctxviewer/progress_watch.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "ctxviewer/framework/ProgressForm.h"
#include "ctxviewer/gui_test_env.h"

namespace guitest {

ProgressWatch::ProgressWatch(std::function<bool()> ready, int turns, std::string screenshot,
                             std::function<void(TCProgressForm*)> act)
    : timer_(std::make_unique<QTimer>()) {
  QObject::connect(timer_.get(), &QTimer::timeout,
                   [this, ready = std::move(ready), turns, screenshot = std::move(screenshot), act = std::move(act)] {
                     TCProgressForm* form = runningProgressForm();
                     // The null test comes before ready(), and a turn counts only when both hold:
                     // with turns 3, the third such tick acts. Setting acted_ before act() keeps
                     // ticks from a nested event loop out.
                     if (acted_ || form == nullptr || !ready() || ++ticks_ < turns) return;
                     acted_ = true;
                     text_ = form->textLabel()->text().toStdString();
                     cancelShown_ = form->cancelButton()->isVisible();
                     saveScreenshot(form, screenshot);
                     act(form);
                   });
  timer_->start(20);
}

ProgressWatch::~ProgressWatch() = default;

}  // namespace guitest
