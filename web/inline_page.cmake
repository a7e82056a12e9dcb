# SPDX-License-Identifier: MIT
# Makes one self-contained page: the tags in PAGE that load page.css and
# page.js are replaced by their contents, and the worker's script (the module,
# then page_worker.js) is put in as text that the page turns into a worker, so
# that the page needs no other file and makes no request. Run as:
#   cmake -DPAGE=page.html -DSTYLE=page.css -DSCRIPT=page.js -DMODULE=tevrin_module.js
#     -DWORKER=page_worker.js -DOUTPUT=tevrin.html -P inline_page.cmake

foreach(input PAGE STYLE SCRIPT MODULE WORKER OUTPUT)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "inline_page.cmake needs -D${input}=...")
  endif()
endforeach()

file(READ ${PAGE} page)
file(READ ${STYLE} style)
file(READ ${SCRIPT} script)
file(READ ${MODULE} module)
file(READ ${WORKER} worker)

# Inside <script> and <style> the text ends at the first "</", and "<!--"
# changes how the rest is read: neither may come.
foreach(part style script module worker)
  foreach(marker "</" "<!--")
    string(FIND "${${part}}" "${marker}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "the ${part} text holds \"${marker}\" at ${at}, which would change where its element ends")
    endif()
  endforeach()
endforeach()

function(replace_tag tag content)
  string(FIND "${page}" "${tag}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} has no ${tag}")
  endif()
  string(REPLACE "${tag}" "${content}" page "${page}")
  set(page "${page}" PARENT_SCOPE)
endfunction()

replace_tag("<link rel=\"stylesheet\" href=\"page.css\">" "<style>\n${style}</style>")
replace_tag("<script type=\"text/x-tevrin-worker\" id=\"worker-source\"></script>"
  "<script type=\"text/x-tevrin-worker\" id=\"worker-source\">\n${module}\n;\n${worker}</script>")
replace_tag("<script src=\"page.js\"></script>" "<script>\n${script}</script>")

file(WRITE ${OUTPUT} "${page}")
file(SIZE ${OUTPUT} size)
message(STATUS "${OUTPUT}: ${size} bytes")
