// Equality and printed forms of the formatter contract projection.
#include "tolvo_template_formatter/projection.h"

#include "vesk_unicode/debug_quote.h"
#include "vesk_unicode/utf8_encode.h"

namespace tolvo::template_formatter {
namespace {

// Writes values in either printed form. The two forms share every rule but
// layout: the pretty form puts each field, element and wrapped value on a
// line of its own, indented four spaces per level.
class Printer {
 public:
  explicit Printer(bool pretty) : pretty_(pretty) {}

  // Moves the buffer out, so a printer gives its result once.
  std::string take() { return std::move(out_); }

  void text(std::string_view value) { vesk::append_debug_quoted(out_, value); }
  void raw(std::string_view value) { out_ += value; }
  void flag(bool value) { out_ += value ? "true" : "false"; }

  /// A record: its name and fields; `fields` receives a callable taking a
  /// field name and a callable that writes the value.
  template <class Fields>
  void record(std::string_view name, Fields fields) {
    out_ += name;
    out_ += pretty_ ? " {" : " { ";
    // The depth rises before the fields run and falls before the closing brace, so fields sit four
    // spaces deeper than the line that opened the record and the brace lines up with that line.
    ++depth_;
    bool first = true;
    auto field = [&](std::string_view field_name, auto value) {
      // The pretty form ends every field with a comma, the last one too; the one-line form puts ",
      // " between fields and needs `first` to leave it out before the first.
      if (pretty_) {
        newline();
      } else if (!first) {
        out_ += ", ";
      }
      first = false;
      out_ += field_name;
      out_ += ": ";
      value();
      if (pretty_) out_ += ',';
    };
    fields(field);
    --depth_;
    if (pretty_) {
      newline();
      out_ += '}';
    } else {
      out_ += " }";
    }
  }

  /// A variant or "Some" carrying one value.
  template <class Value>
  void wrap(std::string_view name, Value value) {
    out_ += name;
    out_ += '(';
    // One line gives Some("a"); the pretty form at depth 0 gives Some( and then "a", indented four
    // spaces, with the closing parenthesis on a line of its own.
    if (pretty_) {
      ++depth_;
      newline();
      value();
      out_ += ',';
      --depth_;
      newline();
    } else {
      value();
    }
    out_ += ')';
  }

  /// A list of `count` elements, or a pair (`count` 2, `pair` true).
  template <class Element>
  void sequence(size_t count, Element element, bool pair = false) {
    // An empty list stays closed up in both forms; past this point the pretty form would break the
    // line between the brackets.
    if (count == 0 && !pair) {
      out_ += "[]";
      return;
    }
    out_ += pair ? '(' : '[';
    ++depth_;
    for (size_t i = 0; i < count; ++i) {
      if (pretty_) {
        newline();
      } else if (i > 0) {
        out_ += ", ";
      }
      element(i);
      if (pretty_) out_ += ',';
    }
    --depth_;
    if (pretty_) newline();
    out_ += pair ? ')' : ']';
  }

  void optional_text(const std::optional<std::string>& value) {
    if (!value) {
      out_ += "None";
      return;
    }
    wrap("Some", [&] { text(*value); });
  }

 private:
  // Reached in the pretty form alone. The depth at the time of the call sets the indentation, so
  // depth 2 gives eight spaces; the one-line form counts depth in records and lists without using
  // it.
  void newline() {
    out_ += '\n';
    out_.append(4 * depth_, ' ');
  }

  std::string out_;
  bool pretty_;
  size_t depth_ = 0;
};

std::string_view kind_name(template_parser::HtmlAttrKind kind) {
  switch (kind) {
    case template_parser::HtmlAttrKind::Static:
      return "Static";
    case template_parser::HtmlAttrKind::Expression:
      return "Expression";
    case template_parser::HtmlAttrKind::Template:
      return "Template";
    case template_parser::HtmlAttrKind::Meta:
      return "Meta";
  }
  return "Static";
}

std::string_view kind_name(CommentProjectionKind kind) {
  switch (kind) {
    case CommentProjectionKind::Template:
      return "Template";
    case CommentProjectionKind::Html:
      return "Html";
    case CommentProjectionKind::Python:
      return "Python";
  }
  return "Python";
}

// A character between apostrophes: the text escapes, except that an
// apostrophe is escaped and a double quote is not.
void print_char(Printer& p, char32_t c) {
  // Both quote characters are settled first because the string escapes below treat them the other
  // way round: they escape the double quote and leave the apostrophe.
  if (c == U'\'') {
    p.raw("'\\''");
    return;
  }
  if (c == U'"') {
    p.raw("'\"'");
    return;
  }
  std::string encoded;
  vesk::append_utf8(c, encoded);
  std::string quoted;
  vesk::append_debug_quoted(quoted, encoded);
  p.raw("'");
  // The quoted text has one quote byte at each end; cutting both leaves the bare escape, so a line
  // feed, quoted as "\n", comes out as '\n'.
  p.raw(std::string_view(quoted).substr(1, quoted.size() - 2));
  p.raw("'");
}

// Declared ahead because the printers are mutually recursive: a template value holds a document,
// whose body holds tags with more values.
void print(Printer& p, const DocumentProjection& document);

void print(Printer& p, const AttrValueProjection& value) {
  // The case numbers are positions in the variant of `AttrValueProjection`. Reordering its
  // alternatives means changing this switch and the index 3 in the equality below.
  switch (value.value.index()) {
    case 0:
      p.raw("None");
      return;
    case 1:
      p.wrap("Exact", [&] { p.text(std::get<1>(value.value)); });
      return;
    case 2: {
      const TemplateValueProjection& t = std::get<2>(value.value);
      p.record("Template", [&](auto field) {
        field("prefix", [&] { p.text(t.prefix); });
        // The inner document prints at the current depth. Its pointer must be set here, though the
        // equality below also accepts null.
        field("document", [&] { print(p, *t.document); });
        field("suffix", [&] { p.text(t.suffix); });
      });
      return;
    }
    case 3: {
      const PythonValueProjection& py = *std::get<3>(value.value);
      p.record("Python", [&](auto field) {
        field("syntax", [&] { p.text(py.syntax()); });
        field("comments", [&] { p.sequence(py.comments.size(), [&](size_t i) { p.text(py.comments[i]); }); });
      });
      return;
    }
    default: {
      const FillDataProjection& fill = std::get<4>(value.value);
      p.record("FillData", [&](auto field) {
        field("whole", [&] { p.optional_text(fill.whole); });
        field("fields", [&] {
          p.sequence(fill.fields.size(), [&](size_t i) {
            // The outer call lists the bindings and this one, with `pair` set, prints one of them:
            // source "a" and target "b" give [("a", "b")] on one line.
            p.sequence(
                2, [&](size_t k) { p.text(k == 0 ? fill.fields[i].first : fill.fields[i].second); }, true);
          });
        });
        field("rest", [&] { p.optional_text(fill.rest); });
      });
      return;
    }
  }
}

void print(Printer& p, const StartTagProjection& tag) {
  p.record("StartTagProjection", [&](auto field) {
    field("name", [&] { p.text(tag.name); });
    field("attrs", [&] {
      p.sequence(tag.attrs.size(), [&](size_t i) {
        const AttrProjection& attr = tag.attrs[i];
        p.record("AttrProjection", [&](auto attr_field) {
          attr_field("key", [&] { p.text(attr.key); });
          attr_field("kind", [&] { p.raw(kind_name(attr.kind)); });
          attr_field("quote_char", [&] {
            if (attr.quote_char) {
              p.wrap("Some", [&] { print_char(p, *attr.quote_char); });
            } else {
              p.raw("None");
            }
          });
          attr_field("value", [&] { print(p, attr.value); });
        });
      });
    });
    field("item_order", [&] {
      p.sequence(tag.item_order.size(), [&](size_t i) {
        const StartTagItemProjection& item = tag.item_order[i];
        p.wrap(item.kind == StartTagItemProjection::Kind::Attr ? "Attr" : "Comment", [&] { p.text(item.text); });
      });
    });
    field("is_self_closing", [&] { p.flag(tag.is_self_closing); });
  });
}

void print(Printer& p, const BodyProjection& body);

void print(Printer& p, const BodyItemProjection& item) {
  switch (item.kind) {
    case BodyItemProjection::Kind::Node:
      p.wrap("Node", [&] {
        // An item of this kind needs `node` set, since it is read through the pointer; the other
        // kinds print `text` alone.
        const NodeProjection& node = *item.node;
        p.record("NodeProjection", [&](auto field) {
          field("start_tag", [&] { print(p, node.start_tag); });
          field("end_tag", [&] {
            if (!node.end_tag) {
              p.raw("None");
              return;
            }
            p.wrap("Some", [&] {
              p.record("EndTagProjection", [&](auto end_field) {
                end_field("name", [&] { p.text(node.end_tag->name); });
                end_field("source", [&] { p.text(node.end_tag->source); });
                end_field("comments", [&] {
                  p.sequence(node.end_tag->comments.size(), [&](size_t i) { p.text(node.end_tag->comments[i]); });
                });
              });
            });
          });
          field("body", [&] {
            if (!node.body) {
              p.raw("None");
              return;
            }
            p.wrap("Some", [&] { print(p, *node.body); });
          });
        });
      });
      return;
    case BodyItemProjection::Kind::Expr:
      p.wrap("Expr", [&] { p.text(item.text); });
      return;
    case BodyItemProjection::Kind::Text:
      p.wrap("Text", [&] { p.text(item.text); });
      return;
    case BodyItemProjection::Kind::TemplateComment:
      p.wrap("TemplateComment", [&] { p.text(item.text); });
      return;
  }
}

void print(Printer& p, const BodyProjection& body) {
  p.record("BodyProjection", [&](auto field) {
    field("items", [&] { p.sequence(body.items.size(), [&](size_t i) { print(p, body.items[i]); }); });
    field("gaps", [&] {
      p.sequence(body.gaps.size(), [&](size_t i) {
        // A structural gap prints as a bare word without text. An exact gap shows its text quoted,
        // so line feeds and spaces stay readable.
        if (body.gaps[i].kind == GapProjection::Kind::Structural) {
          p.raw("Structural");
        } else {
          p.wrap("Exact", [&] { p.text(body.gaps[i].text); });
        }
      });
    });
  });
}

void print(Printer& p, const DocumentProjection& document) {
  p.record("DocumentProjection", [&](auto field) {
    field("body", [&] { print(p, document.body); });
    field("comments", [&] {
      p.sequence(document.comments.size(), [&](size_t i) {
        const CommentProjection& comment = document.comments[i];
        p.record("CommentProjection", [&](auto comment_field) {
          comment_field("kind", [&] { p.raw(kind_name(comment.kind)); });
          comment_field("content", [&] { p.text(comment.content); });
        });
      });
    });
  });
}

}  // namespace

// Written by hand because the node sits behind a unique_ptr, whose own equality compares
// addresses. Nodes are compared by content, two nulls are equal, and a null never equals a node.
// `text` is not looked at for nodes.
bool operator==(const BodyItemProjection& a, const BodyItemProjection& b) {
  if (a.kind != b.kind) return false;
  if (a.kind != BodyItemProjection::Kind::Node) return a.text == b.text;
  if (!a.node || !b.node) return !a.node && !b.node;
  return *a.node == *b.node;
}

bool operator==(const BodyProjection& a, const BodyProjection& b) { return a.items == b.items && a.gaps == b.gaps; }

bool operator==(const TemplateValueProjection& a, const TemplateValueProjection& b) {
  // The two views are compared before the inner documents, so differing text ends the comparison
  // without walking a tree.
  if (a.prefix != b.prefix || a.suffix != b.suffix) return false;
  if (!a.document || !b.document) return !a.document && !b.document;
  return *a.document == *b.document;
}

bool operator==(const AttrValueProjection& a, const AttrValueProjection& b) {
  if (a.value.index() != b.value.index()) return false;
  // Shared pointers compare by address, so the variant's own equality would call two Python values
  // with the same content but separate objects unequal. The other alternatives compare by content
  // and can use it.
  if (a.value.index() != 3) return a.value == b.value;
  const auto& x = std::get<3>(a.value);
  const auto& y = std::get<3>(b.value);
  // The same object, or two nulls, needs no look inside; after this, one null means unequal.
  if (x == y) return true;
  return x && y && *x == *y;
}

bool operator==(const AttrProjection& a, const AttrProjection& b) {
  return a.key == b.key && a.kind == b.kind && a.quote_char == b.quote_char && a.value == b.value;
}

// Because `item_order` takes part, moving a comment past an attribute counts as a change even when
// the attributes themselves stay the same.
bool operator==(const StartTagProjection& a, const StartTagProjection& b) {
  return a.name == b.name && a.attrs == b.attrs && a.item_order == b.item_order &&
         a.is_self_closing == b.is_self_closing;
}

// An absent end tag or body equals just another absent one; a present but empty body differs from
// none.
bool operator==(const NodeProjection& a, const NodeProjection& b) {
  return a.start_tag == b.start_tag && a.end_tag == b.end_tag && a.body == b.body;
}

// `owner` is left out, as it is in print: it keeps memory alive and says nothing about the
// template. The comment lists are compared in stored order, so both must be sorted alike.
bool operator==(const DocumentProjection& a, const DocumentProjection& b) {
  return a.body == b.body && a.comments == b.comments;
}

std::string pretty_print(const DocumentProjection& projection) {
  Printer p(true);
  print(p, projection);
  return p.take();
}

std::string one_line(const DocumentProjection& projection) {
  Printer p(false);
  print(p, projection);
  return p.take();
}

std::string one_line(const BodyItemProjection& item) {
  Printer p(false);
  print(p, item);
  return p.take();
}

std::string one_line(const AttrValueProjection& value) {
  Printer p(false);
  print(p, value);
  return p.take();
}

std::string one_line(const std::optional<std::string>& text) {
  Printer p(false);
  p.optional_text(text);
  return p.take();
}

ProjectionError ProjectionError::changed(const DocumentProjection& before, const DocumentProjection& after) {
  ProjectionError error;
  error.kind = Kind::Changed;
  // The printed forms are owned strings, so the error stays valid after both projections and the
  // text they view are gone.
  error.before = pretty_print(before);
  error.after = pretty_print(after);
  return error;
}

std::string ProjectionError::text() const {
  const auto number = [](uint64_t n) { return std::to_string(n); };
  // Each case reads just the fields its kind uses: an InvalidSpan with `what` "attribute", 3 to 9
  // and length 5 reads "invalid attribute span 3..9 for a 5-byte source".
  switch (kind) {
    case Kind::ParseFailed:
      return "Tolvo parse failed while building the formatter contract projection: " + message;
    case Kind::InvalidSpan:
      return "invalid " + what + " span " + number(start) + ".." + number(end) + " for a " + number(source_length) +
             "-byte source";
    case Kind::SpanMismatch:
      return what + " span " + number(start) + ".." + number(end) + " does not match its token content";
    case Kind::BodyItemsOutOfOrder:
      return "body items overlap or are out of order at byte " + number(start);
    case Kind::UnclaimedGapSource:
      return "unclaimed non-whitespace source in body gap " + number(start) + ".." + number(end);
    case Kind::Changed:
      return "formatter contract projection changed\nbefore: " + before + "\nafter: " + after;
    case Kind::PythonProjectionFailed:
      return "Python projection failed for " + what + ": " + message;
  }
  return message;
}

}  // namespace tolvo::template_formatter
