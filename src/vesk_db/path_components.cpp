// Path components and the file name and extension rules over them.
#include "vesk_db/path_components.h"

namespace vesk::db {

// Walks a path one component per call by moving a cursor over a borrowed view, and derives the
// file name and extension from that walk. Both rules thus ignore repeated slashes and inner dots
// in the same way.
std::optional<PathComponent> PathComponents::next() {
  for (;;) {
    if (pos_ == 0 && path_.starts_with('/')) {
      pos_ = 1;
      return PathComponent{PathComponent::Kind::Root, path_.substr(0, 1)};
    }
    const bool at_start = pos_ == 0;
    while (pos_ < path_.size() && path_[pos_] == '/') ++pos_;
    if (pos_ >= path_.size()) return std::nullopt;
    const size_t end = std::min(path_.find('/', pos_), path_.size());
    const std::string_view piece = path_.substr(pos_, end - pos_);
    pos_ = end;
    if (piece == ".") {
      if (at_start) return PathComponent{PathComponent::Kind::CurDir, piece};
      continue;
    }
    if (piece == "..") return PathComponent{PathComponent::Kind::ParentDir, piece};
    return PathComponent{PathComponent::Kind::Normal, piece};
  }
}

std::optional<std::string_view> path_file_name(std::string_view path) {
  PathComponents components(path);
  std::optional<PathComponent> last;
  while (auto c = components.next()) last = c;
  // Trailing slashes and a trailing "." give no component, so "a/b/." still has the file name "b".
  if (!last || last->kind != PathComponent::Kind::Normal) return std::nullopt;
  return last->text;
}

std::optional<std::string_view> path_extension(std::string_view path) {
  const auto name = path_file_name(path);
  if (!name) return std::nullopt;
  const size_t dot = name->rfind('.');
  // ".ipynb" has no extension, "a.tar.gz" has "gz", and "a." has an empty one, which differs from
  // none.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

}  // namespace vesk::db
