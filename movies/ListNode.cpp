/*
 * Fills a row from one movie and covers it while that movie cannot be opened. SetData and
 * RefreshDownloaded work out whether it opens offline and store the answer; Update combines that
 * with the network state each frame without going to the disk. A file that arrives later therefore
 * counts only after the next RefreshDownloaded.
 */
#include "movies/ListNode.h"

#include "core/App.h"
#include "movies/Parts.h"
#include "platform/engine/registry.h"
#include "shell/Fade.h"

namespace Tessera::Movies::ListView {

void ListNode::Awake() {
  _icon = FindPart<engine::Image>(*this, "Icon");
  _title = FindPart<engine::Text>(*this, "Title/Text");
  _desc = FindPart<engine::Text>(*this, "Desc/Text");
  _category = FindPartNode(*this, "Category");
  _downloaded = FindPartNode(*this, "Downloaded");
  _cover = FindPart<Cover::Controller>(*this, "Cover");
  if (auto* touch = FindPart<engine::Button>(*this, "TouchArea"))
    Shell::OnTap(*touch, Guard([this] {
                   // Taps before SetData are dropped, because listeners may call ListItem(), which
                   // needs a movie.
                   if (_listItem) OnSelect(*this);
                 }));
}

void ListNode::SetData(const MovieListItem& item) {
  _listItem = item;
  if (_title) _title->text = ClippedText(item.title, kMaxTitleBytes);
  if (_desc) _desc->text = ClippedText(item.body, kMaxDescBytes);
  if (_category) {
    // One badge per known category, found by its exact name; an unknown one shows none.
    for (const auto& badge : _category->children()) badge->SetActive(badge->name() == item.category);
  }
  // The picture is wanted for as long as the row lives. That is enough while each row gets SetData
  // once, as the list does.
  if (_icon) ShowFirstPicture(*_icon, item, [alive = lifetime()] { return !alive.expired(); });
  RefreshDownloaded();
}

void ListNode::RefreshDownloaded() {
  _opensOffline = _listItem && Movies::OpensOffline(*_listItem);
  if (_downloaded) _downloaded->SetActive(_opensOffline);
}

void ListNode::Update(float) {
  if (!_cover || !_listItem) return;
  if (!App::IsOnline() && !_opensOffline) _cover->Show();
  else _cover->Hide();
}

ENGINE_REGISTER_COMPONENT(ListNode, "Tessera.Movies.ListView.ListNode", );
ENGINE_REGISTER_COMPONENT(Cover::Controller, "Tessera.Movies.ListView.Cover.Controller", );

}  // namespace Tessera::Movies::ListView
