/*
 * Builds an article as a column of nodes over several frames, then keeps the column placed, scaled
 * and partly active while it is read. Load hands the planning to a worker and sets _build; while
 * that is set, Update does nothing but ContinueBuild, which ends in Finish. Afterwards Update
 * scales waiting texts, measures characters, places nodes and follows the scrolling. Texts and
 * pictures are held as pointers with a lifetime, and the lifetime is tested before the pointer is
 * used.
 */
#include "markdown/MarkdownView.h"

#include "markdown/Image.h"
#include "markdown/NodeSize.h"
#include "markdown/Parser.h"
#include "markdown/Spacer.h"
#include "markdown/ThematicBreak.h"
#include "markdown/WrapText.h"
#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene.h"
#include "platform/engine/tasks.h"
#include "platform/log.h"

#include <algorithm>
#include <cmath>

namespace Tessera::Markdown {
namespace {

// Nodes within this many view heights above and below the view are active
// (drawn, updated, laid out by the engine) and their pictures keep their pixels.
constexpr float kNearScreens = 2;

const std::string& TemplateOf(const MarkdownView& view, NodeSpec::Kind kind) {
  switch (kind) {
    case NodeSpec::Kind::Paragraph: return view._paragraphTemplate;
    case NodeSpec::Kind::Heading: return view._headingTemplate;
    case NodeSpec::Kind::ListItem: return view._listItemTemplate;
    case NodeSpec::Kind::ThematicBreak: return view._thematicBreakTemplate;
    case NodeSpec::Kind::Image: return view._imageTemplate;
  }
  return view._paragraphTemplate;
}

// What a frame's budget measures while the worker plans, and some more.
constexpr std::size_t kMeasuredWhilePlanning = 16 * 1024;

// The first bytes of `text`, at most `bytes`, not cutting a character.
std::string_view Utf8Prefix(std::string_view text, std::size_t bytes) {
  // Returning a short text whole also keeps text[bytes] in range below. UTF-8 bytes of the form
  // 10xxxxxx continue a character, so the cut moves back past them: "aé" is 61 C3 A9, and a cut at
  // 2 meets A9, moves to 1 and returns "a".
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

bool IsKept(const engine::Node& node) { return !node.IsDestroyPending(); }

bool IsText(const NodeSpec& spec) {
  return spec.kind == NodeSpec::Kind::Paragraph || spec.kind == NodeSpec::Kind::Heading ||
         spec.kind == NodeSpec::Kind::ListItem;
}

}  // namespace

void MarkdownView::Awake() { FindHierarchy(); }

bool MarkdownView::FindHierarchy() {
  _group = node().GetComponent<engine::CanvasGroup>();
  engine::Node* scroll = node().Find("ScrollView");
  _scrollView = scroll ? scroll->GetComponent<engine::ScrollView>() : nullptr;
  _content = node().Find("ScrollView/Content");
  _grid = _content ? _content->GetComponent<engine::GridLayoutGroup>() : nullptr;
  _column = node().Find("ScrollView/Content/Wrapper/Content");
  engine::Node* pinch = node().Find("PinchScalingManager");
  _pinchScalingManager = pinch ? pinch->GetComponent<PinchScalingManager>() : nullptr;
  if (_scrollView && _content && _grid && _column && _pinchScalingManager) return true;
  engine::log::Error("MarkdownView \"{}\": the scroll view, its content, the node column or the pinch manager is missing",
                     node().Path());
  // A null column is how Start, Load, Clear, Update and UpdateFontSize learn that the view cannot
  // work. The canvas group may be missing, as SetAlpha tests for it.
  _column = nullptr;
  return false;
}

void MarkdownView::Start() {
  if (_column && _builds == 0) Load(_text, "", {});
  BaseBehaviour::Start();
}

void MarkdownView::Load(const std::string& text, const std::string& directory, std::function<void()> complete) {
  Clear();
  if (!_column) {
    if (complete) complete();
    return;
  }
  SetAlpha(0);
  _scrollView->horizontal = false;
  // The layout is refreshed first because the build copies the view's size once, for the node
  // widths, the far limit and the final content height.
  node().RefreshLayout();
  const engine::Rect size = node().localRect();
  _build = Build{.id = ++_builds, .complete = std::move(complete),
                 .width = size.width, .height = size.height};
  _grid->SetEnabled(false);
  const TextStyle style{float(_fontSize), _lineSpacing};
  engine::RunTask<std::vector<NodeSpec>>(
      [text, directory, style] {
        Parser parser;
        return PlanArticle(parser.Parse(text), style, directory);
      },
      Guard([this, id = _build->id](std::optional<std::vector<NodeSpec>> plan) {
        // A plan can arrive after its build was replaced: while build 2 runs, the plan of build 1
        // is dropped here.
        if (!_build || _build->id != id) return;
        _primer.Clear();  // the nodes' own characters come next, in order
        // Without a plan from the worker the build goes on with an empty one, so that it still
        // reaches Finish and its completion.
        _build->plan = plan ? std::move(*plan) : std::vector<NodeSpec>{};
      }));
  // Meanwhile the characters the article opens with are measured in the body
  // style, so that its first nodes wait less for their characters.
  _primer.Add(Utf8Prefix(text, kMeasuredWhilePlanning), {float(_fontSize), false, false});
}

void MarkdownView::Clear() {
  // The completion is set aside and called last, when it finds no running build and no nodes of
  // the old article.
  std::function<void()> ended;
  if (_build) ended = std::move(_build->complete);
  _build.reset();
  _pictures.AbortAll();
  _images.clear();
  _rescaleQueue.clear();
  _rescaleNext = 0;
  _texts.clear();
  _rescaleAnchor = {};
  _primer.Clear();
  _shownPlan.clear();
  _primedNodes = 0;
  if (_column) {
    while (_column->childCount() > 0) _column->child(_column->childCount() - 1)->DestroyImmediate();
    _columnHeight = 0;
    _nearDirty = true;
    _grid->SetEnabled(true);
  }
  if (ended) ended();
}

void MarkdownView::StomMovement() {
  if (_scrollView) _scrollView->StomMovement();
}

void MarkdownView::Update(float) {
  if (!_column) return;
  if (_build) {
    ContinueBuild();
    return;
  }
  // The scaling and the measuring share one start time, so the first leaves less for the second.
  // The growth needs the column height that placing computes, and the near-screen pass needs the
  // new positions.
  const auto started = Clock::now();
  RescaleSlice(started);
  PrimeWhileIdle(started);
  if (_placeNeeded) PlaceNodes();
  GrowToColumn();
  KeepNearScreen();
}

void MarkdownView::OnDestroy() {
  _build.reset();
  _pictures.AbortAll();
}

MarkdownView::Clock::time_point MarkdownView::Deadline(Clock::time_point started, float share) const {
  // Without a budget the deadline never comes. A budget of 4 ms with a share of 0.5 ends 2000
  // microseconds after the start.
  if (_frameBudgetMs <= 0) return Clock::time_point::max();
  return started + std::chrono::microseconds(static_cast<long>(_frameBudgetMs * share * 1000));
}

bool MarkdownView::OverBudget(Clock::time_point started) const {
  return _frameBudgetMs > 0 &&
         std::chrono::duration<float, std::milli>(Clock::now() - started).count() >= _frameBudgetMs;
}

// ---- the build

void MarkdownView::ContinueBuild() {
  Build& build = *_build;
  if (!build.plan) {
    _primer.Measure(Deadline(Clock::now()));
    return;
  }
  // The nodes made far below the top in the last frame have started by now:
  // inactive until the reader comes near, they cost the frames nothing.
  for (const auto& [far, alive] : build.farNodes)
    if (!alive.expired()) far->SetActive(false);
  build.farNodes.clear();
  const auto started = Clock::now();
  const auto deadline = Deadline(started);
  while (build.next < build.plan->size()) {
    const NodeSpec& spec = (*build.plan)[build.next];
    // Equal counters mean that PrimeAhead has not queued this node. Advancing primed at once keeps
    // it from being queued again if measuring runs out of time and the node is retried next frame.
    if (build.primed == build.next) {
      if (IsText(spec)) _primer.AddNode(spec, 1);
      ++build.primed;
    }
    if (!_primer.Measure(deadline)) return;  // the frame went to measuring
    // Advanced before the node is made, so that one whose creation throws is logged and skipped,
    // not tried again in the next frame.
    ++build.next;
    try {
      CreateNodes(spec);
    } catch (const std::exception& e) {
      engine::log::Error("記事のノードを作れませんでした : {}", e.what());
    }
    // Tested before the counter grows: 0 pauses after the 1st node, 5 after the 6th. Failed nodes
    // count too.
    const bool pause = build.created % kNodesPerFrame == 0;
    ++build.created;
    if (pause) PrimeAhead(build, deadline);
    if (pause || OverBudget(started)) return;
  }
  // While local pictures are still being read, several frames can come through here; the flag
  // keeps the spacer from being added again.
  if (!build.bottomSpacer) {
    CreateSpacer(float(_spacerBottom), build.width - float(_paddingLeft + _paddingRight));
    build.bottomSpacer = true;
  }
  if (LocalPicturesSettled()) Finish();
}

void MarkdownView::PrimeAhead(Build& build, Clock::time_point deadline) {
  // Without a budget the deadline never comes, and the loop could measure the whole article in one
  // frame.
  if (_frameBudgetMs <= 0) return;
  while (build.primed < build.plan->size() && _primer.Measure(deadline)) {
    const NodeSpec& spec = (*build.plan)[build.primed++];
    if (IsText(spec)) _primer.AddNode(spec, 1);
  }
}

void MarkdownView::CreateNodes(const NodeSpec& spec) {
  const float width = _build->width - float(_paddingLeft + _paddingRight);
  switch (spec.kind) {
    case NodeSpec::Kind::Paragraph:
    case NodeSpec::Kind::Heading:
    case NodeSpec::Kind::ListItem:
      CreateTextNode(spec, width);
      break;
    case NodeSpec::Kind::ThematicBreak:
      if (engine::Node* made = CreateNode(_thematicBreakTemplate, width)) _build->builtHeight += NodeHeight(*made);
      break;
    case NodeSpec::Kind::Image:
      CreateImageNode(spec, width);
      break;
  }
  if (spec.spacerAfter > 0) CreateSpacer(spec.spacerAfter, width);
}

engine::Node* MarkdownView::CreateNode(const std::string& templatePath, float width) {
  engine::Node* made = engine::InstantiateTemplate(templatePath, *_column);
  if (!made) return nullptr;  // the template's failure is logged
  made->localScale = {1, 1, 1};
  made->localPosition.z = 0;
  SetNodeWidth(*made, width);
  if (FarBelow()) _build->farNodes.push_back({made, made->lifetime()});
  return made;
}

// This matches the reach of KeepNearScreen at the article's top: in a view 800 high, nodes made
// after more than 2400 of built height are far.
bool MarkdownView::FarBelow() const { return _build->builtHeight > (kNearScreens + 1) * _build->height; }

void MarkdownView::CreateTextNode(const NodeSpec& spec, float width) {
  engine::Node* made = CreateNode(TemplateOf(*this, spec.kind), width);
  auto* text = made ? made->GetComponent<WrapText>() : nullptr;
  if (!text) return;
  text->SetFontStyles(spec.fontSize, _fontColor, _lineSpacing);
  text->UpdateText(spec.text);
  _texts.push_back({text, text->lifetime()});
  _build->builtHeight += text->Height();
}

void MarkdownView::CreateImageNode(const NodeSpec& spec, float width) {
  engine::Node* made = CreateNode(_imageTemplate, width);
  auto* image = made ? made->GetComponent<Image>() : nullptr;
  if (!image) return;
  image->pictures = &_pictures;
  // Only sized during the build: once the article is laid out, the pictures
  // near the view are decoded (KeepNearScreen).
  image->SetResident(false);
  // Only a flag is set, so several pictures sized in one frame need one placing. The handler is in
  // place before SetPath starts the reading that can raise the event.
  image->OnSized = Guard([this] { _placeNeeded = true; });
  image->SetPath(spec.text, spec.linkUrl);
  _images.push_back({image, image->lifetime()});
  _build->builtHeight += image->GetHeight();
}

void MarkdownView::CreateSpacer(float height, float width) {
  engine::Node* made = CreateNode(_spacerTemplate, width);
  if (!made) return;
  SetNodeHeight(*made, height);
  _build->builtHeight += height;
}

bool MarkdownView::LocalPicturesSettled() const {
  // Web pictures do not hold up the article. The lifetime comes first in the test, since a
  // destroyed picture must not be read.
  return std::all_of(_images.begin(), _images.end(), [](const ImageRef& ref) {
    return ref.alive.expired() || !ref.image->IsLocal() || ref.image->IsSettled();
  });
}

void MarkdownView::Finish() {
  // Moving the build out and emptying _build first lets the completion at the end find the view
  // idle and start another Load.
  Build build = std::move(*_build);
  _build.reset();
  _shownPlan = std::move(*build.plan);
  _grid->SetEnabled(true);
  // The column as wide as the view before its nodes are placed in it.
  _grid->cellSize.x = build.width;
  SetNodeWidth(*_column, build.width);
  PlaceNodes();
  // A short article still fills the view: a column of 500 in a view of 800 gives 800.
  // UpdateFontSize multiplies this height by its scale.
  _originalContentY = std::max(_columnHeight, build.height);
  SetContentHeight(_originalContentY);
  _content->localPosition.y = 0;  // the top of the article
  KeepNearScreen();
  _scrollView->StopMovement();
  _scrollView->horizontal = false;
  SetAlpha(1);
  if (build.complete) build.complete();
}

// ---- after the build


// The column's layout: every node, active or not, top to bottom from the
// padding, each as wide as the column's inside. (A layout group of the
// engine would skip the inactive nodes far from the view.)
void MarkdownView::PlaceNodes() {
  const float width = NodeWidth(*_column) - float(_paddingLeft + _paddingRight);
  float top = float(_paddingTop);
  for (const auto& child : _column->children()) {
    if (!IsKept(*child)) continue;
    const float height = NodeHeight(*child);
    // Nodes hang from the column's top left corner and y grows upward, so lower nodes have more
    // negative positions. With a top of 20, a height of 100 and a pivot of 0.5, y is -20 - 50 =
    // -70, and the next node starts at 120.
    child->rect.anchorMin = child->rect.anchorMax = {0, 1};
    child->rect.sizeDelta.x = width;
    child->localPosition.x = float(_paddingLeft) + child->rect.pivot.x * width;
    child->localPosition.y = -top - (1 - child->rect.pivot.y) * height;
    top += height;
  }
  _columnHeight = top + float(_paddingBottom) + kBottomRoom;
  _placeNeeded = false;
  _nearDirty = true;
}

void MarkdownView::SetContentHeight(float height) {
  const float width = _grid->cellSize.x;
  _column->rect.sizeDelta = {width, height};
  _grid->cellSize = {width, height};
  _content->rect.sizeDelta = {width, height};
  _grid->Rebuild();
}

// Late pictures and larger text make the column longer: the content follows,
// so that the article's end stays in reach.
void MarkdownView::GrowToColumn() {
  // The half unit keeps tiny differences from rebuilding the grid. The content only grows here.
  if (_columnHeight > NodeHeight(*_content) + 0.5f) SetContentHeight(_columnHeight);
}

float MarkdownView::NodeTop(const engine::Node& child) const {
  // Reverses the formula of PlaceNodes: a y of -70, a height of 100 and a pivot of 0.5 give -(-70
  // + 50) = 20.
  return -(child.localPosition.y + (1 - child.rect.pivot.y) * NodeHeight(child));
}

MarkdownView::Anchor MarkdownView::TopNodeInView() const {
  // The content's y is the distance scrolled down. At 150, with nodes from 20 to 120 and from 120
  // to 220, the second is the anchor, although its top is already out of sight.
  const float viewTop = _content->localPosition.y;
  for (const auto& child : _column->children()) {
    if (!IsKept(*child)) continue;
    const float top = NodeTop(*child);
    if (top + NodeHeight(*child) > viewTop) return {child.get(), child->lifetime(), top};
  }
  return {};
}

void MarkdownView::Restore(const Anchor& anchor) {
  if (!anchor.node || anchor.alive.expired()) return;
  const float top = NodeTop(*anchor.node);
  // Scrolls as far as the anchor moved: if its top went from 400 to 480, a position of 420 becomes
  // 500. It stops at the article's start.
  _content->localPosition.y = std::max(0.f, _content->localPosition.y + top - anchor.top);
}

void MarkdownView::UpdateFontSize(float scale) {
  if (!_column) return;
  _scale = scale;
  // A new scale replaces an unfinished one: every living text is scaled now or queued again, so
  // none keeps the older scale.
  _rescaleQueue.clear();
  _rescaleNext = 0;
  _rescaleFrame = engine::Engine::the().FrameCount();
  _rescaleAnchor = TopNodeInView();
  const float viewTop = _content->localPosition.y;
  const float viewBottom = viewTop + node().localRect().height;
  for (const TextRef& ref : _texts) {
    if (ref.alive.expired()) continue;
    const float top = NodeTop(ref.text->node());
    if (top < viewBottom && top + ref.text->Height() > viewTop) ref.text->SetFontScale(scale);
    else _rescaleQueue.push_back(ref);
  }
  PlaceNodes();
  Restore(_rescaleAnchor);
  // With the new top stored, the next slice corrects only the movement since this one, not the
  // whole change again.
  if (_rescaleAnchor.node) _rescaleAnchor.top = NodeTop(*_rescaleAnchor.node);
  const float scaled = _originalContentY * scale;
  // Makes room before the queued texts have grown: 2000 at a scale of 1.5 gives 3000, or the
  // column's height if that is larger.
  if (scaled > _originalContentY) SetContentHeight(std::max(scaled, _columnHeight));
  GrowToColumn();
}

// The rest of the texts from the frame after the scale changed on.
void MarkdownView::RescaleSlice(Clock::time_point started) {
  if (_rescaleNext == _rescaleQueue.size() || engine::Engine::the().FrameCount() == _rescaleFrame) return;
  while (_rescaleNext < _rescaleQueue.size()) {
    const TextRef& ref = _rescaleQueue[_rescaleNext++];
    if (!ref.alive.expired()) ref.text->SetFontScale(_scale);
    // Tested after the work, so that each slice advances by at least one entry however small the
    // budget is.
    if (OverBudget(started)) break;
  }
  if (_rescaleNext == _rescaleQueue.size()) {
    _rescaleQueue.clear();
    _rescaleNext = 0;
  }
  // Texts above the view push the anchor down or up as they change, so each slice places the nodes
  // and corrects the scroll position together.
  PlaceNodes();
  Restore(_rescaleAnchor);
  if (_rescaleAnchor.node && !_rescaleAnchor.alive.expired()) _rescaleAnchor.top = NodeTop(*_rescaleAnchor.node);
}

// Half the budget of a frame without other work: first, once, what most
// articles draw (so that the first article waits less for the font), then
// the shown article's nodes in order, each at every scale.
void MarkdownView::PrimeWhileIdle(Clock::time_point started) {
  if (_frameBudgetMs <= 0 || !_rescaleQueue.empty()) return;
  if (!_commonQueued) {
    _primer.AddCommon(float(_fontSize));
    _commonQueued = true;
  }
  const auto deadline = Deadline(started, 0.5f);
  // More is queued only once the earlier characters are measured. Scale 1 is not among
  // kTextScales, because the build measured it already.
  while (_primer.Measure(deadline)) {
    while (_primedNodes < _shownPlan.size() && !IsText(_shownPlan[_primedNodes])) ++_primedNodes;
    if (_primedNodes == _shownPlan.size()) return;
    const NodeSpec& spec = _shownPlan[_primedNodes++];
    for (float scale : kTextScales) _primer.AddNode(spec, scale);
  }
}

// Looked at again after the nodes moved, or the view by a quarter of its height.
void MarkdownView::KeepNearScreen() {
  const float viewTop = _content->localPosition.y;
  const float viewHeight = node().localRect().height;
  // In a view 800 high this waits for 200 units of scrolling, well within the range kept active.
  if (!_nearDirty && std::abs(viewTop - _nearAt) < viewHeight / 4) return;
  _nearDirty = false;
  _nearAt = viewTop;
  const float nearTop = viewTop - kNearScreens * viewHeight;
  // One height more than above, since the view's own height lies in between: a top of 1000 and a
  // height of 800 give a range from -600 to 3400.
  const float nearBottom = viewTop + (kNearScreens + 1) * viewHeight;
  for (const auto& child : _column->children()) {
    const float top = NodeTop(*child);
    const bool near = top < nearBottom && top + NodeHeight(*child) > nearTop;
    if (child->activeSelf() != near) child->SetActive(near);
  }
  // References to destroyed pictures go first, because the loop below uses the pointers without a
  // test.
  std::erase_if(_images, [](const ImageRef& ref) { return ref.alive.expired(); });
  for (const ImageRef& ref : _images) ref.image->SetResident(ref.image->node().activeSelf());
}

void MarkdownView::SetAlpha(float alpha) {
  if (_group) _group->alpha = alpha;
}

ENGINE_REGISTER_COMPONENT(MarkdownView, "Markdown.MarkdownView",
                          .Field("_fontSize", &MarkdownView::_fontSize)
                              .Field("_fontColor", &MarkdownView::_fontColor)
                              .Field("_lineSpacing", &MarkdownView::_lineSpacing)
                              .Field("_paddingLeft", &MarkdownView::_paddingLeft)
                              .Field("_paddingRight", &MarkdownView::_paddingRight)
                              .Field("_paddingTop", &MarkdownView::_paddingTop)
                              .Field("_paddingBottom", &MarkdownView::_paddingBottom)
                              .Field("_spacerBottom", &MarkdownView::_spacerBottom)
                              .Field("_text", &MarkdownView::_text)
                              .Field("_paragraphTemplate", &MarkdownView::_paragraphTemplate)
                              .Field("_headingTemplate", &MarkdownView::_headingTemplate)
                              .Field("_listItemTemplate", &MarkdownView::_listItemTemplate)
                              .Field("_thematicBreakTemplate", &MarkdownView::_thematicBreakTemplate)
                              .Field("_imageTemplate", &MarkdownView::_imageTemplate)
                              .Field("_spacerTemplate", &MarkdownView::_spacerTemplate)
                              .Field("_frameBudgetMs", &MarkdownView::_frameBudgetMs));

}  // namespace Tessera::Markdown
