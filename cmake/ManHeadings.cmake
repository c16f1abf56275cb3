# Gives the manual page help2man wrote Chinese headings and a Chinese title
# line, as its help text is: help2man takes them from the build machine's
# locale, and a build machine rarely has a Chinese one.
# Usage: cmake -DMAN_PAGE=<file.1> -P ManHeadings.cmake
file(READ ${MAN_PAGE} page)
set(headings
  "NAME=名称" "SYNOPSIS=概要" "DESCRIPTION=描述" "OPTIONS=选项" "ENVIRONMENT=环境" "FILES=文件"
  "EXAMPLES=示例" "AUTHOR=作者" "REPORTING BUGS=报告问题" "COPYRIGHT=版权" "SEE ALSO=参见")
foreach(pair IN LISTS headings)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 english)
  list(GET pair 1 chinese)
  string(REGEX REPLACE "\n\\.SH \"?${english}\"?\n" "\n.SH ${chinese}\n" page "${page}")
endforeach()
# The title line: .TH NAME "1" "Month Year" "source" "User Commands"
set(month 0)
foreach(name IN ITEMS January February March April May June July August September October November December)
  math(EXPR month "${month} + 1")
  string(REGEX REPLACE "(\n\\.TH [^\n]* )\"${name} ([0-9]+)\"" "\\1\"\\2年${month}月\"" page "${page}")
endforeach()
string(REGEX REPLACE "(\n\\.TH [^\n]*)\"User Commands\"\n" "\\1\"用户命令\"\n" page "${page}")
file(WRITE ${MAN_PAGE} "${page}")
