#pragma once
// Boot.SNS.SNSList.Controller: the SNS screen's list of links, and the
// ListButton each row carries.

#include "core/Controller.h"

namespace Tessera::Boot::SNS::SNSList {

// A row of the list; a tap raises OnClick.
class ListButton : public BaseBehaviour {
 protected:
  void Awake() override;
};

class Controller : public Tessera::Controller {
 public:
  // Scene field: the row that links the artist's social-network page.
  ListButton* _listButton1 = nullptr;
};

}  // namespace Tessera::Boot::SNS::SNSList
