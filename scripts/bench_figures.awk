# Turns what a benchmark prints, one line per figure with its baseline from the same run,
# into samples (figure, unit, side, value) for bench_table.awk. Two forms:
#   FIGURE<TAB>median<TAB>min<TAB>max<TAB>baseline median[<TAB>unit]    the figure named in full
#   name median min max baseline baseline-median                e.g. paint-4096x4096 ... memcpy ...
# In ms unless a unit follows. Lines already in the samples' form (figure, unit, side, value) pass as they are.
BEGIN { OFS = "\t" }
function label(name, baseline,    size) {
  if (name == "modify-image") return "Modify Image's two stamps, against QPainter"
  size = "the picture area"
  if (match(name, /-[0-9]+x[0-9]+$/)) {
    size = substr(name, RSTART + 1)
    sub(/x/, " × ", size)
    name = substr(name, 1, RSTART - 1)
  }
  return name " of " size ", against " baseline
}
function emit(figure, value, baseline, unit) {
  print figure, unit, "varnel", value
  print figure, unit, "baseline", baseline
}
split($0, field, "\t") == 5 { emit(field[1], field[2], field[5], "ms"); next }
split($0, field, "\t") == 6 { emit(field[1], field[2], field[5], field[6]); next }
split($0, field, "\t") == 4 && (field[3] == "varnel" || field[3] == "baseline") { print; next }
NF == 6 && $2 ~ /^[0-9.]+$/ && $6 ~ /^[0-9.]+$/ { emit(label($1, $5), $2, $6, "ms") }
