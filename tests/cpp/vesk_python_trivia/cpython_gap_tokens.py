"""Prints CPython's tokens of Python files as byte ranges, for the trivia
tokenizer's comparison with the lexer (CPython's `tokenize` stands in for it).

Usage: cpython_gap_tokens.py ROOT

For each UTF-8 .py file below ROOT (sorted) that tokenizes without error:
    F <path>
then one line per token, in source order:
    C <start> <end>   a comment
    N <start> <end>   a NEWLINE or NL token that is not empty
    S <start> <end>   any other token that is not empty, except INDENT, DEDENT,
                      ENCODING and ENDMARKER
Files that are not UTF-8, fail to tokenize or hold an ERRORTOKEN are left out
and counted on the last line:
    X <count>
"""

import io
import os
import sys
import tokenize

SKIPPED_TYPES = {tokenize.INDENT, tokenize.DEDENT, tokenize.ENCODING, tokenize.ENDMARKER}


def byte_tokens(data):
    encoding, _ = tokenize.detect_encoding(io.BytesIO(data).readline)
    if encoding not in ("utf-8", "utf-8-sig"):
        return None
    bom = 3 if data.startswith(b"\xef\xbb\xbf") else 0
    raw_lines = io.BytesIO(data).readlines()
    line_starts = [0]
    for raw in raw_lines:
        line_starts.append(line_starts[-1] + len(raw))
    text_lines = [raw.decode("utf-8") for raw in raw_lines]
    if bom:
        text_lines[0] = text_lines[0][1:]

    def offset(row, col):
        if row > len(text_lines):
            return len(data)
        prefix = len(text_lines[row - 1][:col].encode("utf-8"))
        return line_starts[row - 1] + prefix + (bom if row == 1 else 0)

    out = []
    for tok in tokenize.tokenize(io.BytesIO(data).readline):
        if tok.type == tokenize.ERRORTOKEN:
            return None
        if tok.type in SKIPPED_TYPES or tok.string == "":
            continue
        kind = "C" if tok.type == tokenize.COMMENT else "N" if tok.type in (tokenize.NEWLINE, tokenize.NL) else "S"
        out.append(f"{kind} {offset(*tok.start)} {offset(*tok.end)}")
    return out


def main():
    root = sys.argv[1]
    skipped = 0
    write = sys.stdout.write
    for directory, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(".py"):
                continue
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                data = f.read()
            try:
                tokens = byte_tokens(data)
            except (SyntaxError, UnicodeDecodeError, tokenize.TokenError, IndentationError):
                tokens = None
            if tokens is None:
                skipped += 1
                continue
            write(f"F {path}\n")
            write("\n".join(tokens))
            if tokens:
                write("\n")
    write(f"X {skipped}\n")


if __name__ == "__main__":
    main()
