# Flags every target of the project is built with.

add_compile_options(-Wall -Wextra)
if(HC_WERROR)
    add_compile_options(-Werror)
endif()

# Text that crosses file and machine boundaries must be explicit about its encoding.
add_compile_definitions(QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER)

if(HC_SANITIZE)
    set(_hc_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
                     -fno-omit-frame-pointer)
    add_compile_options(${_hc_sanitize})
    add_link_options(${_hc_sanitize})
endif()

if(HC_FUZZ)
    # Every module is instrumented for coverage; only the fuzz programs link libFuzzer's main.
    set(_hc_fuzz -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                 -fno-omit-frame-pointer)
    add_compile_options(${_hc_fuzz})
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()

# A sanitizer build links some 170 test programs, each carrying every module below it; packed
# relative relocations and compressed debug sections roughly halve what they take on disk,
# which a build machine with little room left would otherwise run out of.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" HC_LINKER_PACKS_RELOCS)
if(HC_LINKER_PACKS_RELOCS)
    add_link_options(-Wl,-z,pack-relative-relocs)
endif()
check_linker_flag(CXX "-Wl,--compress-debug-sections=zlib" HC_LINKER_COMPRESSES_DEBUG)
if(HC_LINKER_COMPRESSES_DEBUG)
    add_link_options($<$<CONFIG:Debug,RelWithDebInfo>:-Wl,--compress-debug-sections=zlib>)
endif()
