# The fuzz build: everything is compiled with libFuzzer's coverage and the address and
# undefined-behaviour sanitizers, with guarded memory and the decoder's work counter; only the
# fuzz targets link libFuzzer's main.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -gline-tables-only)
add_link_options(-fsanitize=address,undefined)
add_compile_definitions(ORV_GUARDED_MEMORY=1 ORV_FUZZ_BOUNDS=1)
