// One way to choose a process-wide service and to put a replacement in for
// a while: the clock, the USB bus, the camera's transport and the IO board's
// HID transport are each a Selection<T>.
//
//   Selection<Clock>::Get()                the clock in use
//   Selection<Clock>::Set(&clock)          from now on (nullptr: the default)
//   Selection<Clock>::Scoped use(clock);   for the lifetime of a scope
//
// A replacement must outlive its use; put it in before the threads that use
// it start. The selection itself is constant-initialised, so it can be used
// during static construction.
#pragma once

#include <atomic>

namespace km {

// The service in use while no replacement is set. Each service's header
// declares its specialisation and its source defines it.
template <typename T>
T& DefaultSelection();

template <typename T>
class Selection {
 public:
  Selection() = delete;

  static T& Get() {
    T* replacement = s_replacement.load(std::memory_order_acquire);
    return replacement ? *replacement : DefaultSelection<T>();
  }

  // Puts a replacement in for the rest of the run; nullptr restores the
  // default.
  static void Set(T* replacement) { s_replacement.store(replacement, std::memory_order_release); }

  // True while a replacement is set.
  static bool Replaced() { return s_replacement.load(std::memory_order_acquire) != nullptr; }

  // A replacement for the lifetime of a scope; the one before it comes back
  // at the end (scopes nest).
  class Scoped {
   public:
    explicit Scoped(T& replacement)
        : m_previous(s_replacement.exchange(&replacement, std::memory_order_acq_rel)) {}
    ~Scoped() { s_replacement.store(m_previous, std::memory_order_release); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

   private:
    T* m_previous;
  };

 private:
  static inline std::atomic<T*> s_replacement{nullptr};
};

}  // namespace km
