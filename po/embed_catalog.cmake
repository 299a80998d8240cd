# Writes OUTPUT, a C++ source that holds the bytes of the compiled catalog CATALOG.
file(READ ${CATALOG} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(([^,]*,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT} "// Made at build from the compiled catalog; not to be edited.
#include <cstddef>

namespace torvane {

extern const unsigned char ChineseCatalogBytes[];
extern const std::size_t ChineseCatalogSize;

const unsigned char ChineseCatalogBytes[] = {
    ${bytes}
};
const std::size_t ChineseCatalogSize = ${size};

}  // namespace torvane
")
