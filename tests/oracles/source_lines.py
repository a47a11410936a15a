"""The lines of a Python source as its tokenizer and `ast` positions count
them, and the source of a node cut from those lines.

A line ends only at "\\r\\n", "\\r" or "\\n" and keeps its end. Form feed,
vertical tab, the information separators, NEL, U+2028, U+2029 and the
other boundaries of `str.splitlines` do not end a line: inside a string or a
comment they are characters of the line, and `ast` counts columns past them.
"""

import re

_LINE = re.compile(r"[^\r\n]*(?:\r\n|\r|\n)|[^\r\n]+")


def split_lines(text):
    """The lines of `text`, each with its end ("\\r\\n", "\\r" or "\\n"; none
    for a last line without one). An empty text has no lines."""
    return _LINE.findall(text)


def source_lines(text):
    """The lines of `text` as UTF-8 bytes (the column offsets of `ast` count
    bytes), split once per file rather than once per node as
    `ast.get_source_segment` splits them."""
    return [line.encode("utf-8") for line in split_lines(text)]


def node_bytes(lines, node):
    """The UTF-8 source of a node with positions, cut from `source_lines`."""
    first, last = node.lineno - 1, node.end_lineno - 1
    if first == last:
        return lines[first][node.col_offset:node.end_col_offset]
    return b"".join([lines[first][node.col_offset:]] + lines[first + 1:last] + [lines[last][:node.end_col_offset]])
