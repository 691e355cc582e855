// LD_PRELOAD shim: every flush to disk takes 10 ms more, as on a laptop's disk,
// so a benchmark can show what the flushes of a rewrite cost a user there.
#include <dlfcn.h>
#include <time.h>

namespace {

void pause() {
    timespec left{0, 10 * 1000 * 1000};
    while (nanosleep(&left, &left) != 0) {
    }
}

template <typename Fn>
Fn real(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto next = real<int (*)(int)>("fsync");
    pause();
    return next(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto next = real<int (*)(int)>("fdatasync");
    pause();
    return next(fd);
}
