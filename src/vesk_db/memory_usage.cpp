// Heap measures of the source database's values and the walk over a parsed
// module's syntax tree.
#include "vesk_db/memory_usage.h"

#include <variant>
#include <vector>

#include "vesk_memory_usage/heap_size.h"
#include "vesk_memory_usage/heap_tracker.h"
#include "vesk_python_ast/mod.h"
#include "vesk_support/read_ahead.h"

namespace vesk::db {
namespace {

using memory::heap_bytes;

// The containers a node record holds itself: list blocks, boxes, identifier
// buffers (shared allocations), literal texts. Child nodes stored in place or
// in those containers are measured when the walk reaches them.
class NodeContainers {
 public:
  // Keeps a reference to the caller's set, which must outlive this visitor. The set carries the
  // identifier buffers already counted, so passing a used set changes the total.
  explicit NodeContainers(memory::SeenAllocations& seen) : seen_(seen) {}

  // The overloads return nothing and add to this sum, so a single visitor object has to see the
  // whole module.
  size_t total = 0;

  void operator()(const ModModule& n) { list(n.body); }
  void operator()(const ModExpression& n) { box(n.body); }
  // A body of three statements adds one list block here. What the three statements hold themselves
  // is added when their own table entries are visited.
  void operator()(const StmtFunctionDef& n) {
    list(n.decorator_list);
    identifier(n.name);
    box(n.type_params);
    box(n.parameters);
    box(n.returns);
    list(n.body);
  }
  void operator()(const StmtClassDef& n) {
    list(n.decorator_list);
    identifier(n.name);
    box(n.type_params);
    box(n.arguments);
    list(n.body);
  }
  void operator()(const StmtReturn& n) { box(n.value); }
  void operator()(const StmtDelete& n) { list(n.targets); }
  void operator()(const StmtTypeAlias& n) {
    box(n.name);
    box(n.type_params);
    box(n.value);
  }
  void operator()(const StmtAssign& n) {
    list(n.targets);
    box(n.value);
  }
  void operator()(const StmtAugAssign& n) {
    box(n.target);
    box(n.value);
  }
  void operator()(const StmtAnnAssign& n) {
    box(n.target);
    box(n.annotation);
    box(n.value);
  }
  void operator()(const StmtFor& n) {
    box(n.target);
    box(n.iter);
    list(n.body);
    list(n.orelse);
  }
  void operator()(const StmtWhile& n) {
    box(n.test);
    list(n.body);
    list(n.orelse);
  }
  void operator()(const StmtIf& n) {
    box(n.test);
    list(n.body);
    list(n.elif_else_clauses);
  }
  void operator()(const StmtWith& n) {
    list(n.items);
    list(n.body);
  }
  void operator()(const StmtMatch& n) {
    box(n.subject);
    list(n.cases);
  }
  void operator()(const StmtRaise& n) {
    box(n.exc);
    box(n.cause);
  }
  void operator()(const StmtTry& n) {
    list(n.body);
    list(n.handlers);
    list(n.orelse);
    list(n.finalbody);
  }
  void operator()(const StmtAssert& n) {
    box(n.test);
    box(n.msg);
  }
  void operator()(const StmtImport& n) { list(n.names); }
  void operator()(const StmtImportFrom& n) {
    identifier(n.module);
    list(n.names);
  }
  // The names have to be counted along with the list, because the Identifier overload adds nothing
  // when the walk reaches them.
  void operator()(const StmtGlobal& n) { identifiers(n.names); }
  void operator()(const StmtNonlocal& n) { identifiers(n.names); }
  void operator()(const StmtExpr& n) { box(n.value); }
  void operator()(const StmtPass&) {}
  void operator()(const StmtBreak&) {}
  void operator()(const StmtContinue&) {}
  void operator()(const StmtIpyEscapeCommand& n) { text(n.value); }

  void operator()(const ExprBoolOp& n) { list(n.values); }
  void operator()(const ExprNamed& n) {
    box(n.target);
    box(n.value);
  }
  void operator()(const ExprBinOp& n) {
    box(n.left);
    box(n.right);
  }
  void operator()(const ExprUnaryOp& n) { box(n.operand); }
  void operator()(const ExprLambda& n) {
    box(n.parameters);
    box(n.body);
  }
  void operator()(const ExprIf& n) {
    box(n.test);
    box(n.body);
    box(n.orelse);
  }
  void operator()(const ExprDict& n) { list(n.items); }
  void operator()(const ExprSet& n) { list(n.elts); }
  void operator()(const ExprListComp& n) {
    box(n.elt);
    list(n.generators);
  }
  void operator()(const ExprSetComp& n) {
    box(n.elt);
    list(n.generators);
  }
  void operator()(const ExprDictComp& n) {
    box(n.key);
    box(n.value);
    list(n.generators);
  }
  void operator()(const ExprGenerator& n) {
    box(n.elt);
    list(n.generators);
  }
  void operator()(const ExprAwait& n) { box(n.value); }
  void operator()(const ExprYield& n) { box(n.value); }
  void operator()(const ExprYieldFrom& n) { box(n.value); }
  void operator()(const ExprCompare& n) {
    box(n.left);
    list(n.ops);
    list(n.comparators);
  }
  // The arguments node is measured when the walk reaches it.
  void operator()(const ExprCall& n) { box(n.func); }
  // Only the alternative that holds a list of parts owns a block. With any other alternative the
  // value lies inside the expression record and adds nothing here.
  void operator()(const ExprFString& n) {
    if (const auto* parts = std::get_if<ThinList<FStringPart>>(&n.value.inner)) list(*parts);
  }
  void operator()(const ExprTString& n) {
    if (const auto* parts = std::get_if<ThinList<TString>>(&n.value.inner)) list(*parts);
  }
  void operator()(const ExprStringLiteral& n) {
    if (const auto* parts = std::get_if<ConcatenatedStringLiteral>(&n.value.inner)) list(parts->strings());
  }
  void operator()(const ExprBytesLiteral& n) {
    if (const auto* parts = std::get_if<ThinList<BytesLiteral>>(&n.value.inner)) list(*parts);
  }
  // Only big integers add bytes: the string object, plus its text when that exceeds the inline
  // capacity. Text of exactly that capacity adds the object alone; one byte more adds the whole
  // text length, not just the excess.
  void operator()(const ExprNumberLiteral& n) {
    if (const Int* value = std::get_if<Int>(&n.value); value && value->is_big())
      total += sizeof(std::string) + (value->big_text().size() > memory::kStringInlineCapacity ? value->big_text().size() : 0);
  }
  void operator()(const ExprBooleanLiteral&) {}
  void operator()(const ExprNoneLiteral&) {}
  void operator()(const ExprEllipsisLiteral&) {}
  void operator()(const ExprAttribute& n) {
    box(n.value);
    identifier(n.attr);
  }
  void operator()(const ExprSubscript& n) {
    box(n.value);
    box(n.slice);
  }
  void operator()(const ExprStarred& n) { box(n.value); }
  void operator()(const ExprName& n) { name(n.id); }
  void operator()(const ExprList& n) { list(n.elts); }
  void operator()(const ExprTuple& n) { list(n.elts); }
  void operator()(const ExprSlice& n) {
    box(n.lower);
    box(n.upper);
    box(n.step);
  }
  void operator()(const ExprIpyEscapeCommand& n) { text(n.value); }

  void operator()(const ExceptHandler& n) {
    box(n.type);
    identifier(n.name);
    list(n.body);
  }
  void operator()(const InterpolatedElement& n) {
    box(n.expression);
    // The debug text is measured by its length rather than by an allocated block, so text_bytes
    // applies the inline limit itself.
    if (n.debug_text) text_bytes(n.debug_text->text().size());
    // The format spec has no entry of its own: its list is counted here,
    // its elements have entries.
    box(n.format_spec);
    if (n.format_spec) list(n.format_spec->elements);
  }
  void operator()(const InterpolatedStringLiteralElement& n) { text(n.value); }
  void operator()(const InterpolatedStringFormatSpec& n) { list(n.elements); }

  void operator()(const PatternMatchValue& n) { box(n.value); }
  void operator()(const PatternMatchSingleton&) {}
  void operator()(const PatternMatchSequence& n) { list(n.patterns); }
  void operator()(const PatternMatchMapping& n) {
    list(n.keys);
    list(n.patterns);
    identifier(n.rest);
  }
  // As with a call, the argument lists are left out here and counted by the PatternArguments
  // overload.
  void operator()(const PatternMatchClass& n) { box(n.cls); }
  void operator()(const PatternMatchStar& n) { identifier(n.name); }
  void operator()(const PatternMatchAs& n) {
    box(n.pattern);
    identifier(n.name);
  }
  void operator()(const PatternMatchOr& n) { list(n.patterns); }
  void operator()(const PatternArguments& n) {
    list(n.patterns);
    list(n.keywords);
  }
  void operator()(const PatternKeyword& n) { identifier(n.attr); }

  void operator()(const TypeParamTypeVar& n) {
    identifier(n.name);
    box(n.bound);
    box(n.default_);
  }
  void operator()(const TypeParamTypeVarTuple& n) {
    identifier(n.name);
    box(n.default_);
  }
  void operator()(const TypeParamParamSpec& n) {
    identifier(n.name);
    box(n.default_);
  }
  void operator()(const TypeParams& n) { list(n.type_params); }

  // The comprehension record lies in its holder's generators list and is paid for by that block,
  // so just the list of conditions is added.
  void operator()(const Comprehension& n) { list(n.ifs); }
  void operator()(const Arguments& n) {
    list(n.args);
    list(n.keywords);
  }
  // The three lists pay for their ParameterWithDefault records, and the two boxes for a Parameter
  // each. Names, annotations and defaults are added by the overloads of those records.
  void operator()(const Parameters& n) {
    list(n.posonlyargs);
    list(n.args);
    box(n.vararg);
    list(n.kwonlyargs);
    box(n.kwarg);
  }
  void operator()(const Parameter& n) {
    identifier(n.name);
    box(n.annotation);
  }
  void operator()(const ParameterWithDefault& n) { box(n.default_); }
  void operator()(const Keyword& n) { identifier(n.arg); }
  void operator()(const Alias& n) {
    identifier(n.name);
    identifier(n.asname);
  }
  void operator()(const WithItem& n) { box(n.optional_vars); }
  void operator()(const MatchCase& n) {
    box(n.guard);
    list(n.body);
  }
  // The record lies in the decorator_list of its function or class, so that list's block already
  // covers it.
  void operator()(const Decorator&) {}
  void operator()(const ElifElseClause& n) { list(n.body); }
  void operator()(const FString& n) { list(n.elements); }
  void operator()(const TString& n) { list(n.elements); }
  void operator()(const StringLiteral& n) { text(n.value); }
  void operator()(const BytesLiteral& n) { text(n.value); }
  // Identifiers are counted with the record that holds them.
  void operator()(const Identifier&) {}

 private:
  template <class T>
  void list(const ThinList<T>& values) {
    // Takes the allocated block, not the number of elements, so unused capacity counts as well.
    // The elements are stored in the block and must not be added again by their own overloads.
    total += values.allocated_bytes();
  }
  template <class T>
  void box(const Box<T>&) {
    // A Box is counted without a test, whereas an OptBox below adds nothing when empty. Just the
    // size of the boxed record is added; containers inside it belong to that record's own visit.
    total += sizeof(T);
  }
  template <class T>
  void box(const OptBox<T>& value) {
    if (value) total += sizeof(T);
  }
  void identifier(const Identifier& value) { name(value.id); }
  void identifier(const std::optional<Identifier>& value) {
    // An absent identifier, such as an import without an alias, adds nothing.
    if (value) name(value->id);
  }
  void identifiers(const ThinList<Identifier>& values) {
    list(values);
    for (const Identifier& value : values) name(value.id);
  }
  // An identifier buffer is shared between clones: one count per set.
  void name(const Name& value) {
    // The null test comes first so that names without a heap block never enter the set. insert
    // must report true for a new address only: three names sharing a 32-byte block then add 32
    // once, not 96.
    if (const void* block = value.heap_address(); block && seen_.insert(block)) total += value.heap_block_bytes();
  }
  // Unlike names, literal texts are not looked up in the set, so each one adds its block in full.
  void text(const Text& value) { total += value.heap_block_bytes(); }
  void text_bytes(size_t size) { total += size > Text::kInlineCapacity ? size : 0; }

  memory::SeenAllocations& seen_;
};


}  // namespace

// Sums the containers of every node by walking the module's flat node table instead of recursing
// through the tree. Nothing from the read-ahead step enters the sum, so both settings of the
// parameter give the same total. The tokens, errors and table storage are left to
// indexed_module_heap_bytes.
template <ReadAhead kReadAhead>
size_t tree_heap_bytes(const IndexedModule& module, memory::SeenAllocations& seen) {
  NodeContainers containers(seen);
  // The root is measured directly, ahead of the table walk, so that the list or box holding the
  // module's body is included.
  containers(module.parsed.syntax);
  auto measure = [&](NodeEntry entry) {
    const void* a = entry.address;
    // The address is untyped, so the tag alone decides the cast, and a case that names the wrong
    // type would compile and read the wrong memory. Sum types such as Stmt and Expr dispatch once
    // more to reach the concrete record, while plain records go straight to their overload.
    switch (entry.tag) {
      case NodeTag::Stmt: static_cast<const PyStmt*>(a)->visit(containers); break;
      case NodeTag::Expr: static_cast<const PyExpr*>(a)->visit(containers); break;
      case NodeTag::ExceptHandler: containers(*static_cast<const ExceptHandler*>(a)); break;
      case NodeTag::InterpolatedElement:
        std::visit(containers, *static_cast<const InterpolatedStringElement*>(a));
        break;
      case NodeTag::Pattern: static_cast<const Pattern*>(a)->visit(containers); break;
      case NodeTag::TypeParam: static_cast<const TypeParam*>(a)->visit(containers); break;
      case NodeTag::PatternArguments: containers(*static_cast<const PatternArguments*>(a)); break;
      case NodeTag::PatternKeyword: containers(*static_cast<const PatternKeyword*>(a)); break;
      case NodeTag::Comprehension: containers(*static_cast<const Comprehension*>(a)); break;
      case NodeTag::Arguments: containers(*static_cast<const Arguments*>(a)); break;
      case NodeTag::Parameters: containers(*static_cast<const Parameters*>(a)); break;
      case NodeTag::Parameter: containers(*static_cast<const Parameter*>(a)); break;
      case NodeTag::ParameterWithDefault: containers(*static_cast<const ParameterWithDefault*>(a)); break;
      case NodeTag::Keyword: containers(*static_cast<const Keyword*>(a)); break;
      case NodeTag::Alias: containers(*static_cast<const Alias*>(a)); break;
      case NodeTag::WithItem: containers(*static_cast<const WithItem*>(a)); break;
      case NodeTag::MatchCase: containers(*static_cast<const MatchCase*>(a)); break;
      case NodeTag::Decorator: containers(*static_cast<const Decorator*>(a)); break;
      case NodeTag::ElifElseClause: containers(*static_cast<const ElifElseClause*>(a)); break;
      case NodeTag::TypeParams: containers(*static_cast<const TypeParams*>(a)); break;
      case NodeTag::FString: containers(*static_cast<const FString*>(a)); break;
      case NodeTag::TString: containers(*static_cast<const TString*>(a)); break;
      case NodeTag::StringLiteral: containers(*static_cast<const StringLiteral*>(a)); break;
      case NodeTag::BytesLiteral: containers(*static_cast<const BytesLiteral*>(a)); break;
      case NodeTag::Identifier: break;  // counted with its holder
      // Tags without a case of their own end up here, so a newly added tag draws no missing-case
      // warning from the switch.
      default: visit_node(node_of_entry(entry.tag, a), containers); break;
    }
  };
  // The walk waits on memory: a block's nodes are all asked for before the
  // first of them is measured.
  NodeEntry entries[64];
  for (const NodeBlock& block : module.table.blocks) {
    // The array is reused for each block, and just the first count entries belong to the current
    // one. A block must never decode to more than the 64 entries the array holds.
    const uint32_t count = module.table.decode_block(block, entries);
    for (uint32_t i = 0; i < count; ++i) read_ahead<kReadAhead>(entries[i].address);
    for (uint32_t i = 0; i < count; ++i) measure(entries[i]);
  }
  return containers.total;
}

// The template's body is in this source file, so other files can link only against the settings
// instantiated here. A further ReadAhead setting would need its own line.
template size_t tree_heap_bytes<ReadAhead::On>(const IndexedModule&, memory::SeenAllocations&);
template size_t tree_heap_bytes<ReadAhead::Off>(const IndexedModule&, memory::SeenAllocations&);

size_t file_heap_bytes(const FileLocation& path, const std::optional<SourceText>& source_text_override) {
  // The path's string is always measured, the override only when one is set. An override goes
  // through the SourceText measure below and is therefore treated as a shared payload.
  return heap_bytes(path.path) + (source_text_override ? heap_bytes(*source_text_override) : 0);
}

size_t file_root_heap_bytes(const std::string& path) { return heap_bytes(path); }

size_t heap_bytes(const SourceText& text) {
  const SourceText::Payload& payload = *text.payload_;
  // The payload's address is the key, so copies of a SourceText that point to one payload can be
  // recognised as the same allocation. The payload pointer must be set, because it is dereferenced
  // before this call.
  return memory::shared_value(&payload, [&] {
    size_t total = sizeof(SourceText::Payload);
    // Content that is not a string adds nothing beyond the payload's own size. The failure message
    // is tested separately, so a payload with both text and a recorded failure counts both.
    if (const auto* content = std::get_if<std::string>(&payload.content)) total += heap_bytes(*content);
    if (payload.read_failure) total += heap_bytes(payload.read_failure->message);
    return total;
  });
}

size_t heap_bytes(const std::shared_ptr<const LineIndex>& index) {
  return memory::shared_value(index.get(), [&] {
    // Capacities are used rather than sizes, so reserved but unused room counts too. Room for 8
    // line starts and 2 block counts adds 8 * sizeof(TextSize) + 8 bytes to the object.
    return sizeof(LineIndex) + index->line_starts_capacity() * sizeof(TextSize) +
           index->block_counts_capacity() * sizeof(uint32_t);
  });
}

size_t heap_bytes(const DirectoryListingResult& listing) {
  // A failed listing counts its message by length, with no allowance for inline storage: the
  // query's 54-character message about system paths counts as 54.
  if (!listing) return listing.error().message.size();
  // Size stands in for capacity here, which fits because the query shrinks the vector before
  // sharing it. Names stored on the heap are added one by one below.
  size_t total = listing->entries.size() * sizeof(DirectoryListingEntry);
  for (const DirectoryListingEntry& entry : listing->entries)
    total += memory::short_string_heap_bytes(entry.name.on_heap(), entry.name.size());
  return total;
}

// Leaves out the IndexedModule object itself, which the caller adds. When one set is passed for
// several modules, an identifier buffer they share counts with the first module only, so the
// result depends on the order of calls.
size_t indexed_module_heap_bytes(const IndexedModule& module, memory::SeenAllocations& seen) {
  const PyParsedModule& parsed = module.parsed;
  size_t total = tree_heap_bytes<ReadAhead::On>(module, seen);
  total += heap_bytes(parsed.tokens);
  // The callback supplies what an error holds beyond its own record. owned_text may give null, and
  // such an error adds nothing extra.
  total += heap_bytes(parsed.errors, [](const PyParseError& error) {
    const std::string* text = error.error.owned_text();
    return text ? heap_bytes(*text) : 0;
  });
  total += heap_bytes(parsed.unsupported_syntax_errors);
  // The node table has storage of its own besides the tree it indexes, so its blocks and words are
  // added separately.
  total += heap_bytes(module.table.blocks) + heap_bytes(module.table.words);
  return total;
}

size_t heap_bytes(const ParsedModule& parsed) {
  // The local shared pointer keeps the module alive until the walk is done. A handle without a
  // module measures as zero.
  const std::shared_ptr<const IndexedModule> module = parsed.module();
  if (!module) return 0;
  // Always a set of its own, never the run's: the module counts in full, and
  // its identifier buffers once each.
  memory::SeenAllocations own;
  return sizeof(IndexedModule) + indexed_module_heap_bytes(*module, own);
}

}  // namespace vesk::db
