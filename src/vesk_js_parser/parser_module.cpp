// Import and export declarations.
#include "vesk_js_parser/parser_state.h"

namespace vesk {

using K = JsTokenKind;
using N = JsNodeKind;

// Parses module import and export declarations into nodes. The two declaration parsers start with
// tok_ on the keyword and share small helpers for names, source strings and `with` attributes.
// Specifiers and attributes collect on scratch_, one stack for all lists, so each list notes a
// mark before its first push and later takes what lies above it. Names in an export list are read
// before it is known whether `from` follows, and only then turned into references where it does
// not.
JsNode* JsParser::parse_module_export_name() {
  if (at(K::Identifier)) {
    JsNode* name = property_name_node(tok_);
    next();
    return name;
  }
  if (at(K::String)) {
    JsNode* name = make(N::StringLiteral, tok_.start);
    name->text = tok_.value;
    next();
    return finish(name);
  }
  unexpected();
  return error_node();
}

JsNode* JsParser::parse_module_source() {
  if (!at(K::String)) {
    unexpected();
    return error_node();
  }
  JsNode* source = make(N::StringLiteral, tok_.start);
  source->text = tok_.value;
  next();
  return finish(source);
}

// Returns null and consumes nothing when there is no `with`, so a declaration without attributes
// keeps a null child. An empty `with {}` still gives a node.
JsNode* JsParser::parse_import_attributes() {
  if (!at_word(JsWord::With)) return nullptr;
  JsNode* attributes = make(N::ImportAttributes, tok_.start);
  next();
  expect(K::LBrace);
  const size_t mark = list_mark();
  while (!at(K::RBrace) && !at(K::Eof)) {
    JsNode* attribute = make(N::ImportAttribute, tok_.start);
    attribute->a = parse_module_export_name();
    // Runs before the push, so the new attribute is not compared with itself, and starts at the
    // mark, so entries of other lists are left out. Only the text is compared, not whether a key
    // was written as a name or a string.
    for (size_t i = mark; i < scratch_.size(); ++i) {
      if (scratch_[i]->a->text == attribute->a->text && !failed()) {
        fail_at(attribute->a, "Import attribute has duplicate key");
        break;
      }
    }
    expect(K::Colon);
    attribute->b = parse_module_source();
    push(finish(attribute));
    // A comma may be left out only before the closing brace. After a trailing comma the loop
    // condition sees the brace and ends, so `{ type: "json", }` is accepted.
    if (!at(K::RBrace)) expect(K::Comma);
  }
  take_list(attributes, mark);
  expect(K::RBrace);
  return finish(attributes);
}

JsNode* JsParser::parse_import_declaration() {
  JsNode* node = make(N::ImportDeclaration, tok_.start);
  next();  // `import`
  const size_t mark = list_mark();
  // `import "x"` binds nothing: it skips both the specifiers and `from`, and leaves the list
  // empty.
  if (!at(K::String)) {
    if (at(K::Identifier)) {
      JsNode* specifier = make(N::ImportDefaultSpecifier, tok_.start);
      specifier->a = parse_binding_identifier();
      push(finish(specifier));
      if (eat(K::Comma)) {
        if (!at(K::Star) && !at(K::LBrace)) unexpected();
      }
    }
    if (at(K::Star)) {
      JsNode* specifier = make(N::ImportNamespaceSpecifier, tok_.start);
      next();
      expect_word(JsWord::As);
      specifier->a = parse_binding_identifier();
      push(finish(specifier));
    } else if (at(K::LBrace)) {
      next();
      while (!at(K::RBrace) && !at(K::Eof)) {
        JsNode* specifier = make(N::ImportSpecifier, tok_.start);
        // Copied because reading the name moves tok_ on, and the shorthand form needs this token
        // again for its binding.
        const JsToken imported_token = tok_;
        specifier->a = parse_module_export_name();
        if (eat_word(JsWord::As)) {
          specifier->b = parse_binding_identifier();
        } else if (imported_token.kind == K::Identifier) {
          // In `import { a }` the one token names both the export and the local binding, so it
          // must also pass as a binding name. `import { default as d }` skips this check, since
          // only `d` is bound.
          if (!check_binding_name(imported_token)) break;
          JsNode* local = make_name(N::BindingIdentifier, imported_token);
          specifier->b = local;
        } else {
          // A string cannot name a local binding, so `import { "a-b" }` needs an `as`.
          unexpected();
          break;
        }
        push(finish(specifier));
        if (!at(K::RBrace)) expect(K::Comma);
      }
      expect(K::RBrace);
    }
    expect_word(JsWord::From);
  }
  take_list(node, mark);
  node->a = parse_module_source();
  node->b = parse_import_attributes();
  semicolon();
  return finish(node);
}

JsNode* JsParser::parse_export_declaration() {
  const uint32_t start = tok_.start;
  next();  // `export`
  if (at(K::Star)) {
    JsNode* node = make(N::ExportAllDeclaration, start);
    next();
    // The name after `as` is an export name, not a binding, so a reserved word or a string will
    // do, as in `export * as default from "x"`.
    if (eat_word(JsWord::As)) node->a = parse_module_export_name();
    expect_word(JsWord::From);
    node->b = parse_module_source();
    node->c = parse_import_attributes();
    semicolon();
    return finish(node);
  }
  if (at_word(JsWord::Default)) {
    JsNode* node = make(N::ExportDefaultDeclaration, start);
    next();
    if (at_word(JsWord::Function)) {
      node->a = parse_function(true, false, tok_.start, true);
    } else if (at_word(JsWord::Class)) {
      node->a = parse_class(true, true);
    } else if (at_word(JsWord::Async) && [&] {
                 const JsToken after = lexer_.peek();
                 return after.kind == K::Identifier && after.word == JsWord::Function && !after.escaped &&
                        !after.newline_before;
               }()) {
      // Saved before moving on so that the function starts at `async` rather than at `function`.
      const uint32_t function_start = tok_.start;
      next();
      node->a = parse_function(true, true, function_start, true);
    } else {
      // Reads a single assignment expression, so a top-level comma is not taken as part of the
      // exported value.
      node->a = parse_assignment();
      semicolon();
    }
    return finish(node);
  }
  JsNode* node = make(N::ExportNamedDeclaration, start);
  if (at(K::LBrace)) {
    next();
    const size_t mark = list_mark();
    while (!at(K::RBrace) && !at(K::Eof)) {
      JsNode* specifier = make(N::ExportSpecifier, tok_.start);
      specifier->a = parse_module_export_name();
      if (eat_word(JsWord::As)) {
        specifier->b = parse_module_export_name();
      } else {
        // Makes a second node instead of sharing the first. In `export { a }` the local `a` may
        // become a reference below, while the exported `a` must stay a plain name.
        JsNode* exported = make(specifier->a->kind, specifier->a->start);
        exported->text = specifier->a->text;
        exported->end = specifier->a->end;
        specifier->b = exported;
      }
      push(finish(specifier));
      if (!at(K::RBrace)) expect(K::Comma);
    }
    take_list(node, mark);
    expect(K::RBrace);
    if (eat_word(JsWord::From)) {
      node->b = parse_module_source();
      node->c = parse_import_attributes();
    } else {
      // Without `from`, the local names are references to declarations here.
      for (JsNode* specifier : node->list()) {
        JsNode* local = specifier->a;
        if (failed()) break;
        if (local->kind == N::StringLiteral) {
          fail_at(local, "A string export name needs a 'from' clause");
        } else if (is_reserved_in_module(js_word(local->text))) {
          fail_at(local, "Unexpected reserved word");
        } else {
          // The kind is set before the name is queued, because numbering skips a node that is
          // neither a reference nor a binding.
          local->kind = N::IdentifierReference;
          number_name(local);
        }
      }
    }
    semicolon();
    return finish(node);
  }
  if (at_word(JsWord::Var) || at_word(JsWord::Let) || at_word(JsWord::Const)) {
    const JsVariableKind kind = at_word(JsWord::Var)   ? JsVariableKind::Var
                                : at_word(JsWord::Let) ? JsVariableKind::Let
                                                       : JsVariableKind::Const;
    node->a = parse_variable_declaration(kind, false);
    semicolon();
    finish(node->a);
  } else if (at_word(JsWord::Function)) {
    node->a = parse_function(true, false, tok_.start, false);
  } else if (at_word(JsWord::Class)) {
    node->a = parse_class(true, false);
  } else if (at_word(JsWord::Async)) {
    const uint32_t function_start = tok_.start;
    next();
    // Unlike `export default`, this form has no expression to fall back on, so `async` can be
    // consumed first and anything but `function` on the same line is an error.
    if (!at_word(JsWord::Function) || tok_.newline_before) {
      unexpected();
      return error_node();
    }
    node->a = parse_function(true, true, function_start, false);
  } else {
    unexpected();
    return error_node();
  }
  return finish(node);
}

}  // namespace vesk
