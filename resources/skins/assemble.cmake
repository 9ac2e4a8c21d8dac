# Writes one skin source from its head: the line "<!-- @kinds -->" becomes every
# kinds/*.xml and "<!-- @forms -->" every forms/TITLE/*.xml, each in name order.
# cmake -DHEAD=Tolvane.xml -DOUT=build/Tolvane.xml -P assemble.cmake
get_filename_component(dir ${HEAD} DIRECTORY)
get_filename_component(title ${HEAD} NAME_WE)

function(fragments out pattern)
  file(GLOB files ${pattern})
  list(SORT files)
  set(text "")
  foreach(f ${files})
    file(READ ${f} body)
    file(RELATIVE_PATH rel ${dir} ${f})
    string(APPEND text "<!-- ${rel} -->\n${body}\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(READ ${HEAD} skin)
fragments(kinds ${dir}/kinds/*.xml)
fragments(forms ${dir}/forms/${title}/*.xml)
string(REPLACE "<!-- @kinds -->" "${kinds}" skin "${skin}")
string(REPLACE "<!-- @forms -->" "${forms}" skin "${skin}")
file(WRITE ${OUT}.new "${skin}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
