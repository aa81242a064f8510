#include "markdown/Parser.h"

#include "core/Util/LogText.h"
#include "platform/log.h"

namespace Tessera {

using engine::commonmark::Node;
using engine::commonmark::NodeType;

namespace {

constexpr std::int32_t kBulletList = 0;
constexpr std::int32_t kOrderedList = 1;
// The line separator of the phones the articles are written for.
constexpr char kLineSeparator = '\n';

// The HTML is freed before the walk, so the walk's element texts do not
// share the heap with it; the line keeps its first 4 KB and the length.
void LogConvertResult(const engine::commonmark::Document& document) {
  engine::log::Info("Convert Result : " + Util::LogText(document.RenderHtml()));
}

// Pops a state stack, never below the initial entry.
void Pop(std::vector<bool>& stack) {
  if (stack.size() > 1) stack.pop_back();
}

}  // namespace

std::string_view Name(Parser::ElementType type) {
  switch (type) {
    case Parser::ElementType::Paragraph: return "Paragraph";
    case Parser::ElementType::Heading: return "Heading";
    case Parser::ElementType::ListItem: return "ListItem";
    case Parser::ElementType::ThematicBreak: return "ThematicBreak";
    case Parser::ElementType::Image: return "Image";
  }
  return "Unknown";
}

const std::vector<Parser::Element>& Parser::Parse(std::string_view text) {
  Reset();
  // Room for one element per 32 bytes of markdown, more than articles have
  // (the demo articles have one per 48). A list grown element by element is
  // reallocated again and again between the allocations of the element texts;
  // on a 1 MiB article that cost several milliseconds. Untouched room costs
  // address space only.
  _elements.reserve(text.size() / 32);
  const auto document = engine::CommonMark::the().Parse(text);
  LogConvertResult(*document);
  Walk(*document);
  return _elements;
}

void Parser::Reset() {
  _correctString.clear();
  _listNesting = 0;
  _listCounter.assign(10, 0);
  _listType.clear();
  _elements.clear();
  RenderTightParagraphs.assign(1, false);
  RenderPlainTextInlines.assign(1, false);
  _firstAnchorHref.Reset();
}

// A node whose handler asks to ignore its children is remembered, and every
// entry up to its closing entry is passed over.
void Parser::Walk(const engine::commonmark::Document& document) {
  const void* skippedBlock = nullptr;  // node ids; null while nothing is skipped
  const void* skippedInline = nullptr;
  document.Walk([&](const engine::commonmark::Entry& entry) {
    bool ignoreChildNodes = false;
    if (entry.node.IsBlock()) {
      if (skippedBlock && skippedBlock != entry.node.id) return;
      ExtractBlock(entry.node, entry.isOpening, entry.isClosing, ignoreChildNodes);
      skippedBlock = ignoreChildNodes && !entry.isClosing ? entry.node.id : nullptr;
    } else {
      if (skippedBlock || (skippedInline && skippedInline != entry.node.id)) return;
      ExtractInline(entry.node, entry.isOpening, entry.isClosing, ignoreChildNodes);
      skippedInline = ignoreChildNodes && !entry.isClosing ? entry.node.id : nullptr;
    }
  });
}

void Parser::ExtractBlock(const Node& block, bool isOpening, bool isClosing, bool& ignoreChildNodes) {
  ignoreChildNodes = false;
  switch (block.type) {
    case NodeType::BlockQuote:
      if (isOpening) RenderTightParagraphs.push_back(false);
      if (isClosing) Pop(RenderTightParagraphs);
      break;
    case NodeType::List:
      if (isOpening) OpenList(block);
      if (isClosing) CloseList();
      break;
    case NodeType::Item:
      if (isOpening && _listNesting > 0) _listCounter[_listNesting - 1] += 1;
      if (isClosing && !_correctString.empty()) EmitListItem();
      break;
    case NodeType::CodeBlock:
      ignoreChildNodes = true;
      break;
    case NodeType::HtmlBlock:
      ignoreChildNodes = true;
      engine::log::Debug("HtmlBlock : {}", block.literal);
      break;
    case NodeType::Paragraph:
      if (isClosing && !RenderTightParagraphs.back()) EmitText(ElementType::Paragraph);
      break;
    case NodeType::Heading:
      if (isClosing) EmitText(ElementType::Heading, block.headingLevel);
      break;
    case NodeType::ThematicBreak:
      ignoreChildNodes = true;
      if (isOpening) Emit(Element{.Type = ElementType::ThematicBreak});
      break;
    default:  // the document, custom blocks
      break;
  }
}

void Parser::ExtractInline(const Node& inline_, bool isOpening, bool isClosing, bool& ignoreChildNodes) {
  ignoreChildNodes = false;
  if (RenderPlainTextInlines.back()) {
    ExtractPlainTextInline(inline_, isOpening, isClosing, ignoreChildNodes);
  } else {
    ExtractNormalInline(inline_, isOpening, isClosing, ignoreChildNodes);
  }
}

// Inside an image's alternative text nothing is gathered. Only nested images
// are counted, so that the closing entry of the outermost one is handled in
// normal mode and yields its element.
void Parser::ExtractPlainTextInline(const Node& inline_, bool isOpening, bool isClosing,
                                    bool& ignoreChildNodes) {
  if (inline_.type != NodeType::Image) return;
  if (isOpening) RenderPlainTextInlines.push_back(true);
  if (isClosing) {
    Pop(RenderPlainTextInlines);
    if (!RenderPlainTextInlines.back()) ExtractNormalInline(inline_, isOpening, isClosing, ignoreChildNodes);
  }
}

void Parser::ExtractNormalInline(const Node& inline_, bool isOpening, bool isClosing,
                                 bool& ignoreChildNodes) {
  engine::log::Write(engine::log::Level::Debug, inline_.literal);
  switch (inline_.type) {
    case NodeType::Text:
      _correctString += inline_.literal;
      ignoreChildNodes = true;
      break;
    case NodeType::SoftBreak:
      ignoreChildNodes = true;
      break;
    case NodeType::LineBreak:
      _correctString += kLineSeparator;
      engine::log::Debug("InlineTag.LineBreak : <br />{}", inline_.literal);
      ignoreChildNodes = true;
      break;
    case NodeType::Code:
      for (std::string_view line : {std::string_view("<code"), std::string_view(">"), inline_.literal,
                                    std::string_view("</code>")}) {
        engine::log::Write(engine::log::Level::Debug, line);
      }
      ignoreChildNodes = true;
      break;
    case NodeType::HtmlInline:
      if (inline_.literal.find("br") != std::string_view::npos) {
        _correctString += kLineSeparator;
        engine::log::Debug("br tag");
      }
      ignoreChildNodes = true;
      break;
    case NodeType::Emphasis:
      if (isOpening) _correctString += "<i>";
      if (isClosing) _correctString += "</i>";
      break;
    case NodeType::Strong:
      if (isOpening) _correctString += "<b>";
      if (isClosing) _correctString += "</b>";
      break;
    case NodeType::Link:
      if (isOpening) AppendLinkOpening(inline_);
      if (isClosing) _correctString += "</a>";
      break;
    case NodeType::Image:
      if (isOpening && !isClosing) RenderPlainTextInlines.push_back(true);
      if (isClosing) AppendImage(inline_);
      break;
    default:  // custom inlines
      break;
  }
}

void Parser::OpenList(const Node& list) {
  // The parent item's text so far becomes its element before the nested list.
  if (_listNesting > 0 && !_correctString.empty()) EmitListItem();
  _listType.push_back(list.orderedList ? kOrderedList : kBulletList);
  RenderTightParagraphs.push_back(list.tightList);
  _listNesting += 1;
  if (static_cast<std::size_t>(_listNesting) > _listCounter.size()) _listCounter.push_back(0);
}

void Parser::CloseList() {
  Pop(RenderTightParagraphs);
  if (_listNesting == 0) return;
  _listCounter[_listNesting - 1] = 0;
  _listNesting -= 1;
  _listType.pop_back();
}

std::int32_t Parser::InnermostListType() const { return _listType.empty() ? kBulletList : _listType.back(); }

void Parser::AppendLinkOpening(const Node& link) {
  _correctString += "<a href=\"";
  _correctString += link.url;
  _correctString += '"';
  if (!link.title.empty()) {
    _correctString += " title=\"";
    _correctString += link.title;
    _correctString += '"';
  }
  _correctString += '>';
}

void Parser::Emit(Element element) {
  _elements.push_back(std::move(element));
  _correctString.clear();  // keeps its capacity for the next element
  _firstAnchorHref.Reset();
}

void Parser::EmitText(ElementType type, std::int32_t level) {
  Emit(Element{.Type = type, .Content = _correctString, .Level = level});
}

void Parser::EmitListItem() {
  const std::int32_t count = _listNesting > 0 ? _listCounter[_listNesting - 1] : 0;
  Emit(Element{.Type = ElementType::ListItem,
               .Content = _correctString,
               .Level = _listNesting,
               .ListType = InnermostListType(),
               .Count = count});
}

// The image comes before the text around it, which is still being gathered.
// It opens the link whose anchor is the first in that text once a "</a>"
// closes a link still open around the image.
void Parser::AppendImage(const Node& image) {
  _elements.push_back(Element{.Type = ElementType::Image,
                              .Content = std::string(image.url),
                              .LinkUrl = _firstAnchorHref.Find(_correctString)});
}

}  // namespace Tessera
