# cmake -DIN=<raw file> -DOUT=<cpp> -P embed_icon.cmake
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT} "// Generated from icons/32x32.rgba. Do not edit.\n#include \"manifest/window_icon.hpp\"\n\nnamespace orvanta::manifest {\nnamespace {\nconst uint8_t pixels[] = {${bytes}};\n}\nstd::span<const uint8_t> window_icon_rgba() { return pixels; }\n}  // namespace orvanta::manifest\n")
