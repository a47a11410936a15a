"""Checks the embedded-format protocol on the real pages of format_corpus.py.

    PYTHONPATH=build/dev/stage python3 tests/conformance/embedded_format_corpus.py [--step N] [--jobs J]

For every page (every Nth with --step) that is UTF-8, that parse_template
accepts, that holds "<script" or "<style" and that prepare_embedded_format
does not refuse:
- every JavaScript request's provider input and body give the same token
  values under esprima-fork's tokenizer, and every CSS request's the same
  tokens under tinycss2 once whitespace is dropped (both test-only);
- finishing with "unchanged" for every request gives formatted_source;
- finishing with the identity provider (the provider input back) and with a
  provider that adds a blank first line and indents every line by 4 spaces
  gives the same composed text, and format_template(composed) == composed.

Prints the counts of pages, requests by language and notices by code, and
exits non-zero on a failure. tests/python/test_embedded_format_corpus.py runs
a sample.
"""

import argparse
import collections
import multiprocessing
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import format_corpus  # noqa: E402

import esprima  # noqa: E402
import tinycss2  # noqa: E402

from tolvo_core import template_formatter, template_parser  # noqa: E402

prepare = template_formatter.prepare_embedded_format
finish = template_formatter.finish_embedded_format
TemplateFormatError = template_formatter.TemplateFormatError


def javascript_values(text):
    """esprima's token values, or None when it cannot tokenize the text."""
    try:
        return [token.value for token in esprima.tokenize(text)]
    except Exception:  # esprima raises its own error types, and others on odd input
        return None


def css_tokens(text):
    """tinycss2's tokens without whitespace, nested blocks flattened, each as
    its serialized text."""
    out = []
    stack = [iter(tinycss2.parse_component_value_list(text))]
    while stack:
        token = next(stack[-1], None)
        if token is None:
            stack.pop()
            continue
        if token.type == "whitespace":
            continue
        if token.type in ("() block", "[] block", "{} block", "function"):
            out.append(token.type + (":" + token.lower_name if token.type == "function" else ""))
            stack.append(iter(token.arguments if token.type == "function" else token.content))
            continue
        out.append(token.serialize())
    return out


def replies(plan, text):
    return [("formatted", plan.id, request[0], text(request[4]), "oracle", None) for request in plan.requests]


def indented(text):
    return "\n" + "\n".join("    " + line for line in text.split("\n"))


def check_plan(plan):
    """(counts, failures) of one plan."""
    counts = collections.Counter()
    failures = []
    for request_id, language, _, body, provider_input, _, _, _ in plan.requests:
        counts["requests " + language] += 1
        if language == "javascript":
            before, after = javascript_values(body), javascript_values(provider_input)
            if before is None:
                counts["javascript not tokenized"] += 1
                continue
        else:
            before, after = css_tokens(body), css_tokens(provider_input)
        if before != after:
            failures.append(f"{request_id}: provider input tokens differ from the body's")
    for code, _, _, _ in plan.notices:
        counts["notice " + code] += 1
    unchanged = [("unchanged", plan.id, r[0], None, None, None) for r in plan.requests]
    if finish(plan, unchanged) != (plan.formatted_source, plan.notices, []):
        failures.append("finishing unchanged does not give formatted_source")
    composed, _, _ = finish(plan, replies(plan, lambda text: text))
    shifted, _, _ = finish(plan, replies(plan, indented))
    if composed != shifted:
        failures.append("a re-indented reply composes differently")
    if template_formatter.format_template(composed) != composed:
        failures.append("composed text is not a fixed point")
    return counts, failures


def check_page(path):
    """(path, counts, failures) of one page."""
    counts = collections.Counter()
    try:
        with open(path, "rb") as f:
            data = f.read(format_corpus.MAX_PAGE_BYTES + 1)
        if len(data) > format_corpus.MAX_PAGE_BYTES:
            return path, counts, []
        try:
            source = data.decode("utf-8")
        except UnicodeDecodeError:
            return path, counts, []
        lowered = source.lower()
        if "<script" not in lowered and "<style" not in lowered:
            return path, counts, []
        try:
            template_parser.parse_template(source)
        except (SyntaxError, ValueError):
            return path, counts, []
        try:
            plan = prepare(source)
        except TemplateFormatError as error:
            if error.code == format_corpus.INVARIANT:
                return path, counts, [f"invariant: {error.message[:500]}"]
            counts["refused " + error.code] += 1
            return path, counts, []
        counts["pages"] += 1
        plan_counts, failures = check_plan(plan)
        counts.update(plan_counts)
        return path, counts, failures
    except Exception as error:  # the panic exception and any other surprise
        return path, counts, [f"{type(error).__name__}: {str(error)[:500]}"]


def run(pages, jobs=1, out=sys.stdout):
    """(counts, failures) over `pages`."""
    counts = collections.Counter()
    failures = []
    if jobs > 1:
        with multiprocessing.Pool(jobs) as pool:
            results = sorted(pool.imap_unordered(check_page, pages, chunksize=8))
    else:
        results = map(check_page, pages)
    for path, page_counts, page_failures in results:
        counts.update(page_counts)
        for failure in page_failures:
            failures.append((path, failure))
            print(f"FAIL {path}: {failure}", file=out)
    return counts, failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--step", type=int, default=1, help="check every Nth page")
    parser.add_argument("--jobs", type=int, default=1)
    args = parser.parse_args()
    pages = format_corpus.html_pages()[:: args.step]
    counts, failures = run(pages, args.jobs)
    for key in sorted(counts):
        print(f"{key}: {counts[key]}")
    print(f"failures: {len(failures)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
