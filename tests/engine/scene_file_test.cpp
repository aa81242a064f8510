/*
 * Runs YAML scene text and template files through the loader and checks the node trees that come
 * out, the error messages for bad input and the reuse of cached templates. Small registered
 * components supply fields and references for the YAML to fill. Tests that need files switch the
 * shared resources root, to the fixtures or to a temporary directory, and must put it back, since
 * later tests read templates through the same root. The cache tests turn trees into text with
 * Describe and compare an instance with a fresh parse of its file.
 */
#include "platform/engine/registry.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/graphics.h"
#include "platform/resources.h"
#include "tests/support/harness.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

using tessera::testing::Harness;

namespace {

class Target : public engine::Component {
 public:
  float speed = 0;
  std::string label;
  std::vector<int> numbers;
  engine::Vec3 offset;
  engine::Color tint;
};

class Pointer : public engine::Component {
 public:
  engine::Node* node = nullptr;
  // Declared as the base class, yet the scene below points it at a node holding a DerivedTarget,
  // so a reference has to accept a subclass of the field's type.
  Target* target = nullptr;
  std::vector<engine::Node*> many;
  bool sawTargetInAwake = false;

 protected:
  // Records what Awake could see: the flag is true when the reference was resolved and the other
  // component's field already filled in. 2.5 has an exact binary form, so == is reliable here.
  void Awake() override { sawTargetInAwake = target && target->speed == 2.5f; }
};

class DerivedTarget : public Target {
 public:
  int extra = 0;
};

ENGINE_REGISTER_COMPONENT(Target, "Test.Target",
                          .Field("speed", &Target::speed)
                              .Field("label", &Target::label)
                              .Field("numbers", &Target::numbers)
                              .Field("offset", &Target::offset)
                              .Field("tint", &Target::tint));
ENGINE_REGISTER_COMPONENT(Pointer, "Test.Pointer",
                          .Field("node", &Pointer::node).Field("target", &Pointer::target).Field("many", &Pointer::many));
// Inherits brings in the fields of Test.Target, so a scene can set speed or label on this type
// next to its own extra.
ENGINE_REGISTER_COMPONENT(DerivedTarget, "Test.DerivedTarget", .Inherits("Test.Target").Field("extra", &DerivedTarget::extra));

class Unregistered : public engine::Component {};

}  // namespace

// The Pointer sits on the root and refers to nodes that come later in the text, so Awake has to
// wait until the whole tree is built and its references are resolved. Here "." is Screen itself
// and "Body/Label" its grandchild.
TEST(SceneFile, FieldsAndReferencesAreSetBeforeTheCreationStep) {
  Harness h;
  auto& root = h.Build(R"(
root:
  name: Screen
  rect: {anchorMin: [0, 0], anchorMax: [1, 1], size: [0, 0]}
  components:
    - type: Test.Pointer
      fields: {node: {ref: "Body/Label"}, target: {ref: "Body"}, many: [{ref: "."}, {ref: "Body"}]}
  children:
    - name: Body
      position: [1, 2, 3]
      components:
        - type: Test.DerivedTarget
          fields: {speed: 2.5, label: "日本語", numbers: [1, 2], offset: [4, 5], tint: "#FF000080", extra: 7}
      children:
        - name: Label
          active: false
)");
  auto* pointer = root.GetComponent<Pointer>();
  ASSERT_NE(pointer, nullptr);
  auto* body = root.Find("Body");
  auto* target = body->GetComponent<DerivedTarget>();
  EXPECT_EQ(pointer->node, root.Find("Body/Label"));
  EXPECT_EQ(pointer->target, target);
  EXPECT_EQ(pointer->many, (std::vector<engine::Node*>{&root, body}));
  EXPECT_TRUE(pointer->sawTargetInAwake);
  EXPECT_EQ(target->label, "日本語");
  EXPECT_EQ(target->numbers, (std::vector<int>{1, 2}));
  EXPECT_EQ(target->offset, (engine::Vec3{4, 5, 0}));
  // The last two hex digits of #FF000080 are the alpha: 0x80 is 128, or about 0.502 of 255.
  EXPECT_NEAR(target->tint.a, 128 / 255.f, 1e-6);
  EXPECT_EQ(target->extra, 7);
  EXPECT_EQ(body->localPosition, (engine::Vec3{1, 2, 3}));
  EXPECT_FALSE(root.Find("Body/Label")->activeSelf());
  EXPECT_EQ(target->TypeName(), "Test.DerivedTarget");
  EXPECT_EQ(body->AddComponent<Unregistered>().TypeName(), "(anonymous namespace)::Unregistered")
      << "a class without a scene name goes by its C++ name";
}

TEST(SceneFile, TemplatesAreInstantiatedWithOverrides) {
  Harness h;
  engine::resources::SetRoot(TESSERA_SOURCE_DIR "/tests/engine/fixtures");
  auto& root = h.Build(R"(
root:
  name: Host
  children:
    - template: Widgets/Tile
      name: First
      position: [10, 0]
    - template: Widgets/Tile
)");
  // Put back as soon as Build has read the templates and before the ASSERT below, which would
  // leave the test early on failure.
  engine::resources::SetRoot(TESSERA_SOURCE_DIR "/resources");
  ASSERT_EQ(root.childCount(), 2u);
  EXPECT_EQ(root.child(0)->name(), "First");
  EXPECT_EQ(root.child(0)->localPosition.x, 10);
  EXPECT_EQ(root.child(1)->name(), "Tile");
  EXPECT_EQ(root.child(1)->Find("Caption")->GetComponent<engine::Text>()->text, "タイル");
}

TEST(SceneFile, LayoutPlacesRectanglesAgainstTheirParents) {
  Harness h;
  h.Build(R"(
root:
  name: Canvas
  rect: {anchorMin: [0, 0], anchorMax: [1, 1], size: [0, 0]}
  children:
    - name: TopBar
      rect: {anchorMin: [0, 1], anchorMax: [1, 1], pivot: [0.5, 1], size: [0, 96]}
    - name: Box
      position: [100, 0]
      rect: {anchor: [0.5, 0.5], size: [200, 50]}
)");
  h.engine().RunLayout();
  // The canvas is 640 by 1136 with y growing upwards. TopBar is anchored along the top edge with
  // its pivot there, so it spans y 1040 to 1136; its size x of 0 is added to the stretched width
  // and leaves 640.
  EXPECT_EQ(h.Find("TopBar")->worldRect(), (engine::Rect{0, 1136 - 96, 640, 96}));
  // The anchor is the canvas centre (320, 568). Position moves the pivot to (420, 568), and half
  // of 200 by 50 back from there gives the corner (320, 543).
  EXPECT_EQ(h.Find("Box")->worldRect(), (engine::Rect{320 + 100 - 100, 568 - 25, 200, 50}));
}

struct BadFile {
  const char* what;
  const char* yaml;
  std::vector<std::string> mentions;
};

class SceneFileErrors : public ::testing::TestWithParam<BadFile> {};

TEST_P(SceneFileErrors, NameTheFileTheNodeAndTheKeyAndKeepNothing) {
  Harness h;
  const auto& bad = GetParam();
  try {
    engine::ParseNodeTree(bad.yaml, "screens/Bad.yml");
    // Reached when parsing did not throw. FAIL returns from the test body, so the empty-scene
    // check below is skipped then.
    FAIL() << "loaded: " << bad.what;
  } catch (const engine::SceneError& e) {
    std::string message = e.what();
    EXPECT_NE(message.find("screens/Bad.yml"), std::string::npos) << message;
    for (auto& m : bad.mentions) EXPECT_NE(message.find(m), std::string::npos) << m << " not in: " << message;
  }
  EXPECT_EQ(h.engine().scene().root().childCount(), 0u);
}

// Quoted names such as "A/B" are node paths from the file's root node, and line numbers count from
// 1: the bad name stands on the fourth line of its text. A key written [k] is a list used as a
// mapping key, which YAML allows but which cannot be read as a name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneFileErrors,
    ::testing::Values(
        BadFile{"malformed YAML", "root: {name: [unclosed", {"malformed YAML"}},
        BadFile{"no root", "other: 1", {"\"root\""}},
        BadFile{"unknown type", "root: {name: A, children: [{name: B, components: [{type: No.Such}]}]}",
                {"\"A/B\"", "No.Such"}},
        BadFile{"unknown field", "root: {name: A, components: [{type: Test.Target, fields: {sped: 1}}]}",
                {"\"A\"", "Test.Target.sped", "unknown field"}},
        BadFile{"wrong type", "root: {name: A, components: [{type: Test.Target, fields: {speed: fast}}]}",
                {"Test.Target.speed", "wrong type"}},
        BadFile{"unresolved reference",
                "root: {name: A, children: [{name: C, components: [{type: Test.Pointer, fields: {node: {ref: Nope}}}]}]}",
                {"\"A/C\"", "Test.Pointer.node", "Nope"}},
        BadFile{"reference to a node without the component",
                "root: {name: A, components: [{type: Test.Pointer, fields: {target: {ref: .}}}]}",
                {"Test.Pointer.target", "no component"}},
        BadFile{"unknown node key", "root: {name: A, colour: red}", {"\"colour\"", "unknown key"}},
        BadFile{"missing template", "root: {name: A, children: [{template: No/Such}]}", {"template", "No/Such"}},
        BadFile{"name of the wrong type", "root:\n  name: A\n  children:\n    - name: [x]\n",
                {"\"A\"", "\"name\"", "wrong type", "line 4"}},
        BadFile{"template of the wrong type", "root: {name: A, children: [{template: {a: 1}}]}",
                {"\"template\"", "wrong type", "line 1"}},
        BadFile{"component type of the wrong type", "root: {name: A, components: [{type: {a: 1}}]}",
                {"\"A\"", "\"type\"", "wrong type"}},
        BadFile{"node key of the wrong type", "root: {name: A, [k]: 1}", {"\"A\"", "wrong type"}},
        BadFile{"rect key of the wrong type", "root: {name: A, rect: {[k]: 1}}", {"\"rect\"", "wrong type"}},
        BadFile{"field name of the wrong type", "root: {name: A, components: [{type: Test.Target, fields: {[k]: 1}}]}",
                {"\"fields\"", "wrong type"}}));

TEST(SceneFile, AWronglyTypedTemplateIsLoggedAndNotInstantiated) {
  Harness h;
  engine::resources::SetRoot(TESSERA_SOURCE_DIR "/tests/engine/fixtures");
  auto& root = h.Build("root: {name: Host}");
  auto* instance = engine::InstantiateTemplate("Widgets/WrongTypes", root);
  engine::resources::SetRoot(TESSERA_SOURCE_DIR "/resources");
  EXPECT_EQ(instance, nullptr);
  EXPECT_EQ(root.childCount(), 0u);
  EXPECT_TRUE(h.log().Contains("template \"Widgets/WrongTypes\" not instantiated")) << h.log().All();
  EXPECT_TRUE(h.log().Contains("WrongTypes.yml: node \"Tile/Caption\": key \"type\": wrong type at line 6"))
      << h.log().All();
}

TEST(SceneFile, LoadSceneNowKeepsTheOldSceneWhenTheNewOneFails) {
  Harness h;
  engine::resources::SetRoot(TESSERA_SOURCE_DIR "/tests/engine/fixtures");
  // Gives the failing load a known scene to fall back on; without it the name check below would
  // prove nothing.
  ASSERT_TRUE(h.LoadScene("TestEmpty"));
  EXPECT_FALSE(h.LoadScene("Broken"));
  engine::resources::SetRoot(TESSERA_SOURCE_DIR "/resources");
  EXPECT_EQ(h.engine().scene().name(), "TestEmpty");
  EXPECT_TRUE(h.log().Contains("scene \"Broken\" not loaded"));
}

namespace {

// A node tree as text: names, activity, transforms, rectangles, components
// (with the fields of texts and images) and children, in order.
std::string Describe(const engine::Node& node, const std::string& indent = "") {
  const auto& r = node.rect;
  std::string out = fmt::format("{}{} active={} pos=({},{},{}) scale=({},{},{}) rot={} rect=({},{} {},{} {},{} {},{})\n",
                                indent, node.name(), node.activeSelf(), node.localPosition.x, node.localPosition.y,
                                node.localPosition.z, node.localScale.x, node.localScale.y, node.localScale.z,
                                node.rotation, r.anchorMin.x, r.anchorMin.y, r.anchorMax.x, r.anchorMax.y, r.pivot.x,
                                r.pivot.y, r.sizeDelta.x, r.sizeDelta.y);
  // The casts below yield null for other component types, so just Text and Image add fields of
  // their own; a difference in another component's fields does not show in the text.
  for (const auto& component : node.components()) {
    out += fmt::format("{}  [{} enabled={}", indent, component->TypeName(), component->enabled());
    if (auto* text = dynamic_cast<const engine::Text*>(component.get()))
      out += fmt::format(" text=\"{}\" size={} bold={}", text->text, text->fontSize, text->bold);
    if (auto* image = dynamic_cast<const engine::Image*>(component.get()))
      out += fmt::format(" colour=({},{},{},{}) radius={}", image->color.r, image->color.g, image->color.b,
                         image->color.a, image->cornerRadius);
    out += "]\n";
  }
  // Children go two spaces deeper, so the indentation carries the tree's shape and equal strings
  // mean equal nesting too.
  for (const auto& child : node.children()) out += Describe(*child, indent + "  ");
  return out;
}

// A resources root of its own for a test that writes template files.
class TemplateFiles {
 public:
  TemplateFiles() {
    // mkdtemp overwrites the six X's in place, so it needs this writable string and not a literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "tessera-templates-XXXXXX").string();
    // gtest's ASSERT macros cannot be used in a constructor, so failure is thrown. The root has
    // not been switched yet, which matters because the destructor does not run for a half-built
    // object.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    std::filesystem::create_directories(root_ / "Widgets");
    engine::resources::SetRoot(root_);
  }
  ~TemplateFiles() {
    // The root goes back first, so it never names a directory that has been deleted.
    engine::resources::SetRoot(TESSERA_SOURCE_DIR "/resources");
    std::filesystem::remove_all(root_);
  }
  void Write(const std::string& resourcePath, const std::string& yaml) const {
    // The temporary stream is closed at the end of the statement, so the whole text is there for
    // the next read; trunc makes a second Write replace the first.
    std::ofstream(engine::resources::TemplatePath(resourcePath), std::ios::binary | std::ios::trunc) << yaml;
  }
  std::string Fresh(const std::string& resourcePath) const {
    return Describe(*engine::LoadNodeTree(engine::resources::TemplatePath(resourcePath)));
  }

 private:
  std::filesystem::path root_;
};

// Nests another template with its name and position overridden, so Widgets/Badge has to exist when
// this one is loaded.
const char* const kCard = R"(
root:
  name: Card
  rect: {anchorMin: [0, 0], anchorMax: [1, 0], pivot: [0.5, 0], size: [0, 120]}
  components: [{type: Image, fields: {color: "#24273D", cornerRadius: 16}}]
  children:
    - name: Title
      position: [0, 20]
      components: [{type: Text, fields: {text: "お知らせ", fontSize: 26, bold: true}}]
    - template: Widgets/Badge
      name: NewBadge
      position: [200, 40]
)";
const char* const kBadge = R"(
root:
  name: Badge
  rect: {size: [48, 24]}
  components: [{type: Image, fields: {color: "#E8457C", cornerRadius: 12}}]
  children:
    - name: Label
      components: [{type: Text, fields: {text: "NEW", fontSize: 14}}]
)";

}  // namespace

// The cached document gives the tree a fresh parse gives, every time; what an
// instance does to its nodes stays with it; the files are read once per run,
// the template they name included.
TEST(TemplateCache, InstancesAreFreshParsesOfTheFileAsFirstRead) {
  Harness h;
  TemplateFiles files;
  files.Write("Widgets/Card", kCard);
  files.Write("Widgets/Badge", kBadge);
  auto& root = h.Build("root: {name: Host}");
  const std::string fresh = files.Fresh("Widgets/Card");
  ASSERT_NE(fresh.find("NewBadge"), std::string::npos) << fresh;

  engine::Node* first = engine::InstantiateTemplate("Widgets/Card", root);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Describe(*first), fresh);
  // Alters the instance in four ways, a name, a component field, a position and a removed node, so
  // that a cache sharing nodes with its instances would give a different second copy.
  first->SetName("Changed");
  first->Find("Title")->GetComponent<engine::Text>()->text = "changed";
  first->Find("NewBadge")->localPosition.x = -1;
  first->Find("NewBadge/Label")->DestroyImmediate();

  // changed on disk after the first use: not seen until the next run
  files.Write("Widgets/Card", std::string(kCard).replace(std::string(kCard).find("お知らせ"), 12, "変更後"));
  // A badge read again from disk would now be called Replaced, which is what the check on the
  // host's child tells apart.
  files.Write("Widgets/Badge", "root: {name: Replaced}\n");
  engine::Node* second = engine::InstantiateTemplate("Widgets/Card", root);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Describe(*second), fresh);
  auto& host = h.Build("root:\n  name: Scene\n  children:\n    - template: Widgets/Badge\n");
  EXPECT_EQ(host.child(0)->name(), "Badge") << "a template named by a scene comes from the cache too";
  // Also confirms that the rewrite reached the disk, without which the equal second instance would
  // show nothing about the cache.
  EXPECT_NE(files.Fresh("Widgets/Card"), fresh) << "LoadNodeTree reads the file each time";
}

// Covers two kinds of failure, a file that cannot be parsed and one that does not exist. Were
// either remembered, the valid badge text written to the same path would still give null.
TEST(TemplateCache, AFileThatFailsIsReadAgainNextTime) {
  Harness h;
  TemplateFiles files;
  auto& root = h.Build("root: {name: Host}");
  files.Write("Widgets/Late", "root: {name: [unclosed");
  EXPECT_EQ(engine::InstantiateTemplate("Widgets/Late", root), nullptr);
  EXPECT_EQ(engine::InstantiateTemplate("Widgets/Missing", root), nullptr);
  EXPECT_TRUE(h.log().Contains("malformed YAML")) << h.log().All();
  files.Write("Widgets/Late", kBadge);
  files.Write("Widgets/Missing", kBadge);
  for (const char* path : {"Widgets/Late", "Widgets/Missing"}) {
    engine::Node* instance = engine::InstantiateTemplate(path, root);
    ASSERT_NE(instance, nullptr) << path;
    EXPECT_EQ(Describe(*instance), files.Fresh(path));
  }
}

// The shipped templates that need nothing but engine components.
TEST(TemplateCache, ShippedTemplatesMatchAFreshParse) {
  Harness h;
  auto& root = h.Build("root: {name: Host}");
  for (const char* colour : {"Blue", "Green", "Red", "Purple", "Gray"}) {
    std::string path = std::string("MessageBox/Buttons/") + colour + "Button";
    SCOPED_TRACE(path);
    // Two rounds for each path, so that an instance made after an earlier use of the template is
    // compared as well.
    for (int i = 0; i < 2; ++i) {
      engine::Node* instance = engine::InstantiateTemplate(path, root);
      ASSERT_NE(instance, nullptr);
      EXPECT_EQ(Describe(*instance), Describe(*engine::LoadNodeTree(engine::resources::TemplatePath(path))));
    }
  }
}
