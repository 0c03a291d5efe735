#pragma once
// A panel's handle that knows whose control ids it takes.
//
// Every panel numbers its controls from 1 (the enum of control ids in its file
// in ui/), so the ids of two panels share their values and a plain int handle
// takes any panel's ids. PanelHandle<Ids...> is the handle of a panel whose ids
// are the enum Ids, or the enums Ids when it holds a part that other panels
// share (the record view of both criteria panels). A call of the run-time
// through it that names a control by an id of another enum does not compile
// (see ForeignControlId). Everywhere
// else it is the int handle it always was: the run-time's functions, the
// frontends and the headless driver address controls by number, and a call with
// the panel's own ids goes to them as it reads.

#include <atomic>
#include <concepts>
#include <type_traits>

namespace wirak {

template <typename... Ids>
class PanelHandle {
  public:
    constexpr PanelHandle() = default;
    // Only on purpose: where a panel is loaded or handed over as a number.
    constexpr explicit PanelHandle(int handle) : handle_(handle) {}
    constexpr operator int() const { return handle_; }

  private:
    int handle_ = -1;  // negative while the panel is not loaded
};

// A typed handle as a feature keeps it: stored on the user-interface thread when
// the panel is loaded, read on any thread. It is the atomic int that the shell
// stores a loaded panel's handle in (FeaturePanel::handle); reading it gives
// the typed handle.
template <typename... Ids>
class SharedPanelHandle : public std::atomic<int> {
  public:
    using std::atomic<int>::atomic;
    using std::atomic<int>::operator=;
    PanelHandle<Ids...> load(std::memory_order order = std::memory_order_seq_cst) const {
        return PanelHandle<Ids...>{std::atomic<int>::load(order)};
    }
    PanelHandle<Ids...> exchange(int handle, std::memory_order order = std::memory_order_seq_cst) {
        return PanelHandle<Ids...>{std::atomic<int>::exchange(handle, order)};
    }
    operator PanelHandle<Ids...>() const { return load(); }
    int operator=(PanelHandle<Ids...> handle) { return std::atomic<int>::operator=(handle); }
    // Another panel's handle is none of this one's.
    template <typename... Other>
    void operator=(PanelHandle<Other...>) = delete;
};

// Whether a handle is typed and takes the ids of the enum Id; false for an
// int handle, which takes any id.
template <typename Handle, typename Id>
struct TypedHandleRefuses : std::false_type {};
template <typename... Ids, typename Id>
struct TypedHandleRefuses<PanelHandle<Ids...>, Id>
    : std::bool_constant<!(std::is_same_v<Ids, Id> || ...)> {};
template <typename... Ids, typename Id>
struct TypedHandleRefuses<SharedPanelHandle<Ids...>, Id>
    : std::bool_constant<!(std::is_same_v<Ids, Id> || ...)> {};

// A control id that a typed handle refuses: an id of another panel's enum.
template <typename Handle, typename Id>
concept ForeignControlId =
    std::is_enum_v<Id> && TypedHandleRefuses<std::remove_cvref_t<Handle>, Id>::value;

}  // namespace wirak
