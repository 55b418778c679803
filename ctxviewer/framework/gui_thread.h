// The rule that widgets live on the GUI thread only, for the program and the
// libraries it hosts. Long work runs on a worker thread (runWithProgress),
// and what it asks of the user (messages, confirmations, the libraries'
// password and PIN dialogs) is answered on the GUI thread while the worker
// waits; the GUI thread keeps serving events meanwhile (the progress
// window's event loop), so the two never wait for each other.
#pragma once

#include <QCoreApplication>
#include <QThread>
#include <type_traits>

// Runs f on the GUI thread and returns its result: in place when called
// there (or without an application), else through a blocking queued call
// that the GUI thread's running event loop serves.
template <class F>
auto onGuiThread(F f) -> std::invoke_result_t<F&> {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) return f();
  if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
    QMetaObject::invokeMethod(app, [&] { f(); }, Qt::BlockingQueuedConnection);
  } else {
    std::invoke_result_t<F&> result{};
    QMetaObject::invokeMethod(app, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

// Makes a widget made (or sent an event) off the GUI thread end the process
// at once with a message saying so, instead of two threads painting at once
// later. A debugging aid: debug builds of the program and the widget tests
// install it.
void installGuiThreadCheck();
