#include "platform/cmark/cmark_commonmark.h"

#include <cmark.h>

#include <cstdlib>
#include <new>
#include <stdexcept>

namespace engine {
namespace {

using commonmark::Entry;
using commonmark::Node;
using commonmark::NodeType;

std::string_view ViewOf(const char* text) { return text ? std::string_view(text) : std::string_view(); }

NodeType TypeOf(cmark_node_type type) {
  switch (type) {
    case CMARK_NODE_DOCUMENT: return NodeType::Document;
    case CMARK_NODE_BLOCK_QUOTE: return NodeType::BlockQuote;
    case CMARK_NODE_LIST: return NodeType::List;
    case CMARK_NODE_ITEM: return NodeType::Item;
    case CMARK_NODE_CODE_BLOCK: return NodeType::CodeBlock;
    case CMARK_NODE_HTML_BLOCK: return NodeType::HtmlBlock;
    case CMARK_NODE_CUSTOM_BLOCK: return NodeType::CustomBlock;
    case CMARK_NODE_PARAGRAPH: return NodeType::Paragraph;
    case CMARK_NODE_HEADING: return NodeType::Heading;
    case CMARK_NODE_THEMATIC_BREAK: return NodeType::ThematicBreak;
    case CMARK_NODE_TEXT: return NodeType::Text;
    case CMARK_NODE_SOFTBREAK: return NodeType::SoftBreak;
    case CMARK_NODE_LINEBREAK: return NodeType::LineBreak;
    case CMARK_NODE_CODE: return NodeType::Code;
    case CMARK_NODE_HTML_INLINE: return NodeType::HtmlInline;
    case CMARK_NODE_CUSTOM_INLINE: return NodeType::CustomInline;
    case CMARK_NODE_EMPH: return NodeType::Emphasis;
    case CMARK_NODE_STRONG: return NodeType::Strong;
    case CMARK_NODE_LINK: return NodeType::Link;
    case CMARK_NODE_IMAGE: return NodeType::Image;
    case CMARK_NODE_NONE: break;
  }
  throw std::logic_error("cmark: node of unknown type");
}

Node NodeOf(cmark_node* cmarkNode) {
  Node node{.type = TypeOf(cmark_node_get_type(cmarkNode)), .id = cmarkNode};
  switch (node.type) {
    case NodeType::Text:
    case NodeType::Code:
    case NodeType::CodeBlock:
    case NodeType::HtmlInline:
    case NodeType::HtmlBlock:
      node.literal = ViewOf(cmark_node_get_literal(cmarkNode));
      break;
    case NodeType::Link:
    case NodeType::Image:
      node.url = ViewOf(cmark_node_get_url(cmarkNode));
      node.title = ViewOf(cmark_node_get_title(cmarkNode));
      break;
    case NodeType::Heading:
      node.headingLevel = cmark_node_get_heading_level(cmarkNode);
      break;
    case NodeType::List:
      node.orderedList = cmark_node_get_list_type(cmarkNode) == CMARK_ORDERED_LIST;
      node.tightList = cmark_node_get_list_tight(cmarkNode) != 0;
      break;
    default:
      break;
  }
  return node;
}

struct IteratorDeleter {
  void operator()(cmark_iter* iterator) const { cmark_iter_free(iterator); }
};

// The standard's default settings. Validating the input's UTF-8 changes no
// syntax; it replaces invalid byte sequences with U+FFFD (as cmark always does
// with NUL), so every text handed on is valid UTF-8.
constexpr int kParseOptions = CMARK_OPT_DEFAULT | CMARK_OPT_VALIDATE_UTF8;

class CmarkDocument final : public commonmark::Document {
 public:
  explicit CmarkDocument(std::string_view text)
      : _root(cmark_parse_document(text.data(), text.size(), kParseOptions)) {
    if (!_root) throw std::bad_alloc();
  }
  ~CmarkDocument() override { cmark_node_free(_root); }
  CmarkDocument(const CmarkDocument&) = delete;
  CmarkDocument& operator=(const CmarkDocument&) = delete;

  std::string RenderHtml() const override {
    std::unique_ptr<char, decltype(&std::free)> html(cmark_render_html(_root, CMARK_OPT_DEFAULT), &std::free);
    return html ? std::string(html.get()) : std::string();
  }

  // cmark's iterator gives leaves (text, code, breaks, code and HTML blocks,
  // thematic breaks) an enter event only, and every container an enter and an
  // exit event, also a container without children. A node without children
  // is reported once, at its enter event, as both opening and closing.
  void Walk(const std::function<void(const Entry&)>& visit) const override {
    std::unique_ptr<cmark_iter, IteratorDeleter> iterator(cmark_iter_new(_root));
    for (auto event = cmark_iter_next(iterator.get()); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iterator.get())) {
      cmark_node* node = cmark_iter_get_node(iterator.get());
      const bool hasChildren = cmark_node_first_child(node) != nullptr;
      if (event == CMARK_EVENT_ENTER) {
        visit(Entry{NodeOf(node), true, !hasChildren});
      } else if (hasChildren) {
        visit(Entry{NodeOf(node), false, true});
      }
    }
  }

 private:
  cmark_node* _root;
};

}  // namespace

std::unique_ptr<commonmark::Document> CmarkCommonMark::Parse(std::string_view text) const {
  return std::make_unique<CmarkDocument>(text);
}

}  // namespace engine
