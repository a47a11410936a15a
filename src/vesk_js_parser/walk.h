// The source-order walk over a JavaScript tree, with a step per kind of node
// that the analyses act at.
#pragma once

#include "vesk_js_parser/ast.h"

namespace vesk {

/// A visitor of `walk_js`. Every step returns whether the walk descends
/// into the node's children. `enter` is called first at every node; its
/// default calls the step of the node's kind (or descends). `leave` is
/// called after the children of every node that `enter` was called with,
/// whatever `enter` returned.
class JsVisitor {
 public:
  virtual ~JsVisitor() = default;

  virtual bool enter(const JsNode& node);
  virtual void leave(const JsNode&) {}

  /// A call, the call of an optional chain (`a?.()`) included.
  virtual bool visit_call(const JsNode&) { return true; }
  /// An assignment expression, any operator.
  virtual bool visit_assignment(const JsNode&) { return true; }
  /// A function declaration or expression, object methods, getters and
  /// setters and the function of a class method included.
  virtual bool visit_function(const JsNode&) { return true; }
  virtual bool visit_arrow(const JsNode&) { return true; }
  /// A class method, getter, setter or constructor (before its function).
  virtual bool visit_method(const JsNode&) { return true; }
  /// A class field (its key and initialiser).
  virtual bool visit_class_field(const JsNode&) { return true; }
  virtual bool visit_static_block(const JsNode&) { return true; }
};

/// Walks `root` and everything below it in source order (pre-order), with
/// an explicit stack: any depth of tree is walked in constant C stack.
void walk_js(const JsNode& root, JsVisitor& visitor);

}  // namespace vesk
