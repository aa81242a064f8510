#include "markdown/MarkdownView.h"

#include "markdown/Image.h"
#include "markdown/NodeSize.h"
#include "markdown/Parser.h"
#include "markdown/Spacer.h"
#include "markdown/ThematicBreak.h"
#include "markdown/WrapText.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene.h"
#include "platform/engine/tasks.h"
#include "platform/log.h"

#include <algorithm>

namespace Tessera::Markdown {
namespace {

// Pictures keep their pixels within this many view heights above and below the view.
constexpr float kPictureScreens = 2;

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

bool IsLaidOut(const engine::Node& node) { return node.activeSelf() && !node.IsDestroyPending(); }

}  // namespace

void MarkdownView::Awake() {
  if (!FindHierarchy()) return;
  _layout->padding = {float(_paddingLeft), float(_paddingRight), float(_paddingTop), float(_paddingBottom)};
}

bool MarkdownView::FindHierarchy() {
  _group = node().GetComponent<engine::CanvasGroup>();
  engine::Node* scroll = node().Find("ScrollView");
  _scrollView = scroll ? scroll->GetComponent<engine::ScrollView>() : nullptr;
  _content = node().Find("ScrollView/Content");
  _grid = _content ? _content->GetComponent<engine::GridLayoutGroup>() : nullptr;
  _column = node().Find("ScrollView/Content/Wrapper/Content");
  _layout = _column ? _column->GetComponent<engine::VerticalLayoutGroup>() : nullptr;
  engine::Node* pinch = node().Find("PinchScalingManager");
  _pinchScalingManager = pinch ? pinch->GetComponent<PinchScalingManager>() : nullptr;
  if (_scrollView && _content && _grid && _column && _layout && _pinchScalingManager) return true;
  engine::log::Error("MarkdownView \"{}\": the scroll view, its content, the node column or the pinch manager is missing",
                     node().Path());
  _column = nullptr;
  return false;
}

void MarkdownView::Start() {
  if (_column) {
    WarmTemplates();
    if (_builds == 0) Load(_text, "", {});
  }
  BaseBehaviour::Start();
}

// One node of each kind made and removed before the first article, so that
// the first article does not wait for its templates.
void MarkdownView::WarmTemplates() {
  _scrollView->node().SetActive(false);
  for (const std::string* path : {&_paragraphTemplate, &_headingTemplate, &_listItemTemplate, &_thematicBreakTemplate,
                                  &_imageTemplate, &_spacerTemplate})
    if (engine::Node* made = engine::InstantiateTemplate(*path, *_column)) made->DestroyImmediate();
  _scrollView->node().SetActive(true);
}

void MarkdownView::Load(const std::string& text, const std::string& directory, std::function<void()> complete) {
  Clear();
  if (!_column) {
    if (complete) complete();
    return;
  }
  SetAlpha(0);
  _scrollView->horizontal = false;
  node().RefreshLayout();
  const engine::Rect size = node().localRect();
  _build = Build{.id = ++_builds, .directory = directory, .complete = std::move(complete),
                 .width = size.width, .height = size.height};
  _grid->SetEnabled(false);
  _layout->SetEnabled(false);
  const TextStyle style{float(_fontSize), _lineSpacing};
  engine::RunTask<std::vector<NodeSpec>>(
      [text, directory, style] {
        Parser parser;
        return PlanArticle(parser.Parse(text), style, directory);
      },
      Guard([this, id = _build->id](std::optional<std::vector<NodeSpec>> plan) {
        if (!_build || _build->id != id) return;
        _build->plan = plan ? std::move(*plan) : std::vector<NodeSpec>{};
      }));
}

void MarkdownView::Clear() {
  std::function<void()> ended;
  if (_build) ended = std::move(_build->complete);
  _build.reset();
  _pictures.AbortAll();
  _images.clear();
  _rescaleQueue.clear();
  _rescaleAnchor = {};
  if (_column) {
    while (_column->childCount() > 0) _column->child(_column->childCount() - 1)->DestroyImmediate();
    _grid->SetEnabled(true);
    _layout->SetEnabled(true);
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
  RescaleSlice(Clock::now());
  GrowToColumn();
  KeepPicturesNearScreen();
}

void MarkdownView::OnDestroy() {
  _build.reset();
  _pictures.AbortAll();
}

bool MarkdownView::OverBudget(Clock::time_point started) const {
  return _frameBudgetMs > 0 &&
         std::chrono::duration<float, std::milli>(Clock::now() - started).count() >= _frameBudgetMs;
}

// ---- the build

void MarkdownView::ContinueBuild() {
  Build& build = *_build;
  if (!build.plan) return;
  const auto started = Clock::now();
  while (build.next < build.plan->size()) {
    const NodeSpec& spec = (*build.plan)[build.next++];
    try {
      CreateNodes(spec);
    } catch (const std::exception& e) {
      engine::log::Error("記事のノードを作れませんでした : {}", e.what());
    }
    const bool pause = build.created % kNodesPerFrame == 0;
    ++build.created;
    if (pause || OverBudget(started)) return;
  }
  if (!build.bottomSpacer) {
    CreateSpacer(float(_spacerBottom), build.width - float(_paddingLeft + _paddingRight));
    build.bottomSpacer = true;
  }
  if (LocalPicturesSettled()) Finish();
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
  return made;
}

void MarkdownView::CreateTextNode(const NodeSpec& spec, float width) {
  engine::Node* made = CreateNode(TemplateOf(*this, spec.kind), width);
  auto* text = made ? made->GetComponent<WrapText>() : nullptr;
  if (!text) return;
  text->SetFontStyles(spec.fontSize, _fontColor, _lineSpacing);
  text->UpdateText(spec.text);
  _build->builtHeight += text->Height();
}

void MarkdownView::CreateImageNode(const NodeSpec& spec, float width) {
  engine::Node* made = CreateNode(_imageTemplate, width);
  auto* image = made ? made->GetComponent<Image>() : nullptr;
  if (!image) return;
  image->pictures = &_pictures;
  // Pictures far down a long article are only sized now; their pixels come
  // when the reader scrolls near them.
  if (_build->builtHeight > (kPictureScreens + 1) * _build->height) image->SetResident(false);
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
  return std::all_of(_images.begin(), _images.end(), [](const ImageRef& ref) {
    return ref.alive.expired() || !ref.image->IsLocal() || ref.image->IsSettled();
  });
}

void MarkdownView::Finish() {
  Build build = std::move(*_build);
  _build.reset();
  _grid->SetEnabled(true);
  _layout->SetEnabled(true);
  _layout->Rebuild();
  _grid->cellSize.x = build.width;
  _originalContentY = std::max(ColumnHeightNeeded(), build.height);
  SetContentHeight(_originalContentY);
  _content->localPosition.y = 0;  // the top of the article
  _scrollView->StopMovement();
  _scrollView->horizontal = false;
  SetAlpha(1);
  if (build.complete) build.complete();
}

// ---- after the build

float MarkdownView::ColumnHeightNeeded() const {
  float total = float(_paddingTop + _paddingBottom) + kBottomRoom;
  for (const auto& child : _column->children())
    if (IsLaidOut(*child)) total += NodeHeight(*child);
  return total;
}

void MarkdownView::SetContentHeight(float height) {
  const float width = _grid->cellSize.x;
  _column->rect.sizeDelta = {width, height};
  _grid->cellSize = {width, height};
  _content->rect.sizeDelta = {width, height};
  _grid->Rebuild();
  _layout->Rebuild();
}

// Late pictures and larger text make the column longer: the content follows,
// so that the article's end stays in reach.
void MarkdownView::GrowToColumn() {
  const float needed = ColumnHeightNeeded();
  if (needed > NodeHeight(*_content) + 0.5f) SetContentHeight(needed);
}

float MarkdownView::NodeTop(const engine::Node& child) const {
  return -(child.localPosition.y + (1 - child.rect.pivot.y) * NodeHeight(child));
}

MarkdownView::Anchor MarkdownView::TopNodeInView() const {
  const float viewTop = _content->localPosition.y;
  for (const auto& child : _column->children()) {
    if (!IsLaidOut(*child)) continue;
    const float top = NodeTop(*child);
    if (top + NodeHeight(*child) > viewTop) return {child.get(), child->lifetime(), top};
  }
  return {};
}

void MarkdownView::Restore(const Anchor& anchor) {
  if (!anchor.node || anchor.alive.expired()) return;
  const float top = NodeTop(*anchor.node);
  _content->localPosition.y = std::max(0.f, _content->localPosition.y + top - anchor.top);
}

void MarkdownView::UpdateFontSize(float scale) {
  if (!_column) return;
  _scale = scale;
  _rescaleQueue.clear();
  _rescaleAnchor = TopNodeInView();
  const float viewTop = _content->localPosition.y;
  const float viewBottom = viewTop + node().localRect().height;
  for (const auto& child : _column->children()) {
    auto* text = child->GetComponent<WrapText>();
    if (!text) continue;
    const float top = NodeTop(*child);
    if (top < viewBottom && top + text->Height() > viewTop) text->SetFontScale(scale);
    else _rescaleQueue.push_back({text, text->lifetime()});
  }
  _layout->Rebuild();
  Restore(_rescaleAnchor);
  if (_rescaleAnchor.node) _rescaleAnchor.top = NodeTop(*_rescaleAnchor.node);
  const float scaled = _originalContentY * scale;
  if (scaled > _originalContentY) SetContentHeight(std::max(scaled, ColumnHeightNeeded()));
  GrowToColumn();
}

void MarkdownView::RescaleSlice(Clock::time_point started) {
  if (_rescaleQueue.empty()) return;
  std::size_t done = 0;
  while (done < _rescaleQueue.size()) {
    const TextRef& ref = _rescaleQueue[done++];
    if (!ref.alive.expired()) ref.text->SetFontScale(_scale);
    if (OverBudget(started)) break;
  }
  _rescaleQueue.erase(_rescaleQueue.begin(), _rescaleQueue.begin() + static_cast<std::ptrdiff_t>(done));
  _layout->Rebuild();
  Restore(_rescaleAnchor);
  if (_rescaleAnchor.node && !_rescaleAnchor.alive.expired()) _rescaleAnchor.top = NodeTop(*_rescaleAnchor.node);
}

void MarkdownView::KeepPicturesNearScreen() {
  const float viewTop = _content->localPosition.y;
  const float viewHeight = node().localRect().height;
  const float nearTop = viewTop - kPictureScreens * viewHeight;
  const float nearBottom = viewTop + (kPictureScreens + 1) * viewHeight;
  std::erase_if(_images, [](const ImageRef& ref) { return ref.alive.expired(); });
  for (const ImageRef& ref : _images) {
    const float top = NodeTop(ref.image->node());
    ref.image->SetResident(top < nearBottom && top + ref.image->GetHeight() > nearTop);
  }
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
