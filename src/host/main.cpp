// Program entry.
#include <cstdio>

int main() {
    std::printf("TAVOK 2 clone -- 2.7.8.3.1 (radu13-2026-11-10)\n");
    return 0;
}
