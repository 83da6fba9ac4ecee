# Shared by the build scripts: the number of parallel jobs (QUOR_JOBS, else
# one per processor) and a configure step that reuses an existing build
# folder.
jobs=${QUOR_JOBS:-$(nproc 2>/dev/null || echo 2)}

configure() { # configure <build dir> <cmake args...>
    local dir=$1; shift
    cmake -S "$root" -B "$dir" -G Ninja "$@"
}
