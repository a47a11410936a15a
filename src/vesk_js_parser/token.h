// The tokens of JavaScript: kinds, the reserved and contextual words, and
// the token value the scanner hands to the parser.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

enum class JsTokenKind : uint8_t {
  Eof,
  Identifier,  // also every keyword; `word` tells which
  PrivateName,
  Number,
  BigInt,
  String,
  Template,  // a part of a template literal; `template_tail` tells whether it ends it
  RegExp,
  // Punctuators.
  LBrace, RBrace, LParen, RParen, LBracket, RBracket,
  Dot, Ellipsis, Semicolon, Comma, Colon, Question, QuestionDot, Arrow, Hash,
  Lt, Gt, LtEq, GtEq, EqEq, NotEq, EqEqEq, NotEqEq,
  Plus, Minus, Star, Slash, Percent, StarStar, PlusPlus, MinusMinus,
  Shl, Shr, UShr, Amp, Pipe, Caret, Bang, Tilde, AmpAmp, PipePipe, QuestionQuestion,
  Eq, PlusEq, MinusEq, StarEq, SlashEq, PercentEq, StarStarEq, ShlEq, ShrEq, UShrEq,
  AmpEq, PipeEq, CaretEq, AmpAmpEq, PipePipeEq, QuestionQuestionEq,
  // Operator codes of keyword operators in the tree; the scanner returns
  // these words as Identifier tokens.
  In, Instanceof, Typeof, Void, Delete,
};

/// Whether `kind` is an assignment operator (`=` and the compound ones).
constexpr bool is_assignment_operator(JsTokenKind kind) {
  return kind >= JsTokenKind::Eq && kind <= JsTokenKind::QuestionQuestionEq;
}

/// Words with a meaning of their own. Reserved words come first, then the
/// words reserved in strict code, then the contextual ones.
enum class JsWord : uint8_t {
  None,
  // Reserved words.
  Await, Break, Case, Catch, Class, Const, Continue, Debugger, Default, Delete, Do, Else, Enum,
  Export, Extends, False, Finally, For, Function, If, Import, In, Instanceof, New, Null, Return,
  Super, Switch, This, Throw, True, Try, Typeof, Var, Void, While, With, Yield,
  // Reserved in strict code.
  Implements, Interface, Let, Package, Private, Protected, Public, Static,
  // Contextual.
  Arguments, As, Async, Constructor, Eval, From, Get, Meta, Of, Prototype, Set, Target,
};

/// The word of an identifier's name, or None.
JsWord js_word(std::string_view name);

/// Whether `word` may never name a binding or reference in module code
/// (reserved words, strict reserved words, `await` and `yield`).
constexpr bool is_reserved_in_module(JsWord word) {
  return word >= JsWord::Await && word <= JsWord::Static;
}

/// One token. `value` is the identifier's decoded name, the string's value,
/// or a template part's cooked text; it views the source when nothing was
/// decoded, else text in the parse's arena.
struct JsToken {
  JsTokenKind kind = JsTokenKind::Eof;
  JsWord word = JsWord::None;
  /// A line terminator lies between the previous token and this one.
  bool newline_before = false;
  /// The identifier was spelled with a `\u` escape.
  bool escaped = false;
  /// Template part: it ends the literal (`` ` `` rather than `${`).
  bool template_tail = false;
  /// Template part: an escape is invalid, so there is no cooked text.
  bool invalid_escape = false;
  uint32_t start = 0;
  uint32_t end = 0;
  std::string_view value;
};

}  // namespace vesk
