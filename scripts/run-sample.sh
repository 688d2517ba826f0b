#!/usr/bin/env bash
# Sets up a fresh machine, builds, and runs the main job on the bundled samples: the format
# profile of the sample template, a check of the sample paper against it, and the fix of the
# paper (headings, body text, references) with a re-check of the corrected copy. Every result
# is the command's JSON; the outputs land in one folder, named at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
out="${TMPDIR:-/tmp}/velmora-sample"
mkdir -p "$out"
vlm=build/velmora

# One line per result: the command's status and the figures that matter (the whole JSON is
# kept beside the outputs).
summary() {
  python3 - "$1" <<'PY'
import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
if not r.get("ok"):
    print("  失败：", r.get("error")); sys.exit(0)
m = r.get("metrics") or r.get("recheck")
if r["cmd"] == "profile":
    b = r["brief"]
    comments = json.loads(r["profile_text"]).get("comment_count", 0)
    print("  标题级别：", b.get("heading_levels"), "｜ 模板批注：", comments)
elif r["cmd"] == "check":
    print("  正文段落 %s ｜ 表格 %s ｜ 问题 %s（高 %s · 中 %s · 低 %s）" % tuple(m[k] for k in ("paragraphs", "tables", "issues", "high", "mid", "low")))
else:
    print("  修正后复查：问题 %s（高 %s · 中 %s · 低 %s）" % tuple(m[k] for k in ("issues", "high", "mid", "low")))
    print("  参考文献：", "已重排" if r.get("final") == r.get("refs_out") else r.get("refs_error", "未检测到参考文献区"))
PY
}

echo "== velmora profile samples/sample_template.docx --out $out/profile.json"
$vlm profile samples/sample_template.docx --out "$out/profile.json" --json-out "$out/profile_result.json" >/dev/null
summary "$out/profile_result.json"

echo "== velmora check samples/sample_paper.docx --profile $out/profile.json"
$vlm check samples/sample_paper.docx --profile "$out/profile.json" --json-out "$out/check_result.json" >/dev/null
summary "$out/check_result.json"
python3 -c "import json,sys; open(sys.argv[2],'w',encoding='utf-8').write(json.load(open(sys.argv[1],encoding='utf-8'))['report'])" \
  "$out/check_result.json" "$out/sample_paper_检查报告.md"

echo "== velmora fix samples/sample_paper.docx --profile $out/profile.json --out $out/sample_paper_已修正.docx"
$vlm fix samples/sample_paper.docx --profile "$out/profile.json" --out "$out/sample_paper_已修正.docx" \
  --refs-out "$out/sample_paper_已修正_refs.docx" --json-out "$out/fix_result.json" >/dev/null
summary "$out/fix_result.json"

python3 -c "import json,sys; open(sys.argv[2],'w',encoding='utf-8').write(json.load(open(sys.argv[1],encoding='utf-8'))['fix_log'])" \
  "$out/fix_result.json" "$out/sample_paper_修改报告.md"

final=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1],encoding='utf-8'))['final'])" "$out/fix_result.json")
echo
echo "修正后的论文（标题、正文、参考文献）：$final"
echo "修改报告：$out/sample_paper_修改报告.md"
echo "检查报告（修正前）：$out/sample_paper_检查报告.md"
echo "各命令的完整结果（JSON）：$out/profile_result.json $out/check_result.json $out/fix_result.json"
echo "样例论文本身未改动：samples/sample_paper.docx"
