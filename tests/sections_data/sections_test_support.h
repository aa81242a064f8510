#pragma once
// The section requests and stores against loopback servers: the request
// fixture with the section list file names configured, and a way to run one
// asynchronous operation and collect the single report it must give.

#include "core/ConfigProvider.h"
#include "tests/requests/request_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Tessera::Test {

// What a fetch with payload reported; `payload` is null when it had none.
template <typename Payload>
struct FetchOutcome : Outcome {
  std::shared_ptr<Payload> payload;
};

class SectionsTest : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    AddListFileNames();
    WriteTokenFile(kToken);
    MonitorSays("{}");
  }

  // Adds the section list file names to the configuration written by Configure.
  void AddListFileNames() {
    const auto config = dir_ / "resources" / "config.yml";
    WriteFile(config, ReadFile(config) + R"(  NewsListFileName: news_list.json
  ColumnsListFileName: columns_list.json
  NovelsListFileName: novels_list.json
  EventsListFileName: events_list.json
  GalleryListFileName: gallery_list.json
  PoliciesListFileName: policies_list.json
  TicketsListFileName: tickets_list.json
)");
    ConfigProvider::Load();
    ASSERT_EQ(ConfigProvider::env().TicketsListFileName, "tickets_list.json");
  }

  // Starts `operation` with a completion that records every report, waits for
  // the first, runs a few more frames and expects that there was only one.
  template <typename Report>
  Report RunOnce(const std::function<void(std::function<void(Report)>)>& operation) {
    int reports = 0;
    Report first{};
    operation([&](Report report) {
      if (++reports == 1) first = std::move(report);
    });
    EXPECT_TRUE(Await([&] { return reports > 0; }));
    harness_.RunFrames(10);
    EXPECT_EQ(reports, 1);
    return first;
  }

  // A store's FetchData, run to its single report.
  template <typename Store>
  Outcome FetchStore() {
    return RunOnce<Outcome>([](auto report) {
      Store::FetchData([report](bool result, Request::Base::Reason reason, Request::Base::ErrorInfo info) {
        report(Outcome{result, reason, std::move(info)});
      });
    });
  }

  // A request's Fetch, run to its single report.
  template <typename Request>
  FetchOutcome<typename Request::Items> FetchList() {
    using Items = typename Request::Items;
    return RunOnce<FetchOutcome<Items>>([](auto report) {
      Request().Fetch([report](bool result, auto reason, auto info, std::shared_ptr<Items> items) {
        report(FetchOutcome<Items>{{result, reason, std::move(info)}, std::move(items)});
      });
    });
  }

  void Cache(const std::string& relative, std::string_view content = "x") { WriteFile(cache_ / relative, content); }
};

}  // namespace Tessera::Test
