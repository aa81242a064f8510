// Scene-file names and fields of the drawable UI components.
#include "platform/engine/registry.h"
#include "platform/engine/ui/graphics.h"

namespace engine {
namespace {

// Turns the name in a scene file into an anchor. An unknown name is reported through ctx and
// leaves `out` as it was.
void ReadAnchor(TextAnchor& out, const YAML::Node& value, FieldContext& ctx) {
  auto text = value.as<std::string>();
  if (!TextAnchorFromName(text, out)) ctx.Fail("unknown alignment \"" + text + "\"");
}

}  // namespace

// Compares the name with each table entry in turn. The match is exact, so "middlecenter" gives
// false, and `out` is written only on a match.
bool TextAnchorFromName(const std::string& text, TextAnchor& out) {
  // Built once, on the first call. An anchor added to the enum needs an entry here too, or scene
  // files cannot name it.
  static const std::pair<const char*, TextAnchor> names[] = {
      {"UpperLeft", TextAnchor::UpperLeft},     {"UpperCenter", TextAnchor::UpperCenter},
      {"UpperRight", TextAnchor::UpperRight},   {"MiddleLeft", TextAnchor::MiddleLeft},
      {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
      {"LowerLeft", TextAnchor::LowerLeft},     {"LowerCenter", TextAnchor::LowerCenter},
      {"LowerRight", TextAnchor::LowerRight}};
  for (auto& [name, anchor] : names)
    if (text == name) {
      out = anchor;
      return true;
    }
  return false;
}

// Of the canvas's two members only the order is registered; sortingLayer has no key here.
ENGINE_REGISTER_COMPONENT(Canvas, "Canvas", .Field("sortingOrder", &Canvas::sortingOrder));
ENGINE_REGISTER_COMPONENT(CanvasGroup, "CanvasGroup",
                          .Field("alpha", &CanvasGroup::alpha)
                              .Field("interactable", &CanvasGroup::interactable)
                              .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
                              .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups));
// The "sprite" key fills spritePath, not the sprite pointer: the scene gives a path, and the
// picture is loaded from it on awake.
ENGINE_REGISTER_COMPONENT(Image, "Image",
                          .Field("color", &Image::color)
                              .Field("raycastTarget", &Image::raycastTarget)
                              .Field("sprite", &Image::spritePath)
                              .Field("preserveAspect", &Image::preserveAspect)
                              .Field("cornerRadius", &Image::cornerRadius));
// The texture and uvRect have no keys here, so they keep their defaults until code sets them.
ENGINE_REGISTER_COMPONENT(RawImage, "RawImage",
                          .Field("color", &RawImage::color).Field("raycastTarget", &RawImage::raycastTarget));
// The constructor turns raycastTarget off, so a text catches touches only if the scene or code
// turns it on.
ENGINE_REGISTER_COMPONENT(Text, "Text",
                          .Field("text", &Text::text)
                              .Field("fontSize", &Text::fontSize)
                              .Field("bold", &Text::bold)
                              .Field("italic", &Text::italic)
                              .Field("color", &Text::color)
                              .Field("wordWrap", &Text::wordWrap)
                              .Field("lineSpacing", &Text::lineSpacing)
                              .Field("richText", &Text::richText)
                              .Field("maxLines", &Text::maxLines)
                              .Field("raycastTarget", &Text::raycastTarget)
                              .Custom("alignment", [](Text& t, const YAML::Node& v, FieldContext& ctx) {
                                // The alignment is an enum written by name, so it goes through
                                // ReadAnchor rather than a plain field.
                                ReadAnchor(t.alignment, v, ctx);
                              }));
// The empty last argument registers the component with no fields; `area` stays empty, which clips
// to the whole rectangle.
ENGINE_REGISTER_COMPONENT(RectMask, "RectMask", );
ENGINE_REGISTER_COMPONENT(Button, "Button", .Field("interactable", &Button::interactable));

}  // namespace engine
