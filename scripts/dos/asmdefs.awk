# Writes the library's gen_asmdefs.inc, the structure offsets its assembler
# files include, from the assembler output of its asmdef.c: the same lines
# that asmdef prints when it runs, read from the table it is compiled to
# (`list`, pairs of a name and a value), so that the build needs no DOS
# machine to run it on. Usage:
#   awk -v version=4.4.3.1 -f asmdefs.awk asmdef.s > gen_asmdefs.inc
function unescape(s,    out, i, c, n) {
   out = ""
   for (i = 1; i <= length(s); i++) {
      c = substr(s, i, 1)
      if (c != "\\") { out = out c; continue }
      c = substr(s, ++i, 1)
      if (c ~ /[0-7]/) {
         n = 0
         while (c ~ /[0-7]/ && length(c) > 0) { n = n * 8 + c; c = substr(s, ++i, 1) }
         i--
         if (n == 0) return out   # the string's end
         out = out sprintf("%c", n)
      } else if (c == "n") out = out "\n"
      else if (c == "t") out = out "\t"
      else out = out c
   }
   return out
}
# The strings: a label, then one or more .ascii lines up to the \0.
/^LC[0-9]+:$/ { label = substr($0, 1, length($0) - 1); text[label] = ""; open = 1; next }
open && /^\t\.ascii "/ {
   s = $0; sub(/^\t\.ascii "/, "", s); sub(/"$/, "", s)
   text[label] = text[label] unescape(s)
   if (s ~ /\\0$/ || s ~ /\\000$/) open = 0
   next
}
{ open = 0 }
# The table: .long LABEL then .long VALUE, until the NULL entry.
/^_list:$/ { in_list = 1; count = 0; next }
in_list && /^\t\.long\t/ { item[count++] = $2; next }
in_list { in_list = 0 }
END {
   printf "/* Allegro %s, djgpp */\n", version
   printf "/* automatically generated structure offsets */\n\n"
   for (i = 0; i + 1 < count; i += 2) {
      if (item[i] == "0") break
      name = text[item[i]]
      if (substr(name, 1, 1) == "#") {
         if (substr(name, 2, 1) == "#")
            printf "#ifndef %s\n#define %s\n#endif\n\n", substr(name, 3), substr(name, 3)
         else
            printf "%s\n", name
      } else {
         printf "#define %s %d\n", name, item[i + 1]
      }
   }
}
