#pragma once
// Markdown.MarkdownView: one article in a vertically scrolling column. Load
// parses and plans the article on a worker, then builds its nodes a few per
// frame while the view is invisible; once the last node exists, the local
// pictures have their sizes and the column is laid out, the view shows the
// top of the article at once and reports completion. The text can then be
// scaled.
//
// Below its node the view expects "ScrollView" (a vertical scroll view),
// "ScrollView/Content" (its content, a one-cell grid), the node column
// "ScrollView/Content/Wrapper/Content", which the view lays out itself
// (top to bottom within the padding settings), and "PinchScalingManager".
// Only the nodes within two view heights of the view are active, so that a
// long article costs the frames no more than a short one.

#include "core/BaseBehaviour.h"
#include "markdown/ArticlePlan.h"
#include "markdown/PinchScalingManager.h"
#include "markdown/ArticlePictures.h"
#include "markdown/GlyphPrimer.h"
#include "platform/engine/ui/grid_layout_group.h"
#include "platform/engine/ui/scroll_view.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tessera::Markdown {

class Image;
class WrapText;

class MarkdownView : public BaseBehaviour {
 public:
  // The part's paragraph pause: the build gives up the frame after the 1st,
  // 6th, 11th … node.
  static constexpr int kNodesPerFrame = 5;
  // Extra room below the last node.
  static constexpr float kBottomRoom = 100;
  // The text scales readers step through (besides 1); their characters are
  // measured in the frames after the build, so that scaling stays quick.
  static constexpr float kTextScales[] = {1.25f, 1.5f, 1.75f, 2.0f, 0.75f, 0.5f};

  // Scene fields.
  int _fontSize = 14;
  engine::Color _fontColor{1, 1, 1, 1};
  float _lineSpacing = 1;
  int _paddingLeft = 0;
  int _paddingRight = 0;
  int _paddingTop = 0;
  int _paddingBottom = 0;
  int _spacerBottom = 0;
  std::string _text;  // shown when the view starts
  std::string _paragraphTemplate = "Markdown/Paragraph";
  std::string _headingTemplate = "Markdown/Heading";
  std::string _listItemTemplate = "Markdown/ListItem";
  std::string _thematicBreakTemplate = "Markdown/ThematicBreak";
  std::string _imageTemplate = "Markdown/Image";
  std::string _spacerTemplate = "Markdown/Spacer";
  // The build and the text scaling also give up the frame once their work
  // in it took this long; 0: only the paragraph pause.
  float _frameBudgetMs = 0;

  // The content height the last build computed.
  float _originalContentY = 0;

  // Builds `text` (markdown) of the article whose folder in the cache is
  // `directory` ("news/12/"); `complete` runs once, when the article is shown,
  // or when a later Load or Clear ends the build.
  void Load(const std::string& text, const std::string& directory, std::function<void()> complete);
  // Ends a running build (and the web pictures) and removes every node at once.
  void Clear();
  // Stops the scroll view's inertial movement.
  void StomMovement();
  // Scales every text by `scale`: the texts in view at once, the others over
  // the next frames, the top node in view staying where it is.
  void UpdateFontSize(float scale);

  bool IsBuilding() const { return _build.has_value(); }
  engine::ScrollView* scrollView() const { return _scrollView; }
  engine::Node* column() const { return _column; }
  engine::Node* content() const { return _content; }
  const ArticlePictures& pictures() const { return _pictures; }

 protected:
  // Finds the hierarchy.
  void Awake() override;
  // Shows `_text` unless an article came first. (The engine reads each node
  // template once per run, so there is nothing to warm up.)
  void Start() override;
  void Update(float deltaSeconds) override;
  void OnDestroy() override;

 private:
  struct Build {
    std::uint64_t id = 0;
    std::function<void()> complete;
    std::optional<std::vector<NodeSpec>> plan;  // once the worker has planned it
    std::size_t next = 0;
    std::size_t primed = 0;  // nodes whose characters are queued for measuring
    int created = 0;  // the pause counter
    float width = 0;
    float height = 0;
    float builtHeight = 0;  // of the nodes made so far, for the pictures near the top
    bool bottomSpacer = false;
    // Made far below the top this frame; made inactive once started (an
    // inactive component would wait to start in every frame).
    std::vector<std::pair<engine::Node*, engine::Lifetime>> farNodes;
  };
  using Clock = std::chrono::steady_clock;

  bool FindHierarchy();
  // Creates nodes until the frame's share is done; finishes the build at the end.
  void ContinueBuild();
  // Measures the characters of the nodes after the next ones with what is
  // left of the frame's budget.
  void PrimeAhead(Build& build, Clock::time_point deadline);
  void CreateNodes(const NodeSpec& spec);
  engine::Node* CreateNode(const std::string& templatePath, float width);
  void CreateTextNode(const NodeSpec& spec, float width);
  void CreateImageNode(const NodeSpec& spec, float width);
  void CreateSpacer(float height, float width);
  // The node being made lies more than three view heights below the top.
  bool FarBelow() const;
  bool LocalPicturesSettled() const;
  void Finish();
  // Ends the build, if one runs, and reports its completion.
  void EndBuild();

  // After the build: the font-size slices, the characters of the other
  // scales, the column's growth and which pictures keep their pixels.
  void RescaleSlice(Clock::time_point started);
  void PrimeWhileIdle(Clock::time_point started);
  void GrowToColumn();
  // Only the nodes near the view are active; only their pictures keep pixels.
  void KeepNearScreen();

  void PlaceNodes();
  void SetContentHeight(float height);
  bool OverBudget(Clock::time_point started) const;
  // When the frame's work should stop; never without a budget.
  Clock::time_point Deadline(Clock::time_point started, float share = 1) const;
  // The first node whose bottom lies below the top of the view, and its top.
  struct Anchor {
    engine::Node* node = nullptr;
    engine::Lifetime alive;
    float top = 0;
  };
  Anchor TopNodeInView() const;
  float NodeTop(const engine::Node& node) const;
  void Restore(const Anchor& anchor);
  void SetAlpha(float alpha);

  engine::ScrollView* _scrollView = nullptr;
  engine::Node* _content = nullptr;
  engine::Node* _column = nullptr;
  engine::GridLayoutGroup* _grid = nullptr;
  PinchScalingManager* _pinchScalingManager = nullptr;
  engine::CanvasGroup* _group = nullptr;

  std::optional<Build> _build;
  std::uint64_t _builds = 0;
  ArticlePictures _pictures;
  struct ImageRef {
    Image* image;
    engine::Lifetime alive;
  };
  std::vector<ImageRef> _images;
  // The column's height as last placed, with its padding and bottom room;
  // whether a picture's size moved nodes since; whether the nodes near the
  // view need to be looked at again, and where the view was when they were.
  float _columnHeight = 0;
  bool _placeNeeded = false;
  bool _nearDirty = true;
  float _nearAt = 0;
  struct TextRef {
    WrapText* text;
    engine::Lifetime alive;
  };
  std::vector<TextRef> _texts;  // every text node, in order
  // The texts still to scale, from _rescaleNext on, after the frame in which
  // the scale changed.
  std::vector<TextRef> _rescaleQueue;
  std::size_t _rescaleNext = 0;
  std::uint64_t _rescaleFrame = 0;
  GlyphPrimer _primer;
  // The shown article's nodes, and how far the other scales are measured.
  std::vector<NodeSpec> _shownPlan;
  std::size_t _primedNodes = 0;
  bool _commonQueued = false;
  float _scale = 1;
  Anchor _rescaleAnchor;
};

}  // namespace Tessera::Markdown
