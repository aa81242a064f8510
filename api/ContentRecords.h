/*
 * Plain value records that hold the content server's JSON answers once they are parsed. Each
 * record lists its JSON keys beside its members in a Map function, and a list member such as a
 * chapter's episodes is filled with records that have a Map of their own. Nothing here checks or
 * converts a value: times, dates and paths stay the texts the server sent, so callers must
 * interpret them. Numbers start at 0 and texts start empty.
 */
#pragma once
// The section records of the content server (news, columns, events, tickets,
// gallery, novels, policies), the ticket access key and the device
// registration answer. Time stamps are texts "yyyy-MM-dd HH:mm:ss".

#include "api/FileRecords.h"
#include "platform/json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tessera::Data::Request {

struct NewsListItem {
  int id = 0;
  int app_id = 0;
  std::string title;
  std::string body;
  std::string summary;
  // Fixed-width text with the largest unit first, so plain string comparison puts times in order:
  // "2024-05-09 23:00:00" sorts before "2024-05-10 01:00:00". The text names no time zone.
  std::string publish_at;
  std::string created_at;
  std::string updated_at;
  std::vector<NewsFile> files;  // "index.md" and its pictures

  // Defined inside the record, so only argument-dependent lookup finds it, as with the other
  // records here. The quoted keys are the names used in the JSON: a member can be renamed freely,
  // but a changed key no longer matches the server's answer. The record is taken by non-const
  // reference so that reading can fill it.
  template <typename M>
  friend void Map(M& m, NewsListItem& r) {
    m("id", r.id);
    m("app_id", r.app_id);
    m("title", r.title);
    m("body", r.body);
    m("summary", r.summary);
    m("publish_at", r.publish_at);
    m("created_at", r.created_at);
    m("updated_at", r.updated_at);
    m("files", r.files);
  }
};

// Unlike a news item, a column has no body or summary member; apart from the title, its content is
// reachable only through `files`.
struct ColumnListItem {
  int id = 0;
  int app_id = 0;
  std::string title;
  std::string publish_at;
  std::string created_at;
  std::string updated_at;
  std::vector<ColumnFile> files;

  template <typename M>
  friend void Map(M& m, ColumnListItem& r) {
    m("id", r.id);
    m("app_id", r.app_id);
    m("title", r.title);
    m("publish_at", r.publish_at);
    m("created_at", r.created_at);
    m("updated_at", r.updated_at);
    m("files", r.files);
  }
};

// `date` has no time part, so compare it with the first ten characters of a time stamp:
// "2024-05-10" against the start of "2024-05-10 18:00:00". Comparing the whole texts would never
// find them equal.
struct EventsListItem {
  int id = 0;
  int app_id = 0;
  std::string title;
  std::string body;
  std::string date;  // "yyyy-MM-dd"
  std::string publish_at;
  std::string created_at;
  std::string updated_at;

  template <typename M>
  friend void Map(M& m, EventsListItem& r) {
    m("id", r.id);
    m("app_id", r.app_id);
    m("title", r.title);
    m("body", r.body);
    m("date", r.date);
    m("publish_at", r.publish_at);
    m("created_at", r.created_at);
    m("updated_at", r.updated_at);
  }
};

// The start_at to end_at period is separate from publish_at, and all three are kept as sent; their
// order is not checked here.
struct TicketListItem {
  int id = 0;
  int app_id = 0;
  std::string title;
  std::string description;
  std::string start_at;
  std::string end_at;
  std::string publish_at;
  std::string created_at;
  std::string updated_at;

  template <typename M>
  friend void Map(M& m, TicketListItem& r) {
    m("id", r.id);
    m("app_id", r.app_id);
    m("title", r.title);
    m("description", r.description);
    m("start_at", r.start_at);
    m("end_at", r.end_at);
    m("publish_at", r.publish_at);
    m("created_at", r.created_at);
    m("updated_at", r.updated_at);
  }
};

// Images and thumbs are two independent lists; nothing here ensures equal lengths or pairs their
// entries by index.
struct GalleryListItem {
  int id = 0;
  int app_id = 0;
  int width = 0;
  int height = 0;
  std::string desc;
  std::string publish_at;
  std::string created_at;
  std::string updated_at;
  std::vector<GalleryImageFile> images;
  std::vector<GalleryThumbFile> thumbs;

  template <typename M>
  friend void Map(M& m, GalleryListItem& r) {
    m("id", r.id);
    m("app_id", r.app_id);
    m("width", r.width);
    m("height", r.height);
    m("desc", r.desc);
    m("publish_at", r.publish_at);
    m("created_at", r.created_at);
    m("updated_at", r.updated_at);
    m("images", r.images);
    m("thumbs", r.thumbs);
  }
};

struct NovelsEpisode {
  int id = 0;
  int app_id = 0;
  // Match this against NovelsListItem::number, not its id: the episodes of a chapter with id 12
  // and number 3 carry 3 here.
  int chapter_id = 0;  // the chapter's `number`
  int number = 0;
  std::string title;
  std::string author;
  std::string writer;
  std::string body;
  std::vector<NovelsFile> files;  // "content.md" and its pictures
  std::string publish_at;
  std::string created_at;
  std::string updated_at;

  template <typename M>
  friend void Map(M& m, NovelsEpisode& r) {
    m("id", r.id);
    m("app_id", r.app_id);
    m("chapter_id", r.chapter_id);
    m("number", r.number);
    m("title", r.title);
    m("author", r.author);
    m("writer", r.writer);
    m("body", r.body);
    m("files", r.files);
    m("publish_at", r.publish_at);
    m("created_at", r.created_at);
    m("updated_at", r.updated_at);
  }
};

// One chapter.
struct NovelsListItem {
  int id = 0;
  int app_id = 0;
  int number = 0;
  std::string title;
  std::vector<NovelsEpisode> episodes;  // in reading order
  std::string publish_at;
  std::string created_at;
  std::string updated_at;

  template <typename M>
  friend void Map(M& m, NovelsListItem& r) {
    m("id", r.id);
    m("app_id", r.app_id);
    m("number", r.number);
    m("title", r.title);
    m("episodes", r.episodes);
    m("publish_at", r.publish_at);
    m("created_at", r.created_at);
    m("updated_at", r.updated_at);
  }
};

// The two paths are plain texts rather than file records, so they come without a file id or time
// stamps of their own.
struct PoliciesListItem {
  int id = 0;
  int app_id = 0;
  std::string privacy_filepath;  // empty: no file
  std::string service_filepath;

  template <typename M>
  friend void Map(M& m, PoliciesListItem& r) {
    m("id", r.id);
    m("app_id", r.app_id);
    m("privacy_filepath", r.privacy_filepath);
    m("service_filepath", r.service_filepath);
  }
};

// The one-time key of a ticket's application page.
struct AccessKey {
  std::string key;

  template <typename M>
  friend void Map(M& m, AccessKey& r) {
    m("key", r.key);
  }
};

// The answer of a device registration; FernetToken is the access token.
struct RegisterDeviceIdentifier {
  // DeviceIdentifier::Fetch writes this member to the token file; the other members reach only its
  // caller.
  std::string FernetToken;
  std::string MemberId;
  std::string TransferId;
  std::int64_t AppId = 0;
  std::string AppVersion;
  std::string DeviceType;
  std::int64_t Badge = 0;

  template <typename M>
  friend void Map(M& m, RegisterDeviceIdentifier& r) {
    // Here the JSON keys and the member names differ in spelling, so this list is the only link
    // between them.
    m("fernet_token", r.FernetToken);
    m("member_id", r.MemberId);
    m("transfer_id", r.TransferId);
    m("app_id", r.AppId);
    m("app_version", r.AppVersion);
    m("device_type", r.DeviceType);
    m("badge", r.Badge);
  }
};

}  // namespace Tessera::Data::Request
