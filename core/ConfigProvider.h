#pragma once
// The app's build-time settings: one YAML document, the text resource
// "config", read at every start. Every other part reads settings only here.

#include "platform/yaml.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Tessera {

class ConfigProvider {
 public:
  struct App {
    std::string Name;
    std::string ApiName;
    int Id = 0;

    template <typename M>
    friend void Map(M& m, App& r) {
      m("Name", r.Name);
      m("ApiName", r.ApiName);
      m("Id", r.Id);
    }
  };

  struct Platform {
    std::string PackageName;
    std::string StoreUrl;
    std::string AdsId;

    template <typename M>
    friend void Map(M& m, Platform& r) {
      m("PackageName", r.PackageName);
      m("StoreUrl", r.StoreUrl);
      m("AdsId", r.AdsId);
    }
  };

  // One address per build flavour.
  struct Url {
    std::string release;
    std::string staging;
    std::string debug;

    template <typename M>
    friend void Map(M& m, Url& r) {
      m("release", r.release);
      m("staging", r.staging);
      m("debug", r.debug);
    }
  };

  struct Urls {
    Url api;
    Url monitor;

    template <typename M>
    friend void Map(M& m, Urls& r) {
      m("api", r.api);
      m("monitor", r.monitor);
    }
  };

  struct Env {
    std::string Ky;
    std::string Iv;
    int FramesPerSecond = 0;
    float ScreenSizeWidth = 0;
    float ScreenSizeHeight = 0;
    float ScreenTransitionDuration = 0;
    int RequestTimeout = 0;  // seconds
    std::optional<std::string> DevelopmentDeviceToken;  // absent: null
    int AdsInterval = 0;
    std::string ApiVer;
    Urls urls;
    bool IsStaging = false;
    std::string DeviceIdentifierFileName;
    std::string NewsListFileName;
    std::string EventsListFileName;
    std::string MoviesListFileName;
    std::string NovelsListFileName;
    std::string MusicsListFileName;
    std::string ColumnsListFileName;
    std::string TicketsListFileName;
    std::string GalleryListFileName;
    std::string BaseInfoKey;
    std::string PoliciesListFileName;

    template <typename M>
    friend void Map(M& m, Env& r) {
      m("Ky", r.Ky);
      m("Iv", r.Iv);
      m("FramesPerSecond", r.FramesPerSecond);
      m("ScreenSizeWidth", r.ScreenSizeWidth);
      m("ScreenSizeHeight", r.ScreenSizeHeight);
      m("ScreenTransitionDuration", r.ScreenTransitionDuration);
      m("RequestTimeout", r.RequestTimeout);
      m("DevelopmentDeviceToken", r.DevelopmentDeviceToken);
      m("AdsInterval", r.AdsInterval);
      m("ApiVer", r.ApiVer);
      m("urls", r.urls);
      m("IsStaging", r.IsStaging);
      m("DeviceIdentifierFileName", r.DeviceIdentifierFileName);
      m("NewsListFileName", r.NewsListFileName);
      m("EventsListFileName", r.EventsListFileName);
      m("MoviesListFileName", r.MoviesListFileName);
      m("NovelsListFileName", r.NovelsListFileName);
      m("MusicsListFileName", r.MusicsListFileName);
      m("ColumnsListFileName", r.ColumnsListFileName);
      m("TicketsListFileName", r.TicketsListFileName);
      m("GalleryListFileName", r.GalleryListFileName);
      m("BaseInfoKey", r.BaseInfoKey);
      m("PoliciesListFileName", r.PoliciesListFileName);
    }
  };

  // Pages outside the app that it links to: the artist's video channel and
  // social-network pages, and the app's store pages named in the share text.
  struct Links {
    std::string VideoChannel;
    std::string SocialNetwork;
    std::string IosStore;
    std::string AndroidStore;

    template <typename M>
    friend void Map(M& m, Links& r) {
      m("VideoChannel", r.VideoChannel);
      m("SocialNetwork", r.SocialNetwork);
      m("IosStore", r.IosStore);
      m("AndroidStore", r.AndroidStore);
    }
  };

  struct DeserializedObject {
    App app;
    Platform ios;
    Platform android;
    Env env;
    Links links;

    template <typename M>
    friend void Map(M& m, DeserializedObject& r) {
      m("app", r.app);
      m("ios", r.ios);
      m("android", r.android);
      m("env", r.env);
      m("links", r.links);
    }
  };

  // Reads the text resource "config" and replaces the loaded settings.
  // A missing resource logs an error and keeps what was loaded before;
  // malformed YAML, an undeclared key or a wrongly typed value throws
  // engine::yaml::Error and keeps what was loaded before.
  static void Load();
  // Makes Load read this file instead of the packaged resource (the app's
  // --config flag); an empty path goes back to the resource.
  static void SetSourceFile(std::string path);

  // The settings a document holds, without loading them; throws engine::yaml::Error.
  static DeserializedObject Parse(std::string_view yaml);

  static bool IsLoaded();

  // The loaded records; before a successful Load they throw std::logic_error.
  static const App& app();
  static const Env& env();
  static const Platform& ios();
  static const Platform& android();
  static const Links& links();

  // The content API's base address and the status monitor's address for the
  // running build: release builds use `release`; development builds use
  // `staging` when env.IsStaging is set and `debug` otherwise.
  static std::string ApiUrl();
  static std::string MonitorUrl();

 private:
  static const DeserializedObject& Loaded();
  static std::shared_ptr<const DeserializedObject>& Slot();
};

}  // namespace Tessera
