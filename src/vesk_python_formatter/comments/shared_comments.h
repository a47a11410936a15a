// The handle through which the rules of a run reach its comments map.
#pragma once

namespace vesk {

class CommentsMap;

/// A handle on the comments map of one formatting run. An empty handle refers
/// to no map, and the rules then see no comments.
class SharedComments {
 public:
  SharedComments() = default;

  const CommentsMap* map() const { return map_; }
  bool empty() const { return map_ == nullptr; }

 private:
  const CommentsMap* map_ = nullptr;
};

}  // namespace vesk
