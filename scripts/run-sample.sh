#!/usr/bin/env bash
# Sets up a fresh machine, builds, and runs the engines on the bundled samples: the format
# profile of the sample template, then the reference re-layout of the sample paper.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
out="${TMPDIR:-/tmp}/velmora-sample"
mkdir -p "$out"
echo "== format-profile samples/sample_template.docx"
build/format-profile samples/sample_template.docx -o "$out/profile.json"
cat "$out/profile.json"; echo
echo "== ref-reformat samples/sample_paper.docx -o $out/sample_paper_refs.docx"
build/ref-reformat samples/sample_paper.docx -o "$out/sample_paper_refs.docx"
