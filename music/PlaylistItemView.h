#pragma once
// The contents of one playlist: its header (icon, title, description,
// picture label and the add, edit, remove, cancel and save buttons) and its
// song rows, in List mode (a tap plays the song) or Edit mode (rows can be
// deleted, songs added, the texts changed, then saved or cancelled).
//
// The view holds the playlist it shows, not the row it was opened from, so
// that a save after a refill of the playlist list still finds it.

#include "api/MusicRecords.h"
#include "music/SlideView.h"
#include "platform/engine/event.h"
#include "platform/engine/tween.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/scroll_view.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tessera::Musics {

namespace PlaylistView {
class Node;
}

namespace PlaylistItemView {

enum class Mode { List = 0, Edit = 1 };
enum class Transition { Show = 0, ShowFromTop = 1, Hide = 2, HideToTop = 3 };

class AbstractButton : public BaseBehaviour {
 protected:
  void Awake() override;
};
class AddButton final : public AbstractButton {};
class EditButton final : public AbstractButton {};
class RemoveButton final : public AbstractButton {};
class CancelButton final : public AbstractButton {};
class SaveButton final : public AbstractButton {};

// A song row: cover, title and artist under "Items", the delete button
// "Delete" that slides out in Edit mode, and the playing mark.
class Node : public BaseBehaviour {
 public:
  std::shared_ptr<Data::Request::MusicItem> Data;
  engine::Event<Node*> OnDeleteClick;
  engine::Event<Node*> OnClick;

  void SetData(std::shared_ptr<Data::Request::MusicItem> song);
  // Slides the delete button out (true) or back in; nothing when it is there already.
  void SlideDelete(bool out);
  bool IsDeleteOut() const { return _deleteOut; }
  void SetMarked(bool marked);

 protected:
  void Awake() override;

 private:
  bool _deleteOut = false;
  engine::TweenHandle _deleteMove;
  engine::TweenHandle _itemsMove;
};

class Controller : public SlideView {
 public:
  // Scene fields. The title and description inputs hold their texts to the
  // lengths a playlist keeps (their character limits), typed, pasted or set.
  engine::ScrollView* _scrollView = nullptr;
  std::string _nodeTemplate = "Boot/Music/PlaylistItemNode";
  AddButton* _addButton = nullptr;
  EditButton* _editButton = nullptr;
  RemoveButton* _removeButton = nullptr;
  CancelButton* _cancelButton = nullptr;
  SaveButton* _saveButton = nullptr;
  engine::InputField* _titleInputField = nullptr;
  engine::InputField* _descInputField = nullptr;

  // "add", "edit", "cancel", "save" or "remove".
  engine::Event<std::string> OnFeatureButton;
  // Rows were added or deleted since the playlist was opened or saved.
  bool IsDirty = false;

  void Transition(Musics::PlaylistItemView::Transition type, std::function<void()> callback = {});
  void SetDefaultPosition();

  // Opens the playlist of a row: a new one in Edit mode (which stops the
  // music, as every start of editing does), a stored one in List mode.
  void SetData(const PlaylistView::Node& row);
  void SetData(Data::Request::Playlist playlist, bool isNew);
  // The playlist shown, as last opened or saved.
  const Data::Request::Playlist& CurrentPlaylist() const { return _playlist; }
  bool IsNew() const { return _isNew; }
  // Opens the playlist shown again, dropping unsaved changes.
  void Reload() { SetData(_playlist, _isNew); }

  void SetMode(Musics::PlaylistItemView::Mode mode);
  Musics::PlaylistItemView::Mode Mode() const { return _mode; }
  // Added or deleted rows, or a title or description that differs from the playlist's.
  bool HasUnsavedChanges() const;

  // Rows for the picked songs, album by album, after the rows there are.
  void AddItems(const std::vector<std::shared_ptr<Data::Request::MusicGroup>>& selected);
  // The play list of the rows in their order, with a shuffled twin.
  void UpdateCurrentList();
  // Plays the row's song from the rows' play list (List mode only).
  void PlayTarget(Node* row);
  std::vector<Node*> Rows() const;

  void OnFeatureEdit();
  void OnFeatureCancel();
  void OnFeatureRemove();
  void OnFeatureSave();
  void OnFeatureButtonHandler(const std::string& text) { OnFeatureButton(text); }

 protected:
  void Start() override;
  // The playing mark of the row playing from this playlist.
  void Update(float deltaSeconds) override;

 private:
  engine::Node* Content() const { return _scrollView ? _scrollView->content : nullptr; }
  Node* AddRow(std::shared_ptr<Data::Request::MusicItem> song);
  void DeleteRow(Node* row);
  void RemovePlaylist();
  void StopForEditing();
  std::string TitleText() const;
  std::string DescriptionText() const;
  void RememberOpenedTexts();

  Data::Request::Playlist _playlist;
  bool _isNew = false;
  // The texts as the inputs showed them when the playlist was opened or saved.
  std::string _openedTitle;
  std::string _openedDesc;
  Musics::PlaylistItemView::Mode _mode = Musics::PlaylistItemView::Mode::List;
  struct RowRef {
    engine::Lifetime alive;
    Node* row;
  };
  std::vector<RowRef> _nodes;
};

}  // namespace PlaylistItemView
}  // namespace Tessera::Musics
