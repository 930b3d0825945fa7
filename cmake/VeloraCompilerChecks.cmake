# Checks of the compiler itself, run once when the build is configured.

# GCC 12 at -O2 drops the rounding of two neighbouring double -> float -> double conversions: its basic-block
# (SLP) vectoriser makes one vector conversion of each step, and value numbering then folds the pair away as if
# narrowing lost nothing. A page size read in single precision came back with its double digits. A compiler that
# does so builds everything without that vectoriser.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  include(CheckCXXSourceRuns)
  set(CMAKE_REQUIRED_FLAGS -O2)
  check_cxx_source_runs([[
    struct Size { double width, height; };
    struct Entry { const char* name; double width, height; };
    __attribute__((noinline)) Size singlePrecision(const Entry* entry) {
        return Size{double(float(entry->width)), double(float(entry->height))};
    }
    int main() {
        volatile double width = 101.6, height = 152.4;
        const Entry entry{"", width, height};
        const Size size = singlePrecision(&entry);
        return size.width == double(101.6f) && size.height == double(152.4f) ? 0 : 1;
    }]] VELORA_VECTORISER_KEEPS_NARROWING)
  unset(CMAKE_REQUIRED_FLAGS)
  if(NOT VELORA_VECTORISER_KEEPS_NARROWING)
    message(STATUS "This compiler's SLP vectoriser drops float rounding: building with -fno-tree-slp-vectorize")
    add_compile_options(-fno-tree-slp-vectorize)
  endif()
endif()
