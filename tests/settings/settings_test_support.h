#pragma once
// The settings screen's tests: the init chain's fixture (a test device, the
// shipped resources, a configuration pointing at the test's server) with the
// real font, the dialog's buttons by index, keys, and what the reference
// server stored: its inquiries as its own command prints them, its devices
// from its SQLite store.

#include "core/MessageBox.h"
#include "platform/engine/input.h"
#include "platform/engine/ui/graphics.h"
#include "platform/engine/ui/input_field.h"
#include "platform/sdl/sdl_fonts.h"
#include "server/testing/reference_server.h"
#include "tests/app/app_test_support.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace Tessera::Test {

// One inquiry as the server stored it.
struct StoredInquiry {
  std::int64_t appId = 0;
  std::string from, name, subject, message;
  std::int64_t deviceId = 0;
};

// The server's inquiries, as `tessera-server inquiries` prints them: one JSON
// object a line.
inline std::vector<StoredInquiry> StoredInquiries(const Testing::ReferenceServer& server) {
  std::vector<std::string> arguments = {"inquiries"};
  for (const std::string& argument : server.StoreArguments()) arguments.push_back(argument);
  std::string output;
  EXPECT_EQ(Testing::RunServerCommand(arguments, &output), 0);
  std::vector<StoredInquiry> rows;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    auto row = nlohmann::json::parse(line);
    rows.push_back({row.at("app_id").get<std::int64_t>(), row.at("from").get<std::string>(),
                    row.at("name").get<std::string>(), row.at("title").get<std::string>(),
                    row.at("str").get<std::string>(), row.at("device_id").get<std::int64_t>()});
  }
  return rows;
}

// The server's SQLite store, opened read-only beside the running server, for
// what no command prints: the devices.
inline SQLite::Database OpenStore(const Testing::ReferenceServer& server) {
  return SQLite::Database(server.DatabaseAddress(), SQLite::OPEN_READONLY);
}

inline int DeviceCount(const Testing::ReferenceServer& server) {
  SQLite::Database store = OpenStore(server);
  return store.execAndGet("SELECT COUNT(*) FROM devices").getInt();
}

// The push token the device `deviceId` registered with.
inline std::string PushTokenOf(const Testing::ReferenceServer& server, std::int64_t deviceId) {
  SQLite::Database store = OpenStore(server);
  SQLite::Statement query(store, "SELECT device_token FROM devices WHERE id = ?");
  query.bind(1, deviceId);
  return query.executeStep() ? query.getColumn(0).getString() : "";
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
