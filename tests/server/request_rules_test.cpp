// The rules the server applies to a request before a route answers it: byte
// ranges, form bodies, the registration rate limit and the client address
// behind a proxy.

#include "server/byte_range.h"
#include "server/form.h"
#include "server/rate_limit.h"

#include <gtest/gtest.h>

namespace {

using namespace Tessera::Server;
using namespace std::chrono_literals;

TEST(ByteRanges, OneWellFormedBytesRangeIsAPartAndEverythingElseTheWholeFile) {
  constexpr std::uint64_t kSize = 100;
  struct Case {
    const char* header;
    RequestedBytes::Kind kind;
    std::uint64_t first = 0, last = 0;
  };
  for (const Case& c : {Case{"bytes=0-9", RequestedBytes::Part, 0, 9},
                        Case{"bytes=90-", RequestedBytes::Part, 90, 99},
                        Case{"bytes=95-1000", RequestedBytes::Part, 95, 99},
                        Case{"bytes=-10", RequestedBytes::Part, 90, 99},
                        Case{"bytes=-1000", RequestedBytes::Part, 0, 99},
                        Case{"Bytes=99-99", RequestedBytes::Part, 99, 99},
                        Case{"bytes=100-", RequestedBytes::Unsatisfiable},
                        Case{"bytes=-0", RequestedBytes::Unsatisfiable},
                        // Ignored: whole file.
                        Case{"", RequestedBytes::Whole},
                        Case{"bytes=5-1", RequestedBytes::Whole},
                        Case{"items=0-1", RequestedBytes::Whole},
                        Case{"bytes=0-1,5-6", RequestedBytes::Whole},
                        Case{"bytes=", RequestedBytes::Whole},
                        Case{"bytes=-", RequestedBytes::Whole},
                        Case{"bytes=a-b", RequestedBytes::Whole},
                        Case{"bytes=+1-2", RequestedBytes::Whole},
                        Case{"bytes= 0-1", RequestedBytes::Whole},
                        Case{"bytes=0-1 ", RequestedBytes::Whole},
                        Case{"bytes=99999999999999999999-", RequestedBytes::Whole},
                        Case{"bytes0-1", RequestedBytes::Whole}}) {
    SCOPED_TRACE(c.header);
    RequestedBytes range = ParseRange(c.header, kSize);
    EXPECT_EQ(range.kind, c.kind);
    if (c.kind == RequestedBytes::Part) {
      EXPECT_EQ(range.first, c.first);
      EXPECT_EQ(range.last, c.last);
    }
  }
  // Nothing of an empty file can be asked for.
  EXPECT_EQ(ParseRange("bytes=0-", 0).kind, RequestedBytes::Unsatisfiable);
  EXPECT_EQ(ParseRange("bytes=-5", 0).kind, RequestedBytes::Unsatisfiable);
}

TEST(FormBodies, MultipartPartsAreReadByTheirNames) {
  const std::string body =
      "preamble\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"app_id\"\r\n\r\n1\r\n"
      "--XyZ\r\ncontent-disposition: form-data; name=\"str\"\r\nContent-Type: text/plain\r\n\r\n"
      "line one\r\n--XyZnot a delimiter\r\nline three\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"str\"\r\n\r\nsecond value\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n\r\n\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=plain\r\n\r\nunquoted\r\n"
      "--XyZ\r\nX-Other: no name\r\n\r\nignored\r\n"
      "--XyZ--\r\n";
  auto fields = ParseForm("multipart/form-data; boundary=XyZ", body);
  ASSERT_TRUE(fields);
  EXPECT_EQ(*fields, (FormFields{{"app_id", "1"},
                                 {"str", "line one\r\n--XyZnot a delimiter\r\nline three"},
                                 {"file", ""},
                                 {"plain", "unquoted"}}));
  EXPECT_EQ(ParseForm("multipart/form-data; charset=utf-8; boundary=\"XyZ\"", body), fields);
}

TEST(FormBodies, BodiesThatAreNoFormOfTheirTypeAreRefused) {
  struct Case {
    const char* what;
    std::string contentType;
    std::string body;
  };
  for (const Case& c : {Case{"no boundary", "multipart/form-data", "--a\r\n\r\nx\r\n--a--"},
                        Case{"no delimiter at all", "multipart/form-data; boundary=a", "just text"},
                        Case{"a part never closed", "multipart/form-data; boundary=a",
                             "--a\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\nvalue"},
                        Case{"a part without a head end", "multipart/form-data; boundary=a", "--a\r\nX: y\r\n--a--"},
                        Case{"junk after a delimiter", "multipart/form-data; boundary=a", "--a junk\r\n\r\nx\r\n--a--"},
                        Case{"a broken %-escape", "application/x-www-form-urlencoded", "a=%zz"},
                        Case{"a cut %-escape", "application/x-www-form-urlencoded", "a=%4"}}) {
    EXPECT_FALSE(ParseForm(c.contentType, c.body)) << c.what;
  }
  auto urlencoded = ParseForm("application/x-www-form-urlencoded; charset=utf-8", "a=1+2&b=%E3%81%82&a=3");
  ASSERT_TRUE(urlencoded);
  EXPECT_EQ(*urlencoded, (FormFields{{"a", "1 2"}, {"b", "あ"}}));
  EXPECT_EQ(ParseForm("application/json", "{\"a\":1}"), FormFields{}) << "another type holds no fields";
}

TEST(RegistrationRate, EachAddressHasABucketThatRefillsAtTheRate) {
  RateLimiter limiter(2, 3);  // 2 a second, 3 at once
  auto start = RateLimiter::Clock::time_point{} + 1000s;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(limiter.Take("10.0.0.1", start)) << i;
  auto refused = limiter.Take("10.0.0.1", start);
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, 1s) << "half a second rounds up to a whole one";
  EXPECT_FALSE(limiter.Take("10.0.0.2", start)) << "another address has a bucket of its own";
  EXPECT_TRUE(limiter.Take("10.0.0.1", start + 400ms)) << "0.8 tokens are not one";
  EXPECT_FALSE(limiter.Take("10.0.0.1", start + 500ms));
  EXPECT_TRUE(limiter.Take("10.0.0.1", start + 500ms));
  // A long quiet time fills the bucket to its size, not beyond.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(limiter.Take("10.0.0.1", start + 3600s)) << i;
  EXPECT_TRUE(limiter.Take("10.0.0.1", start + 3600s));

  RateLimiter slow(0.1, 1);
  EXPECT_FALSE(slow.Take("a", start));
  EXPECT_EQ(slow.Take("a", start), 10s);
  RateLimiter unlimited(0, 0);
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(unlimited.Take("a", start));
}

TEST(ClientAddresses, ForwardedForIsBelievedOnlyFromTrustedProxies) {
  const std::vector<std::string> proxies = {"127.0.0.1", "10.1.1.1"};
  struct Case {
    const char* peer;
    const char* forwardedFor;
    const char* client;
  };
  for (const Case& c : {Case{"203.0.113.5", "198.51.100.7", "203.0.113.5"},  // not a proxy: its own address
                        Case{"127.0.0.1", "", "127.0.0.1"},
                        Case{"127.0.0.1", "198.51.100.7", "198.51.100.7"},
                        Case{"127.0.0.1", "6.6.6.6, 198.51.100.7", "198.51.100.7"},  // the client's own word is left
                        Case{"127.0.0.1", "198.51.100.7, 10.1.1.1", "198.51.100.7"},  // through two proxies
                        Case{"127.0.0.1", " 198.51.100.7 ", "198.51.100.7"},
                        Case{"127.0.0.1", "10.1.1.1", "10.1.1.1"},
                        Case{"127.0.0.1", "198.51.100.7,", "127.0.0.1"}}) {
    EXPECT_EQ(ClientAddress(c.peer, c.forwardedFor, proxies), c.client) << c.peer << " / " << c.forwardedFor;
  }
  EXPECT_EQ(ClientAddress("127.0.0.1", "198.51.100.7", {}), "127.0.0.1") << "no proxy is trusted by default";
}

}  // namespace
