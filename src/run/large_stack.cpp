/*
 * Runs a callable on a new thread with a stack of the requested size and blocks until it has
 * finished. The callable and a slot for its exception travel to the thread in one Task, which the
 * caller reads after the join.
 */
#include "run/large_stack.h"

#include <pthread.h>

#include <exception>
#include <system_error>

namespace quorin {
namespace {

struct Task {
  const std::function<void()>* body;
  std::exception_ptr failure;
};

void* runTask(void* arg) {
  Task& task = *static_cast<Task*>(arg);
  try {
    (*task.body)();
  } catch (...) {
    // An exception must not leave a thread's start function, so it is stored for the caller to
    // rethrow.
    task.failure = std::current_exception();
  }
  return nullptr;
}

// Owns a thread attribute object for the lifetime of one call.
class ThreadAttributes {
 public:
  ThreadAttributes() { pthread_attr_init(&attr_); }
  ~ThreadAttributes() { pthread_attr_destroy(&attr_); }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  pthread_attr_t* get() { return &attr_; }

 private:
  pthread_attr_t attr_;
};

}  // namespace

void runOnStack(std::size_t stackBytes, const std::function<void()>& body) {
  ThreadAttributes attributes;
  if (int error = pthread_attr_setstacksize(attributes.get(), stackBytes); error != 0) {
    throw std::system_error(error, std::generic_category(), "cannot set thread stack size");
  }
  Task task{&body, nullptr};
  pthread_t thread;
  if (int error = pthread_create(&thread, attributes.get(), runTask, &task); error != 0) {
    throw std::system_error(error, std::generic_category(), "cannot start option parser thread");
  }
  // The task lives on this stack frame, so the function must not return before the thread ends.
  pthread_join(thread, nullptr);
  if (task.failure) std::rethrow_exception(task.failure);
}

}  // namespace quorin
