/*
 * Drives the full player view: song details, times, icons, lyrics, transport buttons, slider and
 * sharing. Update redraws from the sound manager unless IsAllowUpdate is false, which ChangeSong
 * uses to keep the chosen song on display until the player has reached it. Lyrics pass through a
 * download and a file-reading task, and _lyricsRequest discards results that belong to an earlier
 * load. Sharing stops playback, waits for that to take effect, captures the screen and opens the
 * share sheet, with _sharing blocking a second start meanwhile.
 */
#include "music/PlayerView.h"

#include "core/ConfigProvider.h"
#include "core/Localize.h"
#include "core/Util/Image.h"
#include "core/Util/Time.h"
#include "music/CoverImage.h"
#include "music/Dialogs.h"
#include "music/Manager.h"
#include "music/PlaylistManager.h"
#include "music/Rows.h"
#include "platform/capture.h"
#include "platform/device.h"
#include "platform/engine/registry.h"
#include "platform/engine/tasks.h"
#include "platform/engine/ui/text_layout.h"
#include "platform/log.h"
#include "platform/share.h"
#include "shell/Fade.h"
#include "store/FileManager.h"
#include "store/Musics.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace Tessera::Musics::PlayerView {
namespace {

using Data::Request::MusicItem;

constexpr float kRestartSeconds = 3;
constexpr double kFirstStopCheckMs = 500;
constexpr double kStopCheckMs = 100;
constexpr const char* kNoLyrics = "歌詞はありません";
constexpr const char* kShareFileName = "share4social.png";

// True when `text` is well-formed UTF-8.
bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The top bits of the lead byte give the length of the sequence: 0xE3 begins with 1110 and so
    // announces three bytes. A stray continuation byte matches no pattern and gives 0.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    // Refuses a sequence that runs past the end, and the leads 0xC0 and 0xC1, which could only
    // encode ASCII in an overlong form.
    if (length == 0 || i + length > text.size() || (length == 2 && lead < 0xC2)) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// What a lyric file gives: its text, or nothing for a file that is missing,
// no regular file or not UTF-8. A file over the limit is cut at a character.
struct LyricsFile {
  std::optional<std::string> text;
  bool cut = false;
};

LyricsFile ReadLyricsFile(const std::filesystem::path& path, size_t limit) {
  LyricsFile result;
  std::error_code error;
  // The error_code overload answers false on a failure instead of throwing.
  if (!std::filesystem::is_regular_file(path, error)) return result;
  std::ifstream in(path, std::ios::binary);
  if (!in) return result;
  // One byte more than the limit is requested, so that a file of exactly `limit` bytes can be told
  // from a longer one.
  std::string text(limit + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A shorter file ends the read early, and gcount tells how much arrived.
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > limit) {
    // A cut at a byte count can split a character. Trailing continuation bytes go first and then
    // their lead byte, which also drops a last character that happened to be whole: with a limit
    // of 4, the bytes 61 E3 81 82 62 are cut to 61 E3 81 82 and end as 61.
    text.resize(limit);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    result.cut = true;
  }
  if (IsUtf8(text)) result.text = std::move(text);
  return result;
}

}  // namespace

void AbstractButton::Awake() { Shell::OnTap(*this, [this] { OnClickHandler(); }); }

void Controller::Awake() {
  // The view's other controls carry engine buttons only.
  OnButtonAt(*this, "Close", [this] { OnHidePlayerHandler(); });
  OnButtonAt(*this, "Favorite", [this] { OnFavorite(); });
  OnButtonAt(*this, "Share", [this] { OnShare(); });
  OnButtonAt(*this, "LyricsOpen", [this] { OnLyricsOpen(); });
  OnButtonAt(*this, "LyricsLayer/Close", [this] { OnLyricsClose(); });
}

void Controller::Start() {
  if (_playPauseButton) _playPauseButton->OnClick = Guard([this] { OnPlayPause(); });
  if (_nextButton) _nextButton->OnClick = Guard([this] { OnNextClick(); });
  if (_prevButton) _prevButton->OnClick = Guard([this] { OnPrevClick(); });
  if (_repeatButton) _repeatButton->OnClick = Guard([this] { OnRepeat(); });
  if (_shuffleButton) _shuffleButton->OnClick = Guard([this] { OnShuffle(); });
  // A press sets _clickBeganOnDurationSlider, and the end of a drag or a click clears it. While it
  // is set, Redraw leaves the slider alone.
  if (_durationSlider) {
    _durationSlider->onPointerDown += Guard([this] { OnDurationSliderPotentialDrag(); });
    _durationSlider->onDrag += Guard([this] { OnDurationSliderMove(); });
    _durationSlider->onEndDrag += Guard([this] { OnDurationSliderEndDrag(); });
    _durationSlider->onClick += Guard([this] { OnDurationSliderClick(); });
  }
  SlideView::Start();
}

void Controller::Transition(Musics::PlayerView::Transition type, std::function<void()> callback) {
  switch (type) {
    case Transition::Show:
      return SlideTo({Axis::Y, 0, false}, Guard([this] { IsRestoreView = true; }), std::move(callback));
    case Transition::Hide:
      // Hiding closes the lyrics too, so the view opens without them next time and the
      // visualiser's camera is asked for again.
      return SlideTo({Axis::Y, -1138, true}, Guard([this] {
                       IsRestoreView = false;
                       OnLyricsClose();
                     }),
                     std::move(callback));
  }
  throw std::out_of_range("PlayerView: no such transition");
}

void Controller::SetDefaultPosition() {
  // The same hidden place as in Transition; both values have to change together.
  PlaceAt({Axis::Y, -1138, true});
  IsRestoreView = false;
  SetActiveAt(node(), "LyricsLayer", false);
}

void Controller::Update(float) {
  // Redraw and LoadLyrics dereference the play list without a test of their own, so a missing list
  // has to stop here.
  if (!IsAllowUpdate || !Sound::Manager::CurrentMusicList()) return;
  Redraw();
  ShowIcons();
}

void Controller::Redraw() {
  const bool playing = Sound::Manager::IsPlaying();
  // When nothing plays, the last title, times and lyrics stay on display; Update refreshes the
  // icons all the same.
  if (!playing) return;
  const int index = Sound::Manager::GetCurrentIndex();
  if (index >= 0) {
    // A failure while drawing the song is only logged, so that the times and lyrics below still
    // get their turn.
    try {
      const auto group = ListInForce();
      if (group && index < static_cast<int>(group->items->size())) SetData(group, group->items->at(index));
    } catch (const std::exception& e) {
      engine::log::Warning("PlayerView: the current song could not be shown: {}", e.what());
    }
  }
  if (_durationSlider && !_clickBeganOnDurationSlider) {
    _durationSlider->minValue = 0;
    _durationSlider->maxValue = float(Sound::Manager::Duration());
    // Set without notifying, so that following playback does not pass for a change made by the
    // user.
    _durationSlider->SetValueWithoutNotify(float(Sound::Manager::CurrentTime()));
  }
  // While the slider is held the times follow it, not the song.
  const bool held = _clickBeganOnDurationSlider && _durationSlider;
  ShowTimes(held ? _durationSlider->value() : float(Sound::Manager::CurrentTime()));
  const auto& list = Sound::Manager::CurrentMusicList();
  // The index alone is not enough: song 0 of a newly set album would keep the lyrics of the former
  // album's song 0. Comparing the item lists by pointer catches that case.
  if (index != loadedLyricsIndex || list->group->items != _preItems) LoadLyrics(index);
}

void Controller::ShowTimes(float elapsed) {
  SetLabel(node(), "ElapsedTime", Util::Time::TimeToString(elapsed));
  // Computed from `elapsed` rather than the player's time, so both labels agree during a drag: 65
  // of 200 seconds leaves 135.
  SetLabel(node(), "RemainingTime", "- " + Util::Time::TimeToString(float(Sound::Manager::Duration()) - elapsed));
}

void Controller::ShowIcons() {
  auto opacity = [this](const char* path, bool on) {
    if (engine::Node* icon = NodeAt(node(), path)) Util::Image::SetOpacity(icon->GetComponent<engine::Image>(), on ? 1 : 0);
  };
  const bool playing = Sound::Manager::IsPlaying();
  opacity("PlayPause/PlayIcon", !playing);
  opacity("PlayPause/PauseIcon", playing);
  const bool shuffle = Sound::Manager::GetShuffle() != 0;
  opacity("Shuffle/OnIcon", shuffle);
  opacity("Shuffle/OffIcon", !shuffle);
  const int loop = Sound::Manager::GetLoop();
  // A mode outside 0 to 2 has no icon, so the three keep their last state.
  if (loop < 0 || loop > 2) return;
  opacity("Repeat/NoneIcon", loop == 0);
  opacity("Repeat/AllIcon", loop == 1);
  opacity("Repeat/OneIcon", loop == 2);
}

void Controller::SetData(std::shared_ptr<Data::Request::MusicGroup> group, std::shared_ptr<MusicItem> item) {
  // Redraw calls this on each update while a song plays, so an unchanged pair returns before any
  // label or cover is touched.
  if (!item || (group == _group && item == _item)) return;
  // Artist and cover come from the song's own album, since `group` may be a shuffled list. For an
  // unknown album the line is emptied and the cover cleared.
  const auto album = PlaylistManager::GetGroup(item->music_id);
  SetLabel(node(), "Title", item->title);
  SetLabel(node(), "Album", album ? album->artist + " - " + album->title : "");
  SetLabel(node(), "Fraction", item->fraction);
  if (auto* cover = CoverAt(node(), "Icon")) {
    if (album)
      cover->ShowAlbum(*album);
    else
      cover->Clear();
  }
  _group = std::move(group);
  _item = std::move(item);
}

void Controller::LoadLyrics(int index) {
  const auto& list = Sound::Manager::CurrentMusicList();
  // Both marks are recorded before any exit below, or Redraw would start the same load again on
  // each update for a song without lyrics.
  _preItems = list->group->items;
  loadedLyricsIndex = index;
  engine::log::Info("歌詞情報読み込み{} / {}", index, _preItems->size());
  // Later steps compare their number with the newest one. If request 8 starts while 7 is still
  // downloading, the text of 7 is dropped when it arrives.
  const int request = ++_lyricsRequest;
  // The former song's text is removed at once, not when the new text is ready.
  ShowLyrics("");
  const auto song = CurrentSong();
  if (!song || song->files->empty()) {
    engine::log::Info("item null");
    return ShowLyrics(Localize::_(kNoLyrics));
  }
  engine::log::Info("try");
  engine::log::Info("download lyric : {}/{}", song->music_id, song->id);
  const auto missing =
      Store::Musics::IsExistItemLyricFiles(std::to_string(song->music_id), std::to_string(song->id));
  File::Manager::DownloadFiles(missing, Guard([this, request, song] {
    engine::log::Info("lyricファイルダウンロード処理完了：id {}", song->id);
    if (request != _lyricsRequest) return;  // another song is shown now
    // A song without a lyric entry and one whose file has no local path end in the same message.
    const auto local = song->lyrics->empty() ? std::nullopt : File::Manager::LocalPath(song->lyrics->front().filepath);
    if (!local) return ShowLyrics(Localize::_(kNoLyrics));
    engine::log::Info("lyricファイルオープン : {}", local->string());
    // The task captures only the path and the limit, not the view; the view is touched again in
    // the guarded handler.
    engine::RunTask<LyricsFile>([path = *local] { return ReadLyricsFile(path, kLyricsLimitBytes); },
                                Guard([this, request, path = local->string()](std::optional<LyricsFile> file) {
                                  // Checked a second time because another load can have begun
                                  // during the read.
                                  if (request != _lyricsRequest) return;
                                  if (file && file->cut)
                                    engine::log::Warning("lyric file cut at {} bytes: {}", kLyricsLimitBytes, path);
                                  if (file && file->text) return ShowLyrics(*file->text);
                                  engine::log::Info("歌詞ファイルを読めません: {}", path);
                                  ShowLyrics(Localize::_(kNoLyrics));
                                }));
  }));
}

void Controller::ShowLyrics(const std::string& text) {
  engine::Text* label = TextAt(node(), "LyricsLayer/ScrollView/Text");
  if (!label) return;
  label->text = text;
  // The text's box grows with the lyrics so that the scroll view can reach their end.
  engine::Node& box = label->node();
  // The layout comes first, as the box's width decides where lines wrap and with that the height
  // measured next.
  box.RefreshLayout();
  // The height stays at 1 or more, even for the empty text shown during a load.
  box.rect.sizeDelta.y = std::max(1.0f, engine::PreferredHeight(*label, box.localRect().width));
  if (engine::Node* content = box.parent()) content->rect.sizeDelta.y = box.rect.sizeDelta.y;
}

// Shows the new song at once and lets the player catch up. Updates are held back before Play, so
// that a redraw in between cannot bring back the song the player still reports; IndexWait allows
// them again when the index is reached or its time limit passes. An index outside the list skips
// the drawing, and Manager::Play does its own range check.
void Controller::ChangeSong(int index) {
  const auto group = ListInForce();
  IsAllowUpdate = false;
  // OnPrevClick reads the played time from the slider, so with 0 here a quick second tap goes one
  // song further back instead of restarting this one.
  if (_durationSlider) _durationSlider->SetValueWithoutNotify(0);
  if (group && index >= 0 && index < static_cast<int>(group->items->size())) SetData(group, group->items->at(index));
  Sound::Manager::Play(index);
  _indexWait.Start(index, lifetime(), [this] { IsAllowUpdate = true; });
}

void Controller::OnNextClick() {
  const int index = NextIndex(Sound::Manager::GetCurrentIndex());
  Sound::Manager::Stop();
  ChangeSong(index);
}

void Controller::OnPrevClick() {
  int index = Sound::Manager::GetCurrentIndex();
  const float played = _durationSlider ? _durationSlider->value() : 0;
  // A song that has played 3 seconds or more starts over. At 2.9 seconds, or when nothing plays,
  // the song before it is chosen.
  if (!Sound::Manager::IsPlaying() || played < kRestartSeconds) index = PreviousIndex(index);
  Sound::Manager::Stop();
  ChangeSong(index);
}

void Controller::OnRepeat() {
  const int mode = Sound::Manager::GetLoop();
  // Steps through 0, 1, 2 and back to 0, which ShowIcons draws as none, all and one. A mode above
  // 2 also returns to 0.
  Sound::Manager::SetLoop(mode >= 2 ? 0 : mode + 1);
}

void Controller::OnShuffle() { Sound::Manager::SetShuffle(Sound::Manager::GetShuffle() == 0); }

void Controller::OnPlayPause() {
  if (Sound::Manager::IsPlaying()) {
    Sound::Manager::Pause();
    engine::log::Info("Play");
  } else {
    Sound::Manager::Resume();
    engine::log::Info("Resume");
  }
}

void Controller::OnDurationSliderPotentialDrag() { _clickBeganOnDurationSlider = true; }

void Controller::OnDurationSliderMove() {
  // Only the labels move during the drag; the seek waits for its end.
  if (_clickBeganOnDurationSlider && _durationSlider) ShowTimes(_durationSlider->value());
}

void Controller::OnDurationSliderEndDrag() {
  // Ignores the end of a drag when the press was not recorded or a click has already let go of the
  // slider.
  if (!_clickBeganOnDurationSlider || !_durationSlider) return;
  Sound::Manager::SetTime(_durationSlider->value());
  _clickBeganOnDurationSlider = false;
}

void Controller::OnDurationSliderClick() {
  // A tap always lets go of the slider, so that it follows the song again;
  // it seeks only while a song plays.
  _clickBeganOnDurationSlider = false;
  if (Sound::Manager::IsPlaying() && _durationSlider) Sound::Manager::SetTime(_durationSlider->value());
}

void Controller::OnFavorite() {
  if (auto song = CurrentSong()) OnIntoPlaylist(song);
}

void Controller::OnLyricsOpen() {
  SetActiveAt(node(), "LyricsLayer", true);
  OnSwitchVisualizatorCamera(false);
}

void Controller::OnLyricsClose() {
  SetActiveAt(node(), "LyricsLayer", false);
  // Hiding the view comes through here even with the layer closed, so listeners can receive true
  // without a false before it.
  OnSwitchVisualizatorCamera(true);
}

bool Controller::IsLyricsOpen() const {
  engine::Node* layer = NodeAt(node(), "LyricsLayer");
  return layer && layer->activeSelf();
}

std::string Controller::ShareText(const MusicItem& song) {
  const auto album = PlaylistManager::GetGroup(song.music_id);
  // Artist A, album B and song C give "A - B C"; for an unknown album the song's title stands
  // alone.
  std::string text = album ? album->artist + " - " + album->title + " " + song.title : song.title;
  const auto& links = ConfigProvider::links();
  return text + " #TALVERINE\n" + "[iOS] " + links.IosStore + "\n" + "[Android] " + links.AndroidStore + "\n";
}

void Controller::OnShare() {
  // The song is fixed before Stop and carried through the later steps, so what gets shared does
  // not depend on what the player reports afterwards.
  auto song = CurrentSong();
  if (!song || _sharing) return;
  _sharing = true;
  Sound::Manager::Stop();
  // The player may still report playing right after Stop, so the first check comes half a second
  // later.
  _shareWait = engine::StartSingleShot(kFirstStopCheckMs, Guard([this, song] { WaitUntilStopped(song); }), lifetime());
}

void Controller::WaitUntilStopped(std::shared_ptr<MusicItem> song) {
  if (!Sound::Manager::IsPlaying()) return CaptureAndShare(std::move(song));
  _shareWait = engine::StartRepeating(
      kStopCheckMs,
      Guard([this, song] {
        if (Sound::Manager::IsPlaying()) return;
        // Cancelled before the capture, so that a later tick cannot share a second time.
        _shareWait.Cancel();
        CaptureAndShare(song);
      }),
      engine::FirstTick::AfterPeriod, lifetime());
}

void Controller::CaptureAndShare(std::shared_ptr<MusicItem> song) {
  // Every outcome of the capture ends in this closure, which makes it the place to release
  // _sharing; with no share sheet installed it still does that before it returns. An empty path
  // means there is no picture.
  auto share = Guard([this, song](const std::string& imagePath) {
    _sharing = false;
    if (!engine::ShareSheet::installed()) return;
    const auto result = engine::ShareSheet::the().Share(ShareText(*song), song->shareUrl, imagePath);
    NoticeShared(result, !imagePath.empty());
  });
  const auto path = engine::Device::the().TemporaryCacheDirectory() / kShareFileName;
  if (!engine::ScreenCapture::installed()) {
    engine::log::Warning("share: the screen cannot be captured here; shared without a picture");
    return share("");
  }
  // The result arrives in a callback, so the closure and the path are captured by value. A failed
  // write still shares the text and the address.
  engine::ScreenCapture::the().CaptureNextFrame(path, [share, path](bool written) mutable {
    if (!written) engine::log::Warning("share: the screen capture failed; shared without a picture");
    share(written ? path.string() : "");
  });
}

}  // namespace Tessera::Musics::PlayerView

namespace Tessera::Musics {
using namespace PlayerView;
// The view's name in these strings keeps the buttons apart from the NowPlaying classes that are
// also called PlayPauseButton and NextButton.
ENGINE_REGISTER_COMPONENT(PlayPauseButton, "Musics.PlayerView.PlayPauseButton", );
ENGINE_REGISTER_COMPONENT(NextButton, "Musics.PlayerView.NextButton", );
ENGINE_REGISTER_COMPONENT(PrevButton, "Musics.PlayerView.PrevButton", );
ENGINE_REGISTER_COMPONENT(RepeatButton, "Musics.PlayerView.RepeatButton", );
ENGINE_REGISTER_COMPONENT(ShuffleButton, "Musics.PlayerView.ShuffleButton", );
ENGINE_REGISTER_COMPONENT(PlayerView::Controller, "Musics.PlayerView.Controller",
                          .Field("_playPauseButton", &PlayerView::Controller::_playPauseButton)
                              .Field("_nextButton", &PlayerView::Controller::_nextButton)
                              .Field("_prevButton", &PlayerView::Controller::_prevButton)
                              .Field("_repeatButton", &PlayerView::Controller::_repeatButton)
                              .Field("_shuffleButton", &PlayerView::Controller::_shuffleButton)
                              .Field("_durationSlider", &PlayerView::Controller::_durationSlider));
}  // namespace Tessera::Musics
