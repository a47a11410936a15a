"""Writing and reading back a 20 MB record document against Python's json.

The document has the shape of a compiled artifact: `artifacts` (locale ->
compiled text) and `manifest` (locale -> output name -> an entry of strings,
integers and a text map). The native side (bench/tolvo_i18n, run on the same
document) writes its records canonically and reads the text back into
records; the peer is json.dumps(..., ensure_ascii=False,
separators=(",", ":")) followed by json.loads of the same document. Both run
here, in the same run; the best of several rounds counts.

    python3 bench/json_records.py [build/dev]
"""

import json
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from timing import benchmark_median_seconds, print_write_and_read_back  # noqa: E402

ROUNDS = 5


def generate():
    locales = ["de", "en", "fr-CA", "zh-Hant"]
    artifacts = {}
    manifest = {}
    for locale in locales:
        lines = []
        size = 0
        i = 0
        while size < 600000:
            line = f'tolvo-{i} = Grüße, {{ TOLVO_TEXT($name) }} — "ok"\n    .title = 名前\n'
            lines.append(line)
            size += len(line.encode())
            i += 1
        artifacts[locale] = "".join(lines)
        outputs = {}
        for i in range(12000):
            outputs[f"message-{i}.title"] = {
                "owner": f"package-{i % 17}",
                "owner_source_locale": "en",
                "definition_path": f"src/app/locales/en/messages-{i % 40}.ftl",
                "definition_start": i * 97,
                "definition_end": i * 97 + 60,
                "definition_line": i + 1,
                "definition_column": 1 + i % 5,
                "bundle_locale": locale,
                "internal_id": f"tolvo-{1000000000000000000 + i * 7919}",
                "contract": {"count": "int", "name": "str"},
                "selected_layer": "app",
                "selected_path": f"src/app/locales/{locale}/messages.ftl",
            }
        manifest[locale] = outputs
    return {"artifacts": artifacts, "manifest": manifest}


def python_seconds(document):
    best = float("inf")
    for _ in range(ROUNDS):
        start = time.perf_counter()
        text = json.dumps(document, ensure_ascii=False, separators=(",", ":"))
        json.loads(text)
        best = min(best, time.perf_counter() - start)
    return best


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build", "dev")
    binary = os.path.join(build, "bench", "tolvo_i18n", "tolvo_i18n_bench")
    document = generate()
    text = json.dumps(document, ensure_ascii=False, separators=(",", ":"))
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False, encoding="utf-8") as f:
        f.write(text)
        path = f.name
    try:
        native = benchmark_median_seconds([binary, "--benchmark_filter=BM_WriteAndReadBack"],
                                          dict(os.environ, TOLVO_JSON_RECORDS_FILE=path), ROUNDS)
    finally:
        os.unlink(path)
    peer = python_seconds(document)
    megabytes = len(text.encode()) / 1e6
    print(f"document: {megabytes:.1f} MB")
    print_write_and_read_back(megabytes, native, peer)


if __name__ == "__main__":
    main()
