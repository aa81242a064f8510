/*
 * Translates between key events and their written names, and decides who gets a key that the
 * focused text target did not use. Components register back actions, listeners and blockers, which
 * count only while their owner is alive and active; plain bindings have no owner. Dispatch treats
 * Tab as a focus move, offers other keys to screens from the topmost drawn one down unless a
 * blocker holds, and leaves what remains to the bindings. Handlers are called from copies, so they
 * may register or bind while they run.
 */
#include "platform/engine/keys.h"

#include "platform/engine/automation.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/graphics.h"

#include <algorithm>
#include <compare>
#include <utility>
#include <vector>

namespace engine {
namespace {

constexpr std::pair<Key, std::string_view> kKeyNames[] = {
    {Key::Escape, "Escape"}, {Key::Space, "Space"},   {Key::Left, "Left"},         {Key::Right, "Right"},
    {Key::Up, "Up"},         {Key::Down, "Down"},     {Key::Tab, "Tab"},           {Key::Home, "Home"},
    {Key::End, "End"},       {Key::Delete, "Delete"}, {Key::Backspace, "Backspace"}, {Key::Enter, "Enter"},
    {Key::F11, "F11"},       {Key::V, "V"},
};
constexpr std::pair<unsigned, std::string_view> kModifierNames[] = {{kCtrl, "Ctrl"}, {kAlt, "Alt"}, {kShift, "Shift"}};

}  // namespace

std::optional<KeyEvent> ParseKeyName(std::string_view name) {
  KeyEvent event;
  // Each turn strips one modifier: "Ctrl+Shift+V" loses "Ctrl+", then "Shift+", and leaves "V" for
  // the key table. Modifiers may come in any order, but an unknown or repeated one, different
  // letter case or an empty key name gives nullopt.
  for (auto plus = name.find('+'); plus != std::string_view::npos; plus = name.find('+')) {
    auto part = name.substr(0, plus);
    auto modifier = std::find_if(std::begin(kModifierNames), std::end(kModifierNames),
                                 [&](const auto& entry) { return entry.second == part; });
    if (modifier == std::end(kModifierNames) || (event.modifiers & modifier->first)) return std::nullopt;
    event.modifiers |= modifier->first;
    name.remove_prefix(plus + 1);
  }
  auto key = std::find_if(std::begin(kKeyNames), std::end(kKeyNames),
                          [&](const auto& entry) { return entry.second == name; });
  if (key == std::end(kKeyNames)) return std::nullopt;
  event.key = key->first;
  return event;
}

std::string KeyName(const KeyEvent& key) {
  std::string name;
  // Modifiers are written in table order, whatever order they were parsed in: "Shift+Alt+F11"
  // comes back as "Alt+Shift+F11". A key that is not in the table adds no name.
  for (const auto& [bit, modifier] : kModifierNames)
    if (key.modifiers & bit) (name += modifier) += '+';
  for (const auto& [k, keyName] : kKeyNames)
    if (k == key.key) name += keyName;
  return name;
}

namespace keys {
namespace {

template <typename Handler>
struct Registration {
  // May be followed only while alive has not expired; live() therefore tests gone() before it
  // touches the owner.
  const Component* owner;
  Lifetime alive;
  Handler handler;
  std::function<bool()> when;  // back: claims; blockers: blocking

  bool gone() const { return alive.expired(); }
  bool live() const { return !gone() && owner->IsActiveAndEnabled() && !owner->node().IsDestroyPending(); }
};

struct State {
  std::vector<Registration<std::function<void()>>> back;
  std::vector<Registration<std::function<bool(const KeyEvent&)>>> listeners;
  std::vector<Registration<std::nullptr_t>> blockers;
  std::vector<std::pair<KeyEvent, std::function<void()>>> bindings;

  // Drops registrations whose owner was destroyed. Those of inactive or disabled owners stay,
  // since they count again once the owner is back.
  void Prune() {
    auto gone = [](const auto& r) { return r.gone(); };
    std::erase_if(back, gone);
    std::erase_if(listeners, gone);
    std::erase_if(blockers, gone);
  }
};

State& state() {
  static State* s = new State;  // lives for the process, like the engine
  return *s;
}

// Where a node is drawn: the index of its canvas in draw order (-1: in none),
// then its path of sibling indices from the scene root. Greater is on top.
struct DrawRank {
  int canvas = -1;
  std::vector<int> path;
  // Compares the canvas first, then the paths element by element, a shorter path coming before its
  // extensions: [0, 2] < [0, 2, 1] < [0, 3]. A child thus ranks above its parent and a later
  // sibling above both.
  friend auto operator<=>(const DrawRank&, const DrawRank&) = default;
};

DrawRank RankOf(const Node& node, const std::vector<Canvas*>& canvases) {
  DrawRank rank;
  for (const Node* n = &node; n; n = n->parent()) {
    // The walk goes on to the root, so when several listed canvases lie above the node, the
    // outermost one sets the index.
    for (size_t i = 0; i < canvases.size(); ++i)
      if (&canvases[i]->node() == n) rank.canvas = int(i);
    if (n->parent()) rank.path.push_back(n->SiblingIndex());
  }
  // The indices were gathered from the node upward, but the comparison needs them from the root
  // down.
  std::reverse(rank.path.begin(), rank.path.end());
  return rank;
}

std::vector<Canvas*> DrawnCanvases() { return CanvasesInDrawOrder(Engine::the().scene().root()); }

// The registrations that count now, topmost first.
template <typename Registrations, typename Pick>
auto TopmostFirst(const Registrations& all, Pick pick) {
  // Returns copies, so the callers can run handlers that add or prune registrations without
  // disturbing the list they walk.
  auto canvases = DrawnCanvases();
  std::vector<std::pair<DrawRank, typename Registrations::value_type>> ranked;
  for (const auto& r : all)
    if (r.live() && pick(r)) ranked.emplace_back(RankOf(r.owner->node(), canvases), r);
  // The sort is stable: registrations on the same node have equal rank and keep the order in which
  // they were made.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<typename Registrations::value_type> out;
  for (auto& [rank, r] : ranked) out.push_back(std::move(r));
  return out;
}

using BackRegistration = Registration<std::function<void()>>;

std::optional<BackRegistration> TopmostClaimingBack() {
  // The condition is asked of every live registration before sorting, not just of the topmost one.
  auto claiming = TopmostFirst(state().back, [](const auto& r) { return r.when(); });
  if (claiming.empty()) return std::nullopt;
  return claiming.front();
}

bool OwnsRegistration(const Node& node) {
  auto owns = [&node](const auto& list) {
    // The gone() test must stay in front, because the owner pointer of a destroyed component may
    // not be followed.
    return std::any_of(list.begin(), list.end(), [&node](const auto& r) { return !r.gone() && &r.owner->node() == &node; });
  };
  return owns(state().back) || owns(state().listeners);
}

// The screen a node belongs to: its nearest ancestor (itself included) that
// registered for back or keys; the scene root when there is none.
const Node& ScreenOf(const Node& node) {
  for (const Node* n = &node; n; n = n->parent())
    if (OwnsRegistration(*n)) return *n;
  return Engine::the().scene().root();
}

void CollectFocusable(const Node& node, std::vector<TextInputTarget*>& out) {
  // An inactive node ends the descent, so its whole subtree is left out.
  if (!node.activeSelf()) return;
  for (auto& c : node.components())
    if (auto* target = dynamic_cast<TextInputTarget*>(c.get()); target && input::CanTakeFocus(*target) &&
                                                                automation::IsOnScreen(node))
      out.push_back(target);
  for (auto& child : node.children()) CollectFocusable(*child, out);
}

// Tab: the next field of the focused one's screen in hierarchy order, round
// and round; without a focused field, the first (Shift+Tab: the last) field
// of the topmost screen that claims back, or of the scene.
void MoveFocus(bool backwards) {
  TextInputTarget* focused = input::Focus();
  auto* focusedComponent = dynamic_cast<const Component*>(focused);
  const Node* scope = nullptr;
  if (focusedComponent) {
    // With a focused field the move stays within its screen and blockers are not consulted; they
    // matter only when a screen has to be chosen.
    scope = &ScreenOf(focusedComponent->node());
  } else {
    if (ScreensBlocked()) return;
    auto top = TopmostClaimingBack();
    scope = top ? &top->owner->node() : &Engine::the().scene().root();
  }
  std::vector<TextInputTarget*> fields;
  CollectFocusable(*scope, fields);
  if (fields.empty()) return;
  auto at = std::find(fields.begin(), fields.end(), focused);
  long count = long(fields.size());
  // Adding count - 1 steps back without going negative. With three fields, backwards from index 0
  // gives (0 + 2) % 3 = 2, and forwards from index 2 gives (2 + 1) % 3 = 0. A focused field that
  // is not in the list is treated like no focus.
  long next = at == fields.end() ? (backwards ? count - 1 : 0)
                                 : ((at - fields.begin()) + (backwards ? count - 1 : 1)) % count;
  input::SetFocus(fields[size_t(next)]);
}

bool GoBack() {
  auto top = TopmostClaimingBack();
  if (!top) return false;
  top->handler();
  return true;
}

bool OfferToListeners(const KeyEvent& key) {
  for (auto& listener : TopmostFirst(state().listeners, [](const auto&) { return true; }))
    if (!listener.gone() && listener.handler(key)) return true;
  return false;
}

void RunBinding(const KeyEvent& key) {
  auto& bindings = state().bindings;
  auto found = std::find_if(bindings.begin(), bindings.end(), [&key](const auto& b) { return b.first == key; });
  if (found == bindings.end()) return;
  auto action = found->second;  // a copy: the action may bind keys anew
  action();
}

}  // namespace

void OnBack(const Component& owner, std::function<bool()> claims, std::function<void()> goBack) {
  state().Prune();
  // The order follows the fields of Registration: the action is the handler, the claim goes last
  // as its condition.
  state().back.push_back({&owner, owner.lifetime(), std::move(goBack), std::move(claims)});
}

void OnKey(const Component& owner, std::function<bool(const KeyEvent&)> handler) {
  state().Prune();
  state().listeners.push_back({&owner, owner.lifetime(), std::move(handler), nullptr});
}

void BlockScreens(const Component& owner, std::function<bool()> blocking) {
  state().Prune();
  state().blockers.push_back({&owner, owner.lifetime(), nullptr, std::move(blocking)});
}

bool ScreensBlocked() {
  auto& blockers = state().blockers;
  // Registrations are not pruned here; live() skips destroyed owners before their condition is
  // called.
  return std::any_of(blockers.begin(), blockers.end(), [](const auto& b) { return b.live() && b.when(); });
}

void Bind(KeyEvent key, std::function<void()> action) {
  auto& bindings = state().bindings;
  // The old binding goes in any case, so a key has at most one action and an empty action just
  // unbinds it.
  std::erase_if(bindings, [&key](const auto& b) { return b.first == key; });
  if (action) bindings.emplace_back(key, std::move(action));
}

void Dispatch(const KeyEvent& key, bool fieldFocused) {
  state().Prune();
  // Shift is the only modifier allowed here. Ctrl+Tab goes on like other keys, while Tab and
  // Shift+Tab end here and reach neither listeners nor bindings.
  if (key.key == Key::Tab && (key.modifiers & ~kShift) == 0) {
    MoveFocus(key.shift());
    return;
  }
  // A blocker holds back the screens only; bindings still run.
  if (!ScreensBlocked()) {
    // Only Escape without modifiers goes back, and when no screen claims it, it falls to the
    // bindings without being offered to listeners. Other keys reach listeners only while no text
    // field has the focus, so typing does not trigger them.
    if (key == KeyEvent{Key::Escape}) {
      if (GoBack()) return;
    } else if (!fieldFocused && OfferToListeners(key)) {
      return;
    }
  }
  RunBinding(key);
}

void Reset() {
  auto& s = state();
  s.back.clear();
  s.listeners.clear();
  s.blockers.clear();
  s.bindings.clear();
}

}  // namespace keys
}  // namespace engine
