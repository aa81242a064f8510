#pragma once
// The dialogs the music views share.

#include "platform/share.h"

#include <functional>

namespace Tessera::Musics {

// Asks whether to leave Edit mode without saving ("Yes" / "キャンセル");
// `discard` runs on "Yes" only.
void ConfirmLeavingEdit(std::function<void()> discard);
// Says that the playlists could not be stored.
void AlertNotSaved();
// Says what the share sheet did: the text and link copied, the picture
// saved (and where), or what failed. `withPicture`: a picture was given.
void NoticeShared(const engine::ShareResult& result, bool withPicture);

}  // namespace Tessera::Musics
