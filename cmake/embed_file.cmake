# Writes a C++ source that holds a file's bytes as an array.
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DHEADER=dir/name.h -DNAME=SYMBOL -P embed_file.cmake
# The header declares `extern const std::span<const unsigned char> SYMBOL;`.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} at build time.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace kestrave {\n"
  "namespace {\n"
  "const unsigned char BYTES[${size}] = {\n${bytes}};\n"
  "}  // namespace\n\n"
  "const std::span<const unsigned char> ${NAME}(BYTES, ${size});\n\n"
  "}  // namespace kestrave\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
