#pragma once
// The dialogs the playlist views share.

#include <functional>

namespace Tessera::Musics {

// Asks whether to leave Edit mode without saving ("Yes" / "キャンセル");
// `discard` runs on "Yes" only.
void ConfirmLeavingEdit(std::function<void()> discard);
// Says that the playlists could not be stored.
void AlertNotSaved();

}  // namespace Tessera::Musics
