/*
 * Builds the message boxes for leaving Edit mode, for a failed save and for the result of sharing.
 * Each function composes its text, opens the box and keeps no state.
 */
#include "music/Dialogs.h"

#include "core/Localize.h"
#include "core/MessageBox.h"

namespace Tessera::Musics {

void ConfirmLeavingEdit(std::function<void()> discard) {
  MessageBox::Confirm(
      Localize::_("確認"), Localize::_("保存せずに編集を終了しますか？"),
      [discard = std::move(discard)](bool yes) {
        // An empty `discard` is allowed: "Yes" then does nothing more.
        if (yes && discard) discard();
      },
      Localize::_("Yes"), Localize::_("キャンセル"), MessageBox::ButtonColor::Blue, MessageBox::ButtonColor::Gray);
}

void AlertNotSaved() {
  MessageBox::Alert(Localize::_("エラー"), Localize::_("保存できませんでした"), MessageBox::AlertAction{}, Localize::_("OK"));
}

void NoticeShared(const engine::ShareResult& result, bool withPicture) {
  std::string message = Localize::_(result.textCopied ? "テキストとリンクをコピーしました" : "テキストをコピーできませんでした");
  // The saved path decides first. `withPicture` matters when the path is empty: a picture that was
  // given is reported as not saved, and with none given the message says nothing about pictures.
  if (!result.savedPicture.empty())
    message += "\n" + Localize::_("画像を保存しました") + "\n" + result.savedPicture.string();
  else if (withPicture)
    message += "\n" + Localize::_("画像を保存できませんでした");
  MessageBox::Alert(Localize::_("シェア"), message, MessageBox::AlertAction{}, Localize::_("OK"));
}

}  // namespace Tessera::Musics
