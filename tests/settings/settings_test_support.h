#pragma once
// The settings screen's tests: the init chain's fixture (a test device, the
// shipped resources, a configuration pointing at the test's server) with the
// real font, the dialog's buttons by index, keys, and what the reference
// server stored, read from its SQLite store.

#include "core/MessageBox.h"
#include "platform/engine/input.h"
#include "platform/engine/ui/graphics.h"
#include "platform/engine/ui/input_field.h"
#include "platform/sdl/sdl_fonts.h"
#include "server/testing/reference_server.h"
#include "tests/app/app_test_support.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tessera::Test {

// One row of the server's inquiries, with the push token of the device that sent it.
struct StoredInquiry {
  std::int64_t appId = 0;
  std::string from, name, subject, message;
  std::string deviceToken;
};

// The server's store, opened read-only beside the running server.
inline SQLite::Database OpenStore(const Testing::ReferenceServer& server) {
  return SQLite::Database((server.DataDirectory() / "tessera.sqlite3").string(), SQLite::OPEN_READONLY);
}

inline std::vector<StoredInquiry> StoredInquiries(const Testing::ReferenceServer& server) {
  SQLite::Database store = OpenStore(server);
  SQLite::Statement query(store,
                          "SELECT i.app_id, i.sender, i.name, i.subject, i.message, d.device_token "
                          "FROM inquiries i JOIN devices d ON d.id = i.device_id ORDER BY i.id");
  std::vector<StoredInquiry> rows;
  while (query.executeStep())
    rows.push_back({query.getColumn(0).getInt64(), query.getColumn(1).getString(), query.getColumn(2).getString(),
                    query.getColumn(3).getString(), query.getColumn(4).getString(), query.getColumn(5).getString()});
  return rows;
}

inline int DeviceCount(const Testing::ReferenceServer& server) {
  SQLite::Database store = OpenStore(server);
  return store.execAndGet("SELECT COUNT(*) FROM devices").getInt();
}

class SettingsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    engine::sdl::InstallFontMetrics();
  }
  void TearDown() override {
    engine::FontMetrics::uninstall();
    AppTest::TearDown();
  }

  // Waits until a dialog with `buttons` buttons stands open and takes presses.
  bool AwaitDialogWith(size_t buttons) {
    return Await([buttons] { return Buttons().size() == buttons; });
  }
  // Presses the dialog's button `index` (0: the first) through the input system.
  void PressButtonAt(size_t index) {
    engine::Vec2 centre = Buttons().at(index)->worldRect().center();
    engine::input::PointerDown(centre);
    engine::input::PointerUp(centre);
    harness_.RunFrames(1);
  }

  engine::Text& TextAt(const std::string& path) const {
    engine::Node* node = harness_.Find(path);
    EXPECT_NE(node, nullptr) << path;
    return *node->GetComponent<engine::Text>();
  }
  engine::InputField& FieldAt(const std::string& path) const {
    return *harness_.Find(path)->GetComponent<engine::InputField>();
  }
  // Taps the field and types `text` into it, as an IME commits it.
  void Type(const std::string& path, const std::string& text) {
    ASSERT_TRUE(harness_.Tap(path)) << path;
    engine::input::TextInput(text);
    harness_.RunFrames(1);
  }
  // A key pressed, in a frame of its own.
  void Press(engine::KeyEvent key) {
    engine::input::KeyDown(key);
    harness_.RunFrames(1);
  }
};

}  // namespace Tessera::Test
