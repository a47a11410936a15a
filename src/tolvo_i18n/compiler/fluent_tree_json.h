// The JSON form of the Fluent syntax tree, of source slices and of parsed
// catalogs, as link units carry them.
//
// Writing is canonical: members in fixed order, a "type" member first where
// the node has one, absent optional nodes as null, slices as [text,start,end].
// Reading is lenient: unknown members are skipped, nullable members may be
// left out, the members of a "type"-tagged node may come in any order, an
// expression is tried as a select and then as an inline expression, and a
// comment's content may be one slice instead of a list.
#pragma once

#include <string>

#include "tolvo_i18n/compiler/parsed_catalog.h"
#include "vesk_fluent/shared_source_slice.h"
#include "vesk_fluent/syntax_tree.h"
#include "vesk_json/reader.h"

namespace tolvo::i18n {

/// Appends `slice` as [text,start,end].
void write_source_slice_json(const vesk::fluent::SharedSourceSlice& slice, std::string& out);
/// Reads [text,start,end] into a new buffer holding the text, with base =
/// start: "invalid compiled Fluent source range" unless end - start is the
/// text's byte length.
vesk::json::Result<vesk::fluent::SharedSourceSlice> read_source_slice_json(vesk::json::Reader& reader);

void write_message_json(const vesk::fluent::Message& message, std::string& out);
void write_term_json(const vesk::fluent::Term& term, std::string& out);
vesk::json::Result<vesk::fluent::Message> read_message_json(vesk::json::Reader& reader);
vesk::json::Result<vesk::fluent::Term> read_term_json(vesk::json::Reader& reader);

/// Appends {"digest":…,"messages":{…},"terms":{…}}, maps in key order.
void write_parsed_catalog_json(const ParsedCatalog& catalog, std::string& out);
/// Reads a parsed catalog (object or array form; a key repeated in
/// `messages` or `terms` keeps the later record).
vesk::json::Result<ParsedCatalog> read_parsed_catalog(vesk::json::Reader& reader);
/// The same; when a message or term fails to read, `failed_entry` is set to
/// "message " and its id, or "term -" and its id.
vesk::json::Result<ParsedCatalog> read_parsed_catalog_noting_entry(vesk::json::Reader& reader,
                                                                  std::string& failed_entry);

}  // namespace tolvo::i18n
