// The section requests and stores against the reference server with its demo
// content: every list arrives, the stores find the files the screens need and
// the downloads fill the cache; neither the token nor an access key is logged.

#include "api/Ticket.h"
#include "server/testing/reference_server.h"
#include "store/Columns.h"
#include "store/DeviceIdentifier.h"
#include "store/Events.h"
#include "store/FileManager.h"
#include "store/Gallery.h"
#include "store/News.h"
#include "store/Novels.h"
#include "store/Policies.h"
#include "store/Ticket.h"
#include "tests/sections_data/sections_test_support.h"

#include <gmock/gmock.h>

namespace Tessera::Test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Every test here starts with a fresh registration. SetUp points the configuration at the
// reference server, registers and keeps the token that was written; TearDown searches the whole
// log for it, so each test also checks that the token stays out of the log.
class ReferenceContentTest : public SectionsTest {
 protected:
  void SetUp() override {
    SectionsTest::SetUp();
    Configure({.apiUrl = reference_.ApiUrl(), .apiVer = reference_.ApiVer(), .monitorUrl = reference_.MonitorUrl(),
               .appId = 1, .requestTimeoutSeconds = 5});
    AddListFileNames();
    // With the old file gone, the token read below can only come from the registration that
    // follows.
    fs::remove(TokenFile());
    ASSERT_TRUE(Register());
    token_ = File::Manager::ReadDeviceIdentifierFile();
    // HasSubstr of an empty string matches every log, so TearDown needs a real token to search
    // for. A fatal failure in SetUp skips the test body, but TearDown still runs.
    ASSERT_FALSE(token_.empty());
  }
  void TearDown() override {
    EXPECT_THAT(harness_.log().All(), Not(HasSubstr(token_)));
    // The stores are used through static calls and their lists outlive the fixture, so each is
    // emptied for the next test.
    Store::News::Reset();
    Store::Columns::Reset();
    Store::Novels::Reset();
    Store::Events::Reset();
    Store::Gallery::Reset();
    Store::Policies::Reset();
    Store::Ticket::Reset();
    SectionsTest::TearDown();
  }

  bool Register() {
    return RunOnce<bool>([](auto report) {
      Store::DeviceIdentifier::Instance().FetchData([report](bool result, auto, auto) { report(result); });
    });
  }

  // Downloads `files` and returns once the batch has ended.
  void Download(const std::vector<std::string>& files) {
    bool done = false;
    // The callback carries no result: it says that the batch has ended, not that the files
    // arrived. Callers look into the cache for that.
    File::Manager::DownloadFiles(files, [&] { done = true; });
    // A timeout leaves only this helper; the calling test goes on and fails at its own checks.
    ASSERT_TRUE(Await([&] { return done; }));
  }

  // As a member it exists before SetUp asks for its URLs and is destroyed only after TearDown.
  Testing::ReferenceServer reference_;
  std::string token_;
};

TEST_F(ReferenceContentTest, EveryStoreFetchesItsDemoList) {
  EXPECT_TRUE(FetchStore<Store::News>().result);
  EXPECT_TRUE(FetchStore<Store::Columns>().result);
  EXPECT_TRUE(FetchStore<Store::Novels>().result);
  EXPECT_TRUE(FetchStore<Store::Events>().result);
  EXPECT_TRUE(FetchStore<Store::Gallery>().result);
  EXPECT_TRUE(FetchStore<Store::Policies>().result);
  EXPECT_TRUE(FetchStore<Store::Ticket>().result);

  // The pointer is asserted before it is dereferenced. News, columns and gallery need only be
  // non-empty; the other lists are held to the exact size of the demo content.
  ASSERT_NE(Store::News::GetData(), nullptr);
  EXPECT_FALSE(Store::News::GetData()->empty());
  ASSERT_NE(Store::Columns::GetData(), nullptr);
  EXPECT_FALSE(Store::Columns::GetData()->empty());
  ASSERT_NE(Store::Gallery::GetData(), nullptr);
  EXPECT_FALSE(Store::Gallery::GetData()->empty());
  ASSERT_NE(Store::Events::GetData(), nullptr);
  EXPECT_EQ(Store::Events::GetData()->size(), 2u);
  ASSERT_NE(Store::Ticket::GetData(), nullptr);
  EXPECT_EQ(Store::Ticket::GetData()->size(), 5u);
  ASSERT_NE(Store::Policies::GetData(), nullptr);
  EXPECT_EQ(Store::Policies::GetData()->size(), 1u);
  ASSERT_NE(Store::Novels::GetData(), nullptr);
  ASSERT_EQ(Store::Novels::GetData()->size(), 1u);
  // The novels list holds chapters, with the episodes nested inside: one chapter with two
  // episodes.
  EXPECT_EQ(Store::Novels::GetData()->front().episodes.size(), 2u);
}

TEST_F(ReferenceContentTest, AnArticlesMissingFilesAreDownloadedWhereTheReaderLooks) {
  ASSERT_TRUE(FetchStore<Store::News>().result);
  // This refers into the store's list, so nothing may fetch or reset the store while it is in use.
  const auto& article = Store::News::GetData()->front();
  const std::string id = std::to_string(article.id);
  const auto missing = Store::News::IsExistFiles(id);
  ASSERT_EQ(missing.size(), article.files.size()) << "nothing is cached yet";
  // Only the end of the path is compared; what stands before the section folder is left open.
  EXPECT_THAT(missing, ::testing::Contains(::testing::EndsWith("/news/" + id + "/index.md")));

  Download(missing);
  EXPECT_TRUE(Store::News::IsExistFiles(id).empty());
  EXPECT_TRUE(fs::is_regular_file(cache_ / "news" / id / "index.md"));
}

TEST_F(ReferenceContentTest, ANovelEpisodeIsFoundByChapterNumberAndItsFreshFilesStay) {
  ASSERT_TRUE(FetchStore<Store::Novels>().result);
  const auto& chapter = Store::Novels::GetData()->front();
  ASSERT_FALSE(chapter.episodes.empty());
  const auto& first = chapter.episodes.front();
  // Both keys come from the episode. The chapter's own id is not used, as it may differ from the
  // number that episodes refer to.
  const std::string chapterKey = std::to_string(first.chapter_id);
  const std::string episodeKey = std::to_string(first.number);
  const auto episode = Store::Novels::GetDataById(chapterKey, episodeKey);
  ASSERT_NE(episode, nullptr) << "the server numbers chapters by their episodes' chapter_id";
  EXPECT_EQ(episode->id, first.id);

  const auto missing = Store::Novels::IsExistFiles(chapterKey, episodeKey);
  ASSERT_FALSE(missing.empty());
  Download(missing);
  // This store also lists cached files that were written too long ago, so a fresh download must
  // not be listed again.
  EXPECT_TRUE(Store::Novels::IsExistFiles(chapterKey, episodeKey).empty()) << "written today: kept";
  // An episode's folder joins both keys: chapter 1, episode 2 would be novels/1_2.
  EXPECT_TRUE(fs::is_regular_file(cache_ / "novels" / (chapterKey + "_" + episodeKey) / "content.md"));
}

TEST_F(ReferenceContentTest, PolicyAndGalleryFilesAreDownloaded) {
  ASSERT_TRUE(FetchStore<Store::Policies>().result);
  ASSERT_TRUE(FetchStore<Store::Gallery>().result);
  const std::string picture = std::to_string(Store::Gallery::GetData()->front().id);
  std::vector<std::string> files = Store::Policies::IsExistPrivacyFiles();
  ASSERT_EQ(files.size(), 1u);
  ASSERT_EQ(Store::Policies::IsExistServiceFiles().size(), 1u);
  // One privacy file and one thumbnail make the two files. The service file and the full picture
  // are left out on purpose and must still be missing after the download.
  for (auto& path : Store::Gallery::IsExistThumbFiles(picture)) files.push_back(path);
  ASSERT_EQ(files.size(), 2u);

  Download(files);
  EXPECT_TRUE(Store::Policies::IsExistPrivacyFiles().empty());
  EXPECT_EQ(Store::Policies::IsExistServiceFiles().size(), 1u);
  EXPECT_TRUE(Store::Gallery::IsExistThumbFiles(picture).empty());
  EXPECT_EQ(Store::Gallery::IsExistImageFiles(picture).size(), 1u);
}

TEST_F(ReferenceContentTest, ATicketsAccessKeyOpensItsPageAndIsNeverLogged) {
  ASSERT_TRUE(FetchStore<Store::Ticket>().result);
  const int ticket = Store::Ticket::GetData()->front().id;
  const auto key = RunOnce<std::shared_ptr<std::string>>([ticket](auto report) {
    Request::Ticket().FetchAccessKey(ticket, [report](bool result, auto, auto, auto key) {
      // A failed request becomes a null key, so the check below covers both a failure and an
      // answer without a key.
      report(result ? key : nullptr);
    });
  });
  ASSERT_NE(key, nullptr);
  // A successful answer can still carry an empty key, so this is checked apart from null.
  ASSERT_FALSE(key->empty());
  EXPECT_THAT(harness_.log().All(), Not(HasSubstr(*key)));

  // The server accepts the key once on its ticket page.
  bool answered = false;
  engine::http::Response page;
  engine::http::Client::the().Send({.url = Request::TicketPageUrl(*key)}, [&](const engine::http::Response& r) {
    // The page is stored before the flag is set, as the wait ends on the flag.
    page = r;
    answered = true;
  });
  ASSERT_TRUE(Await([&] { return answered; }));
  EXPECT_EQ(page.status, 200);
}

}  // namespace
}  // namespace Tessera::Test
