#pragma once
// Event<Args...>: `=` assigns the one handler (replacing all), `+=` adds one
// and returns its handle, `-=` removes the handler of a handle, invoking an
// event without handlers does nothing, `Clear()` removes all.
//
// A handler made by Component::Guard goes with its component: the component
// removes it from the event when it is destroyed, so a destroyed screen leaves
// nothing behind on a long-lived (static) event.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

namespace detail {

// The handlers of one event, as a handle sees them whatever the arguments.
class HandlerList {
 public:
  virtual ~HandlerList() = default;
  virtual bool Remove(std::uint64_t id) = 0;
  virtual bool Contains(std::uint64_t id) const = 0;
};

}  // namespace detail

// One handler added to one event. Removing it a second time, after the event
// was cleared or after the event itself is gone does nothing.
class EventHandle {
 public:
  EventHandle() = default;

  // Removes the handler; false when there was nothing to remove.
  bool Remove() {
    auto list = list_.lock();
    list_.reset();
    return list && list->Remove(id_);
  }
  // Whether the handler is still on its event.
  bool connected() const {
    auto list = list_.lock();
    return list && list->Contains(id_);
  }

 private:
  template <typename...>
  friend class Event;
  EventHandle(std::weak_ptr<detail::HandlerList> list, std::uint64_t id) : list_(std::move(list)), id_(id) {}

  std::weak_ptr<detail::HandlerList> list_;
  std::uint64_t id_ = 0;
};

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  // Handles point at one event's handlers: copies would share or lose them.
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  template <typename F>
    requires std::is_invocable_v<F&, Args...>
  Event& operator=(F&& handler) {
    Clear();
    *this += std::forward<F>(handler);
    return *this;
  }
  Event& operator=(std::nullptr_t) {
    Clear();
    return *this;
  }

  // An empty handler adds nothing and gives a handle that removes nothing.
  template <typename F>
    requires std::is_invocable_v<F&, Args...>
  EventHandle operator+=(F&& handler) {
    Handler function(handler);
    if (!function) return {};
    if (!list_) list_ = std::make_shared<List>();
    EventHandle handle(list_, list_->Add(std::move(function)));
    // A guarded handler hands its handle to its component (Component::Guard).
    if constexpr (requires { handler.TieTo(handle); }) handler.TieTo(handle);
    return handle;
  }

  // Removes the handler of `handle` when it was added to this event.
  Event& operator-=(EventHandle handle) {
    if (list_ && handle.list_.lock() == list_) handle.Remove();
    return *this;
  }

  void Clear() {
    if (list_) list_->Clear();
  }
  std::size_t HandlerCount() const { return list_ ? list_->entries.size() : 0; }
  bool HasHandler() const { return HandlerCount() > 0; }
  explicit operator bool() const { return HasHandler(); }

  // The handlers present when the call starts run in the order they were
  // added; one removed (or replaced by `=`) during the call does not run after
  // that, one added during the call runs from the next call on. A handler may
  // destroy the object that owns the event.
  void operator()(Args... args) const {
    if (!list_) return;
    auto entries = list_->entries;
    for (auto& entry : entries)
      if (!entry->removed) entry->handler(args...);
  }

 private:
  struct Entry {
    std::uint64_t id;
    Handler handler;
    bool removed = false;
  };

  struct List : detail::HandlerList {
    std::vector<std::shared_ptr<Entry>> entries;
    std::uint64_t nextId = 1;

    std::uint64_t Add(Handler handler) {
      entries.push_back(std::make_shared<Entry>(Entry{nextId, std::move(handler)}));
      return nextId++;
    }
    bool Remove(std::uint64_t id) override {
      for (auto it = entries.begin(); it != entries.end(); ++it) {
        if ((*it)->id != id) continue;
        (*it)->removed = true;
        entries.erase(it);
        return true;
      }
      return false;
    }
    bool Contains(std::uint64_t id) const override {
      for (auto& entry : entries)
        if (entry->id == id) return true;
      return false;
    }
    void Clear() {
      for (auto& entry : entries) entry->removed = true;
      entries.clear();
    }
  };

  std::shared_ptr<List> list_;
};

}  // namespace engine
