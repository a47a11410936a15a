// The word table.
#include "vesk_js_parser/token.h"

namespace vesk {

// Finds the JsWord of a name by its first letter and length, then by comparing it with the words
// of that length. A name that matches none gives None. The spelling alone decides: whether a word
// is reserved is left to the order of the enum, which is_reserved_in_module tests as a range.
JsWord js_word(std::string_view name) {
  // The empty test must come first, since name[0] is read next. The words run from `as` to
  // `yield`, so a first character outside 'a' to 'y' rules a name out at once; a word starting
  // with 'z' would need the bound moved.
  if (name.empty() || name[0] < 'a' || name[0] > 'y') return JsWord::None;
  // A name is compared only with words of its own length, so a new word must be listed under the
  // right case or it is never found. Each case ends in a return, so none falls through to the
  // next.
  switch (name.size()) {
    case 2:
      if (name == "as") return JsWord::As;
      if (name == "do") return JsWord::Do;
      if (name == "if") return JsWord::If;
      if (name == "in") return JsWord::In;
      // Contextual words such as `of` are found in the same way as reserved ones, so a result
      // other than None does not mean that the name is forbidden as an identifier.
      if (name == "of") return JsWord::Of;
      return JsWord::None;
    case 3:
      if (name == "for") return JsWord::For;
      if (name == "get") return JsWord::Get;
      if (name == "let") return JsWord::Let;
      if (name == "new") return JsWord::New;
      if (name == "set") return JsWord::Set;
      if (name == "try") return JsWord::Try;
      if (name == "var") return JsWord::Var;
      return JsWord::None;
    case 4:
      if (name == "case") return JsWord::Case;
      if (name == "else") return JsWord::Else;
      if (name == "enum") return JsWord::Enum;
      if (name == "eval") return JsWord::Eval;
      if (name == "from") return JsWord::From;
      if (name == "meta") return JsWord::Meta;
      if (name == "null") return JsWord::Null;
      if (name == "this") return JsWord::This;
      if (name == "true") return JsWord::True;
      if (name == "void") return JsWord::Void;
      if (name == "with") return JsWord::With;
      return JsWord::None;
    case 5:
      if (name == "async") return JsWord::Async;
      if (name == "await") return JsWord::Await;
      if (name == "break") return JsWord::Break;
      if (name == "catch") return JsWord::Catch;
      if (name == "class") return JsWord::Class;
      if (name == "const") return JsWord::Const;
      if (name == "false") return JsWord::False;
      if (name == "super") return JsWord::Super;
      if (name == "throw") return JsWord::Throw;
      if (name == "while") return JsWord::While;
      if (name == "yield") return JsWord::Yield;
      return JsWord::None;
    case 6:
      if (name == "delete") return JsWord::Delete;
      if (name == "export") return JsWord::Export;
      if (name == "import") return JsWord::Import;
      if (name == "public") return JsWord::Public;
      if (name == "return") return JsWord::Return;
      if (name == "static") return JsWord::Static;
      if (name == "switch") return JsWord::Switch;
      if (name == "target") return JsWord::Target;
      if (name == "typeof") return JsWord::Typeof;
      return JsWord::None;
    case 7:
      if (name == "default") return JsWord::Default;
      if (name == "extends") return JsWord::Extends;
      if (name == "finally") return JsWord::Finally;
      if (name == "package") return JsWord::Package;
      if (name == "private") return JsWord::Private;
      return JsWord::None;
    case 8:
      if (name == "continue") return JsWord::Continue;
      if (name == "debugger") return JsWord::Debugger;
      if (name == "function") return JsWord::Function;
      return JsWord::None;
    case 9:
      if (name == "arguments") return JsWord::Arguments;
      if (name == "interface") return JsWord::Interface;
      if (name == "protected") return JsWord::Protected;
      if (name == "prototype") return JsWord::Prototype;
      return JsWord::None;
    case 10:
      if (name == "implements") return JsWord::Implements;
      if (name == "instanceof") return JsWord::Instanceof;
      return JsWord::None;
    case 11:
      if (name == "constructor") return JsWord::Constructor;
      return JsWord::None;
    // Names of one character or of more than eleven end here.
    default:
      return JsWord::None;
  }
}

}  // namespace vesk
