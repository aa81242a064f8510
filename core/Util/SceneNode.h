#pragma once

#include "platform/engine/node.h"

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace Tessera::Util {

class SceneNode {
 public:
  // Path search where each "/"-separated segment may match at any depth:
  // the first node named like the segment in hierarchy order (the node itself
  // first, then depth first, inactive nodes included), then on from there.
  static engine::Node* FindChild(engine::Node* from, const std::string& withName);

  // In-place shuffle from one shared generator seeded once.
  template <typename T>
  static void Shuffle(std::vector<T>& list) {
    size_t n = list.size();
    while (n > 1) {
      std::uniform_int_distribution<size_t> pick(0, n - 1);
      size_t k = pick(Generator());
      --n;
      std::swap(list[k], list[n]);
    }
  }

 private:
  static std::mt19937& Generator();
};

}  // namespace Tessera::Util
