#include "markdown/Anchor.h"

#include <array>
#include <stdexcept>

namespace Tessera {

const re2::RE2& AnchorPattern() {
  // RE2 of this generation spells named groups (?P<name>...).
  static const re2::RE2 pattern(
      R"re(<a\s+[^>]*href\s*=\s*["'](?P<href>[^"']*)["'][^>]*>(?P<text>[^<]*)</a>)re");
  return pattern;
}

namespace {

constexpr std::string_view kClosingTag = "</a>";
constexpr std::string_view kSpace = "\t\n\f\r ";  // RE2's \s
constexpr std::string_view kQuote = "\"'";
constexpr std::int8_t kNone = -1;

// One state of the anchor automaton. A Byte state reads one byte and goes on
// to next[byte], or dies where that is kNone. A Split state goes on to both
// first and second without reading; first has the higher priority, as in
// RE2, so a greedy loop prefers one more round. A Save state notes where the
// href group begins or ends and goes on to first.
struct State {
  enum class Kind : std::uint8_t { Byte, Split, Save, Match };
  enum class Slot : std::uint8_t { HrefBegin, HrefEnd };
  Kind kind = Kind::Match;
  Slot slot = Slot::HrefBegin;
  int first = 0;
  int second = 0;
  std::array<std::int8_t, 256> next{};
};

// AnchorPattern() as a byte automaton, built from the end of the pattern back
// to its start, each part given the state that follows it. A run keeps one bit
// per state, so there are at most 64 states.
class AnchorAutomaton {
 public:
  AnchorAutomaton() {
    int state = Add(State{.kind = State::Kind::Match});
    state = Literal(kClosingTag, state);
    state = CharacterLoop("<", state);  // (?P<text>[^<]*)
    state = Literal(">", state);
    state = CharacterLoop(">", state);
    state = Byte(kQuote, state);
    state = Save(State::Slot::HrefEnd, state);
    state = CharacterLoop(kQuote, state);  // (?P<href>[^"']*)
    state = Save(State::Slot::HrefBegin, state);
    state = Byte(kQuote, state);
    state = SpaceLoop(state);
    state = Literal("=", state);
    state = SpaceLoop(state);
    state = Literal("href", state);
    state = CharacterLoop(">", state);
    state = SpaceLoop(state);  // \s+ is one \s, then \s*
    state = Byte(kSpace, state);
    _start = Literal("<a", state);
    if (_states.size() > 64) throw std::logic_error("anchor automaton: more than 64 states");
  }

  const State& operator[](int index) const { return _states[static_cast<std::size_t>(index)]; }
  int Start() const { return _start; }

 private:
  int Add(State state) {
    _states.push_back(state);
    return static_cast<int>(_states.size() - 1);
  }

  static State ByteState() {
    State state{.kind = State::Kind::Byte};
    state.next.fill(kNone);
    return state;
  }

  // One of the bytes.
  int Byte(std::string_view bytes, int next) {
    State state = ByteState();
    for (const char byte : bytes) state.next[static_cast<unsigned char>(byte)] = static_cast<std::int8_t>(next);
    return Add(state);
  }

  int Literal(std::string_view text, int next) {
    for (auto byte = text.rbegin(); byte != text.rend(); ++byte) next = Byte(std::string_view(&*byte, 1), next);
    return next;
  }

  // One character of a negated class such as [^<], read as RE2 reads UTF-8:
  // an ASCII byte other than the excluded ones, or a lead byte C2-DF, E0-EF
  // or F0-F4 followed by one, two or three bytes 80-BF. (RE2 lets overlong
  // three- and four-byte forms, surrogates and code points past 10FFFF
  // through; any other byte is no character and ends the loop.)
  int Character(std::string_view excludedAscii, int next) {
    int continuations[4] = {next};
    for (int needed = 1; needed <= 3; ++needed) {
      State continuation = ByteState();
      for (int byte = 0x80; byte <= 0xBF; ++byte) {
        continuation.next[byte] = static_cast<std::int8_t>(continuations[needed - 1]);
      }
      continuations[needed] = Add(continuation);
    }
    State lead = ByteState();
    for (int byte = 0; byte < 0x80; ++byte) lead.next[byte] = static_cast<std::int8_t>(next);
    for (const char byte : excludedAscii) lead.next[static_cast<unsigned char>(byte)] = kNone;
    for (int byte = 0xC2; byte <= 0xF4; ++byte) {
      const int needed = byte <= 0xDF ? 1 : byte <= 0xEF ? 2 : 3;
      lead.next[byte] = static_cast<std::int8_t>(continuations[needed]);
    }
    return Add(lead);
  }

  // Greedy repetition: the split prefers the body, which leads back to it.
  template <typename Body>
  int Star(Body body, int next) {
    const int loop = Add(State{.kind = State::Kind::Split});
    const int first = body(loop);
    _states[static_cast<std::size_t>(loop)].first = first;
    _states[static_cast<std::size_t>(loop)].second = next;
    return loop;
  }

  int CharacterLoop(std::string_view excludedAscii, int next) {
    return Star([&](int loop) { return Character(excludedAscii, loop); }, next);
  }
  int SpaceLoop(int next) {
    return Star([&](int loop) { return Byte(kSpace, loop); }, next);
  }

  int Save(State::Slot slot, int next) { return Add(State{.kind = State::Kind::Save, .slot = slot, .first = next}); }

  std::vector<State> _states;
  int _start = 0;
};

const AnchorAutomaton& Automaton() {
  static const AnchorAutomaton automaton;
  return automaton;
}

}  // namespace

// Depth first, the higher-priority branch first, so the first thread to reach
// a state has the higher priority; a later one there has the same future and
// can only lose, so it is dropped.
void FirstAnchorHref::Add(Run& run, int index, Thread thread, std::size_t position) {
  const State& state = Automaton()[index];
  switch (state.kind) {
    case State::Kind::Split:
      Add(run, state.first, thread, position);
      Add(run, state.second, thread, position);
      return;
    case State::Kind::Save:
      (state.slot == State::Slot::HrefBegin ? thread.hrefBegin : thread.hrefEnd) = position;
      Add(run, state.first, thread, position);
      return;
    case State::Kind::Byte:
    case State::Kind::Match: {
      const std::uint64_t bit = std::uint64_t{1} << index;
      if (run.queued & bit) return;
      run.queued |= bit;
      thread.state = static_cast<std::uint8_t>(index);
      run.threads.push_back(thread);
      return;
    }
  }
}

// Until a match is found a new thread starts at every byte, behind all
// others: a match starting later ranks lower. A thread that reaches the match
// wins over every thread behind it, which are dropped; those ahead of it go
// on, and one of them that matches later wins in its turn.
void FirstAnchorHref::Step(Run& run, unsigned char byte, std::size_t position) {
  const AnchorAutomaton& automaton = Automaton();
  if (!run.matched) Add(run, automaton.Start(), Thread{}, position);
  _next.Clear();
  for (const Thread& thread : run.threads) {
    const State& state = automaton[thread.state];
    if (state.kind == State::Kind::Match) {
      run.matched = true;
      run.hrefBegin = thread.hrefBegin;
      run.hrefEnd = thread.hrefEnd;
      break;
    }
    if (state.next[byte] != kNone) Add(_next, state.next[byte], thread, position + 1);
  }
  run.threads.swap(_next.threads);
  run.queued = _next.queued;
}

void FirstAnchorHref::Finish(Run& run) {
  for (const Thread& thread : run.threads) {
    if (Automaton()[thread.state].kind != State::Kind::Match) continue;
    run.matched = true;
    run.hrefBegin = thread.hrefBegin;
    run.hrefEnd = thread.hrefEnd;
    return;
  }
}

void FirstAnchorHref::Reset() {
  _length = 0;
  _run.Clear();
  _href.clear();
  _hrefSet = false;
}

const std::string& FirstAnchorHref::Find(std::string_view text) {
  if (text.size() < _length) Reset();
  for (std::size_t position = _length; position < text.size(); ++position) {
    if (_run.threads.empty()) {
      if (_run.matched) break;  // no thread is left that could change the answer
      // Only a new thread can start a match, and it needs a "<".
      position = text.find('<', position);
      if (position == std::string_view::npos) break;
    }
    Step(_run, static_cast<unsigned char>(text[position]), position);
  }
  _length = text.size();

  _withClosingTag = _run;  // reuses the scratch run's capacity
  for (std::size_t i = 0; i < kClosingTag.size(); ++i) {
    Step(_withClosingTag, static_cast<unsigned char>(kClosingTag[i]), _length + i);
  }
  Finish(_withClosingTag);

  if (!_withClosingTag.matched) {
    _href.clear();
    _hrefSet = false;
  } else if (!_hrefSet || _hrefBegin != _withClosingTag.hrefBegin || _hrefEnd != _withClosingTag.hrefEnd) {
    // The href lies in the text: the closing tag holds no quote.
    _hrefBegin = _withClosingTag.hrefBegin;
    _hrefEnd = _withClosingTag.hrefEnd;
    _href.assign(text.substr(_hrefBegin, _hrefEnd - _hrefBegin));
    _hrefSet = true;
  }
  return _href;
}

}  // namespace Tessera
