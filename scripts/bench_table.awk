# Turns tab-separated samples (figure, unit, side, value) into one Markdown table: each
# figure's median and min–max for Varnel and its baseline, and their ratio taken pair by
# pair (the n-th sample of one side with the n-th of the other).
function sorted_stats(values, n,    i, j, v, s) {
  for (i = 1; i <= n; i++) s[i] = values[i]
  for (i = 2; i <= n; i++) { v = s[i]; for (j = i - 1; j >= 1 && s[j] > v; j--) s[j + 1] = s[j]; s[j + 1] = v }
  stat_min = s[1]; stat_max = s[n]
  stat_median = n % 2 ? s[(n + 1) / 2] : (s[n / 2] + s[n / 2 + 1]) / 2
}
function fmt(x) {
  if (x >= 100) return sprintf("%.0f", x)
  if (x >= 10) return sprintf("%.1f", x)
  if (x >= 1) return sprintf("%.2f", x)
  return sprintf("%.3f", x)
}
function cell(values, n, unit) {
  sorted_stats(values, n)
  return fmt(stat_median) " " unit " (" fmt(stat_min) "–" fmt(stat_max) ")"
}
function target(figure) {
  if (figure ~ /^varnel-client's (get|put) of .*, against the broker's client$/) return "≤ 1.2×"
  if (figure ~ /^the Python module's get of 8192 × 8192, against an empty call from Python$/) return "≤ 2×"
  if (figure ~ /^get .*, against an empty call/ || figure ~ /host not repainting, against an empty call/) return "≤ 2×"
  if (figure ~ /^get 619 × 450, against a plain libdbus server/ || figure ~ /^put 619 × 450 in sealed memory, against a raw/) return "≤ 2×"
  if (figure ~ /^get 8192 × 8192, against get 619/ || figure ~ /with the host repainting, against 619/) return "≤ 1.5×"
  if (figure ~ /to the host's screen repainted, against 619/) return "≤ 2×"
  if (figure ~ /^sealing a written/) return "≤ 1.5×"
  if (figure ~ /^put of a just-written/) return "≤ 1.2×"
  if (figure ~ /^Plugin's data path/) return "≤ 1.15×"
  if (figure ~ /^host resident memory added/) return "≈ 0×"
  if (figure ~ /^(capture|paint) .*against memcpy/) return "≤ 10×"
  if (figure ~ /^Modify Image's two stamps/) return "≤ 2×"
  if (figure ~ /^(Get Data|Close & Transfer)/) return "≤ 1.25×"
  if (figure ~ /^peak resident memory, open 8192 × 8192 .*, against 619 × 450$/) return "≤ 1.5×"
  if (figure ~ /^inline (get|put) of .* over loopback TCP, against a plain libdbus pair$/) return "≤ 1.5×"
  if (figure ~ /^a program's 2 × 1 Set, over loopback TCP/ || figure ~ /^varnel-image put of 2 × 1 into a host holding/) return "≤ 1.5×"
  return ""
}
{
  if (!($1 in seen)) { seen[$1] = 1; order[++figures] = $1; unit[$1] = $2 }
  key = $1 SUBSEP $3
  count[key]++
  value[key, count[key]] = $4
}
END {
  print "| figure | Varnel | baseline | ratio | target |"
  print "|---|---|---|---|---|"
  for (f = 1; f <= figures; f++) {
    name = order[f]
    n = count[name, "varnel"] < count[name, "baseline"] ? count[name, "varnel"] : count[name, "baseline"]
    if (n == 0) continue
    for (i = 1; i <= n; i++) {
      a[i] = value[name, "varnel", i]; b[i] = value[name, "baseline", i]
      r[i] = b[i] > 0 ? a[i] / b[i] : 0
    }
    varnel = cell(a, n, unit[name]); baseline = cell(b, n, unit[name])
    sorted_stats(r, n)
    ratio = fmt(stat_median) "× (" fmt(stat_min) "–" fmt(stat_max) ")"
    print "| " name " | " varnel " | " baseline " | " ratio " | " target(name) " |"
  }
}
