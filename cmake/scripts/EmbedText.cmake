# cmake -DINPUT=<file> -DOUTPUT=<header> -DNAME=<identifier> -P EmbedText.cmake
# Writes the file's text into a header as one C++ string constant.
file(READ ${INPUT} text)
file(WRITE ${OUTPUT}.tmp "#pragma once\n// Generated from ${INPUT}; edit that file.\nstatic const char ${NAME}[] = R\"tolvatext(${text})tolvatext\";\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
