#include "store/DeviceIdentifier.h"

#include "platform/log.h"
#include "platform/online.h"
#include "store/FileManager.h"

#include <filesystem>

namespace Tessera::Store {

using FaildReason = Request::Base::FaildReason;

DeviceIdentifier& DeviceIdentifier::Instance() {
  static DeviceIdentifier instance;
  return instance;
}

bool DeviceIdentifier::HasData() const {
  std::error_code ignored;
  return std::filesystem::exists(File::Manager::DeviceIdentifierFilePath(), ignored);
}

// online, success                        -> (true, absent, null)
// online, failure, token file exists     -> (true, reason as reported, info as reported)
// online, failure, no token file         -> (false, reason as reported, info as reported)
// offline, token file exists             -> (true, Error, null)
// offline, no token file                 -> (false, NeedOnline, null)
void DeviceIdentifier::FetchData(Request::Base::Done done) {
  engine::log::Info("_fetchData開始");
  if (!engine::OnlineMonitor::the().IsOnline()) {
    engine::log::Info("オフライン処理");
    if (HasData()) {
      engine::log::Info("予期せぬエラー");
      if (done) done(true, FaildReason::Error, nullptr);
    } else {
      engine::log::Info("データが存在しない");
      if (done) done(false, FaildReason::NeedOnline, nullptr);
    }
    return;
  }
  engine::log::Info("オンライン処理");
  engine::log::Info("_reuqest.Fetchコール");
  _reuqest.Fetch([this, done = std::move(done)](bool result, Request::Base::Reason reason,
                                                Request::Base::ErrorInfo info,
                                                std::shared_ptr<Request::DeviceIdentifier::Record> record) {
    _record = std::move(record);
    if (!result && HasData()) {
      engine::log::Info("データ取得に失敗したが、ローカルデータがある場合");
      result = true;
    } else {
      engine::log::Info("データ取得処理終了");
    }
    if (done) done(result, reason, std::move(info));
  });
}

}  // namespace Tessera::Store
