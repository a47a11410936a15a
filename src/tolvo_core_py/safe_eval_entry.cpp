// Python entry function of the safe_eval submodule.
#include "python_safe_eval/transform_source.h"
#include "tolvo_core_py/call.h"
#include "tolvo_core_py/entry.h"
#include "tolvo_core_py/registry.h"

namespace tolvo::py {
namespace {

// Exposes the expression rewriter to Python as a function of one argument, `source`. A call
// arrives through the method table, has its arguments read by the signature, passes the text to
// the rewriter and returns the new source as a str. Nothing is evaluated here: the result is text,
// and a refused expression becomes a SyntaxError.
constexpr const char* kSourceParam[] = {"source"};
constexpr Signature kSafeEval{"safe_eval", nullptr, kSourceParam, 0, 1, {}};

// In the fastcall convention `args` holds the positional values followed by the keyword values,
// and `kwnames` names the latter or is null when there are none. read_args sorts both into one
// slot, so `safe_eval("x")` and `safe_eval(source="x")` reach the same code.
PyObject* safe_eval_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kSafeEval, args, nargs, kwnames));
    // The view does not own its characters. It stays valid because the caller keeps the argument
    // alive for the length of the call, so it must not be stored beyond it.
    const std::string_view source = TOLVO_TRY(for_argument("source", extract_str(a[0])));
    std::expected<std::string, std::string> text = safe_eval::safe_eval(source);
    // The rewriter reports failure as a plain message without a position, and that message becomes
    // the text of the exception.
    if (!text) return fail(PyExc_SyntaxError, std::move(text.error()));
    return to_py(*text);
  });
}

// CPython takes the first line, up to the `--` marker, as `__text_signature__` and shows the rest
// as `__doc__`. The name there must match the method name or the split does not happen. The ranges
// in the examples are half-open: in `my_var + 1` the name fills bytes 0 to 5, hence (0, 6).
constexpr const char kSafeEvalDoc[] =
    "safe_eval(source)\n--\n\n"
    "Transform a Python expression string to make it safe for evaluation.\n"
    "\n"
    "The expression is rewritten so that everything through which it could reach\n"
    "data or code goes through a call of a sandbox function. Each call receives the\n"
    "names `context` and `source` and the byte range (start, end) of the rewritten\n"
    "node in `source` before its own arguments; whoever evaluates the result\n"
    "supplies these names and the functions `variable`, `call`, `attribute`,\n"
    "`subscript`, `assign`, `slice`, `format`, `template` and `interpolation`.\n"
    "\n"
    "**Args:**\n"
    "\n"
    "- source: One Python expression. It may span several lines.\n"
    "\n"
    "**Returns:**\n"
    "\n"
    "The rewritten expression as Python source text.\n"
    "\n"
    "**Raises:**\n"
    "\n"
    "- SyntaxError: If the input is not valid Python syntax or contains forbidden constructs.\n"
    "\n"
    "**Examples:**\n"
    "\n"
    "    >>> safe_eval(\"my_var + 1\")\n"
    "    \"variable(context, source, (0, 6), 'my_var') + 1\"\n"
    "    >>> safe_eval(\"obj.attr\")\n"
    "    \"attribute(context, source, (0, 8), variable(context, source, (0, 3), 'obj'), 'attr')\"\n"
    "    >>> safe_eval(\"[x for x in items if x]\")\n"
    "    \"[x for x in variable(context, source, (12, 17), 'items') if x]\"\n"
    "\n"
    "**Transformations:**\n"
    "\n"
    "1. Variable access: `x` becomes `variable(context, source, (start, end), 'x')`;\n"
    "   names bound by the expression's own lambdas and comprehensions stay as\n"
    "   they are.\n"
    "2. Function calls: `f(a, k=b)` becomes `call(..., f, a, k=b)`.\n"
    "3. Attribute access: `obj.attr` becomes `attribute(..., obj, 'attr')`.\n"
    "4. Subscript access: `obj[key]` becomes `subscript(..., obj, key)`.\n"
    "5. Walrus operator: `x := value` becomes `assign(..., 'x', value)`.\n"
    "6. Slice notation, as a consequence of subscripts: `a:b:c` becomes\n"
    "   `slice(..., a, b, c)` with `None` for a missing part.\n"
    "7. F-strings, as a consequence of the above: `f\"a{x!r:>5}\"` becomes\n"
    "   `format(..., 'a{}', (x, 'r', '>5'))`; literal braces are doubled in the text.\n"
    "8. T-strings, likewise: `t\"a{x}\"` becomes\n"
    "   `template(..., 'a', interpolation(..., x, '', None, ''))`.\n"
    "\n"
    "`await`, `yield`, asynchronous comprehensions, `:=` that rebinds a lambda\n"
    "parameter or comprehension variable, and lambdas or comprehensions that bind\n"
    "one of the sandbox's own names are refused.";

// The flags must match the parameter list of safe_eval_entry, because CPython picks the calling
// convention from them alone. The table needs no null entry at its end, since it is handed out as
// a span that carries its length.
PyMethodDef functions[] = {
    {"safe_eval", as_pycfunction(safe_eval_entry), METH_FASTCALL | METH_KEYWORDS, kSafeEvalDoc},
};

}  // namespace

std::span<PyMethodDef> safe_eval_functions() { return functions; }

}  // namespace tolvo::py
