// The library's own object file. CMake wants one source per library; the
// pictures themselves are compiled into the object files that qt_add_resources
// attaches to it.
