// Splitting a UTF-8 path into its components, as the extension rule of
// notebook files, vendored-path normalisation and directory listings read
// them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk::db {

/// One component of a path.
struct PathComponent {
  enum class Kind : uint8_t { Root, CurDir, ParentDir, Normal };
  Kind kind;
  /// The component's text ("/" for the root).
  std::string_view text;
};

/// The components of a path, left to right: a leading "/" is a root
/// component; repeated and trailing "/" give no component; "." is a
/// component only at the very start (elsewhere it is dropped); ".." is a
/// parent component; anything else is a normal name. Borrowed from the path.
class PathComponents {
 public:
  explicit PathComponents(std::string_view path) : path_(path) {}

  /// The next component, or none at the end.
  std::optional<PathComponent> next();

 private:
  std::string_view path_;
  size_t pos_ = 0;
};

/// The last component of `path` when it is a normal name (its file name);
/// none when the path ends in ".." or is a root, or is empty.
std::optional<std::string_view> path_file_name(std::string_view path);

/// The extension of `path`'s file name: the text after its last "." unless
/// that "." is the name's first character; none without a file name.
std::optional<std::string_view> path_extension(std::string_view path);

}  // namespace vesk::db
