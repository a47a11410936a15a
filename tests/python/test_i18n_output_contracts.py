"""Output contracts on real data: for each language pack compiled as one
project, every output's contract against the variables fluent.syntax's tree
reaches through the output's pattern and the messages and terms it
references."""

import os

import pytest

from i18n_catalogs import CORPUS, language_pack_project

FULL = os.environ.get("TOLVO_ORACLE_STEP") == "1"


class Unresolvable(Exception):
    """The output's owner-source graph cannot be typed: a missing message,
    output or term, a term with variables, or a cycle."""


def expected_contracts(files):
    """Output name -> sorted variable names, or None where it is unresolvable."""
    from fluent.syntax import ast, parse

    owner = {}  # message id -> (message, terms of its file)
    outputs = []
    for _, source in files:
        body = parse(source).body
        terms = {entry.id.name: entry for entry in body if isinstance(entry, ast.Term)}
        for entry in body:
            if isinstance(entry, ast.Message) and entry.id.name not in owner:
                owner[entry.id.name] = (entry, terms)

    def pattern_of(message_id, attribute):
        if message_id not in owner:
            raise Unresolvable
        message, terms = owner[message_id]
        if attribute is None:
            pattern = message.value
        else:
            pattern = next((a.value for a in message.attributes if a.id.name == attribute), None)
        if pattern is None:
            raise Unresolvable
        return pattern, terms

    def references(pattern):
        """(variables, message references, term references) of a pattern."""
        variables, messages, term_refs = set(), [], []
        stack = [pattern]
        while stack:
            node = stack.pop()
            if isinstance(node, ast.VariableReference):
                variables.add(node.id.name)
            elif isinstance(node, ast.MessageReference):
                messages.append((node.id.name, node.attribute.name if node.attribute else None))
                continue
            elif isinstance(node, ast.TermReference):
                term_refs.append(node.id.name)
            for value in vars(node).values():
                for child in value if isinstance(value, list) else [value]:
                    if isinstance(child, ast.SyntaxNode) and not isinstance(child, ast.Span):
                        stack.append(child)
        return variables, messages, term_refs

    memo = {}

    def contract(key, path=()):
        if key in path:
            raise Unresolvable
        if key not in memo:
            pattern, terms = pattern_of(*key)
            variables, messages, term_refs = references(pattern)
            found = set(variables)
            for reference in messages:
                found |= contract(reference, path + (key,))
            for name in term_refs:
                found |= term_contract(name, terms, (), path + (key,))
            memo[key] = found
        return memo[key]

    def term_contract(name, terms, term_path, path):
        if name in term_path or name not in terms:
            raise Unresolvable
        variables, messages, inner = references(terms[name].value)
        if variables:
            raise Unresolvable
        found = set()
        for reference in messages:
            found |= contract(reference, path)
        for term in inner:
            found |= term_contract(term, terms, term_path + (name,), path)
        return found

    expected = {}
    for message_id, (message, _) in owner.items():
        keys = ([(message_id, None)] if message.value is not None else []) + [
            (message_id, attribute.id.name) for attribute in message.attributes]
        for key in keys:
            name = key[0] + (f".{key[1]}" if key[1] else "")
            try:
                expected[name] = sorted(contract(key))
            except Unresolvable:
                expected[name] = None
    return expected


def test_language_pack_contracts(hooks):
    if not CORPUS.is_dir():
        pytest.skip("the Fluent corpus is unpacked by scripts/setup --test")
    for pack in (["ar", "de", "fr", "ja"] if FULL else ["de"]):
        files, request = language_pack_project(pack)
        expected = expected_contracts(files)
        typed = 0
        for name, contract in hooks.output_contracts(request):
            if isinstance(contract, str):
                assert expected[name] is None, (pack, name, contract)
                continue
            assert [variable for variable, _ in contract] == expected[name], (pack, name)
            assert all(type_name == "scalar" for _, type_name in contract), (pack, name)
            typed += bool(contract)
        assert typed > 100, pack
