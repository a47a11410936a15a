"""Broken invariants of operator chains reach Python as PanicException."""

import pytest


@pytest.mark.parametrize("case, message", [
    ("operator_first", "Operator indices must be odd positions"),
    ("operator_alone",
     "Expected operand but found operator Operator { symbol: Binary(Add), trailing_comments: [] }."),
    ("operands_in_a_row",
     "Expected operator but found operand Right { expression: Name(ExprName { node_index: NodeIndex(None), "
     "range: 4..5, id: Name(\"b\"), ctx: Load }), trailing_comments: [] }."),
    ("unbalanced_comparison", "Compare expression with an unbalanced number of comparators and operations."),
])
def test_chain_invariant_stops(hooks, case, message):
    with pytest.raises(BaseException) as info:
        hooks.broken_operator_chain(case)
    assert type(info.value).__module__ + "." + type(info.value).__name__ == "tolvo_core.PanicException"
    assert info.value.args == (message,)


def test_unknown_case_is_a_value_error(hooks):
    with pytest.raises(ValueError):
        hooks.broken_operator_chain("none")
