// The template comments of tags and attribute values, which a parse does not
// list in its comment list everywhere: the comments of the attributes of a
// void element written without "/>", and every comment of a `<c-raw>`
// element's tags, are kept only by the tags themselves.
#pragma once

#include <deque>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvo_template_formatter/comment_association.h"
#include "tolvo_template_parser/ast.h"

namespace tolvo::template_formatter {

/// The comments the tags of a tree hold: their absolute keys and their
/// texts, views into the tree and into the parses of its template attribute
/// values, which this keeps.
struct TagComments {
  std::vector<std::pair<CommentKey, std::string_view>> comments;
  std::deque<template_parser::Template> values;
};

/// Every comment the tags of `tree` hold, at any depth: the comments of
/// start tags and end tags and the template comments of attributes, those
/// of template attribute values included (each value holding "{#" is parsed
/// again, as the planner parses it). The list may repeat a comment and is
/// in no set order; the views into `tree` live as long as it does. A value
/// that does not parse, or lies deeper than the planner goes, adds nothing:
/// the plan fails on it first.
TagComments tag_comments(const template_parser::Template& tree);

/// Whether `text` holds more "{#" than `map` has template comments: only then
/// can a parse have left a comment of a tag out of its list.
bool may_lack_tag_comments(std::string_view text, const CommentMap& map);

}  // namespace tolvo::template_formatter
